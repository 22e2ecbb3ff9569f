#pragma once
// The order of schooling, for listing education groups from the lowest to the highest:
//   初中及以下, 初中 < 高中 < 高中/中技/中专 < 中专/中技, 中专, 中技 < 大专 < 本科
//   < 硕士, 研究生, MBA, EMBA, MBA/EMBA < 博士
// (texts on one step keep the order written). A text may be followed by "及以上" or "以上"
// (本科及以上 ranks as 本科) and stand between blanks. Any other text (学历不限, 无学历要求, an
// empty cell) has no rank and is listed after every ranked one.

#include <optional>
#include <string_view>

// The place of a GBK text in the order above, smaller for lower schooling; nothing for a text
// without a rank. Reads only the text: any thread may ask.
std::optional<int> educationRank(std::string_view cell);
