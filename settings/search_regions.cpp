/*
 * Holds a fixed table of region codes and UTF-8 names, searched one entry at a time by code or by
 * name. searchRegions hands out the whole table in its order. regionNameText turns a name into GBK
 * Text and falls back to the code when the code is not in the table.
 */
#include "settings/search_regions.h"

#include "text/gbk_codec.h"

namespace {

// The entries are views of string literals, so any SearchRegion returned stays valid for the life
// of the program.
const std::vector<SearchRegion> kRegions = {
    {"000000", "全国"},     {"010000", "北京"},     {"020000", "上海"},     {"030000", "广东省"},
    {"040000", "深圳"},     {"050000", "天津"},     {"060000", "重庆"},     {"070000", "江苏省"},
    {"080000", "浙江省"},   {"090000", "四川省"},   {"100000", "海南省"},   {"110000", "福建省"},
    {"120000", "山东省"},   {"130000", "江西省"},   {"140000", "广西"},     {"150000", "安徽省"},
    {"160000", "河北省"},   {"170000", "河南省"},   {"180000", "湖北省"},   {"190000", "湖南省"},
    {"200000", "陕西省"},   {"210000", "山西省"},   {"220000", "黑龙江省"}, {"230000", "辽宁省"},
    {"240000", "吉林省"},   {"250000", "云南省"},   {"260000", "贵州省"},   {"270000", "甘肃省"},
    {"280000", "内蒙古"},   {"290000", "宁夏"},     {"300000", "西藏"},     {"310000", "新疆"},
    {"320000", "青海省"},   {"330000", "香港"},     {"340000", "澳门"},     {"350000", "台湾"},
};

}  // namespace

const std::vector<SearchRegion>& searchRegions()
{
    return kRegions;
}

std::optional<SearchRegion> regionOfCode(std::string_view code)
{
    // Returns the first entry whose code matches exactly.
    for (const SearchRegion& region : kRegions)
        if (region.code == code) return region;
    return std::nullopt;
}

std::optional<SearchRegion> regionOfName(std::string_view name)
{
    for (const SearchRegion& region : kRegions)
        if (region.name == name) return region;
    return std::nullopt;
}

Text regionNameText(std::string_view code)
{
    const std::optional<SearchRegion> region = regionOfCode(code);
    // For example, "999999" is not in the table, so it comes back as the text "999999".
    return region ? text::fromUtf8(region->name) : Text(code);
}
