#pragma once
// One fact, one text: the forms the cells take whatever the page or file a posting came from,
// so that a row read from a result page, a saved search answer or a posting page says the same
// thing the same way.

#include <array>
#include <string_view>
#include <vector>

#include "data/job_table.h"
#include "text/text.h"

// The thirteen cells of one posting, in column order (JobColumn).
using PostingCells = std::array<Text, JobTable::kColumnCount>;

// Appends the postings as rows, in order (one listener notice for all of them).
void appendPostings(JobTable& table, const std::vector<PostingCells>& postings);

namespace facts {

// A page's text as a cell: its character references decoded.
Text cellText(std::string_view gbk);
// The same with blanks, tabs and line breaks around it removed (text the markup lays out freely).
Text trimmedCellText(std::string_view gbk);

// A company size without "人": "50-150人" -> "50-150", "少于50人" -> "少于50",
// "10000人以上" -> "10000以上".
Text companySize(std::string_view gbk);
// A headcount as the posting page says it: "招3人", "招若干人"; from "3", "若干" or "" (none).
Text headcount(std::string_view gbk);
// A city and district joined by "-": "深圳·罗湖区" -> "深圳-罗湖区".
Text workCity(std::string_view gbk);
// The company types of the search answers in the older words: "民营" -> "民营公司",
// "已上市" -> "上市公司"; others as they are.
Text companyType(std::string_view gbk);
// An experience as the posting page says it: "3-4年" -> "3-4年经验", "10年以上" -> "10年以上经验";
// "无需经验", "在校生/应届生" and the like as they are.
Text experience(std::string_view gbk);
// The month and day of a date: "2024-04-28 16:34:48" -> "04-28"; "07-31" as it is.
Text monthDay(std::string_view gbk);

// What one part of a posting's summary line ("3-4年经验", "本科", "招2人", "05-20发布") says.
enum class SummaryFact { experience, education, headcount, published, other };
SummaryFact summaryFact(std::string_view gbk);

// Experience, education and headcount found among the parts, by what each says; a fact no part
// states stays empty. The first part that states a fact gives it.
struct SummaryFacts {
    Text experience;
    Text education;
    Text headcount;
};
SummaryFacts summaryFacts(const std::vector<Text>& parts);
SummaryFacts summaryFacts(const std::vector<std::string_view>& parts);

}  // namespace facts
