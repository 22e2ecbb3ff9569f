#include "data/data_cleaning.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "text/extract.h"
#include "text/gbk_codec.h"
#include "text/gbk_literal.h"
#include "text/regex_matcher.h"
#include "text/text.h"

// Cleaning applies nine passes in order. Every pass decides for a row on that row's own cells
// alone (as the earlier passes left them), so the nine passes are applied to one row before the
// next is read: the same table as walking the whole table nine times, with each row fetched and
// stored once. A row a pass deletes is marked and skips the later passes; the marked rows go in
// one sweep at the end, the same result as deleting each at once and examining its index again.
// The whole run is one JobTable batch, so the view is told once when it ends.

namespace {

using Clock = std::chrono::steady_clock;

// The window gets to process its events whenever this much time has passed since its last turn
// began; the clock is read after every kRowsBetweenClockReads rows, or sooner when the rows hold
// kBytesBetweenClockReads bytes (rows with huge cells take longer).
constexpr auto kPumpInterval = std::chrono::milliseconds(8);
constexpr unsigned kRowsBetweenClockReads = 256;
constexpr std::size_t kBytesBetweenClockReads = 64 * 1024;

// Distinct salary texts remembered at most at once, and the longest one remembered (real ones
// are a few bytes; a huge cell is worked out without keeping a copy).
constexpr std::size_t kSalaryMemoLimit = 1 << 16;
constexpr std::size_t kSalaryMemoKeyBytes = 64;

// Rows in a chunk: the helper thread works out one while this thread cleans the one before.
constexpr int kChunkRows = 8192;

// Progress is reported every this many rows.
constexpr int kProgressRows = 65536;

// The words of the salary, experience and industry rules (passes 1, 6 and 7).
const GbkLiteral kUnder{"以下"};
const GbkLiteral kUnderSalaryPattern{"(.*?)(千|万)以下/(月|年)"};
const GbkLiteral kRangeSalaryPattern{"(.*?)\\-(.*?)(千|万)/(月|年)"};
const GbkLiteral kThousand{"千"};
const GbkLiteral kYear{"年"};
const GbkLiteral kNoExperience{"无工作经验"};
const GbkLiteral kZeroYears{"0年经验"};
const Text kHyphen = "-";
const Text kSlash = "/";
const Text kParen = "(";

const GbkLiteral kRemainingRowsLog{"数据清洗后剩余条数："};

// The rules that delete a row, in the order they are tested; the report counts each deleted row
// under the first one that deleted it.
enum Deletion { unreadableSalary, noHeadcount, noEducation, educationRecruits, severalWanted, kDeletionKinds };
// The report line's words: the count of each kind follows its word, kDeletionEnd ends the line.
const GbkLiteral kDeletionWords[kDeletionKinds] = {GbkLiteral{"清洗删除：薪资无法识别"}, GbkLiteral{"条，招聘人数为空"},
                                                   GbkLiteral{"条，学历为空"}, GbkLiteral{"条，学历含招"},
                                                   GbkLiteral{"条，招聘人数若干"}};
const GbkLiteral kDeletionEnd{"条"};

// The words the other passes look for and write.
const GbkLiteral kDefaultCompanySize{"少于50人"};
const GbkLiteral kDefaultCompanyType{"民营公司"};
const GbkLiteral kRecruit{"招"};
const GbkLiteral kSeveral{"若干"};
const GbkLiteral kDefaultIndustry{"计算机软件"};
const GbkLiteral kPerson{"人"};
const GbkLiteral kMaster{"师"};
const GbkLiteral kStudent{"生"};
const GbkLiteral kStaff{"员"};
const GbkLiteral kFullWidthParen{"（"};
const Text kStar = "*";
const Text kSpace = " ";
const Text kBackslash = "\\";

bool contains(const Text& t, const Text& what)
{
    return text::find(t, what) > 0;
}

}  // namespace

// Cells in this form are left as they are, so that cleaning a cleaned table changes nothing.
bool isWrittenNumber(std::string_view s, bool* isZero)
{
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    bool zero = true;
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && digit(s[i])) {
            if (s[i] != '0') zero = false;
            ++i;
        }
        return i > start;
    };
    if (!digits()) return false;
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && s[i] == 'e') {
        if (s.size() - i != 5 || s[i + 1] != '+') return false;
        for (std::size_t k = i + 2; k < s.size(); ++k) {
            if (!digit(s[k])) return false;
        }
        i = s.size();
    }
    if (i != s.size()) return false;
    if (isZero) *isZero = zero;
    return true;
}

namespace {

// The text form of the monthly salary a salary text stands for; "" when it gives 0.
Text monthlySalary(RegexMatcher& matcher, const Text& t)
{
    float s;
    if (contains(t, kUnder)) {
        matcher.execute(kUnderSalaryPattern, t);
        const float v = text::toFloat(matcher.groupText(1, 1));
        const double k = matcher.groupText(1, 2) == kThousand.text() ? 1000 : 10000;
        s = static_cast<float>(text::roundNumber(static_cast<double>(v) * k));
        if (matcher.groupText(1, 3) == kYear.text()) s = static_cast<float>(static_cast<double>(s) / 12);
    } else {
        matcher.execute(kRangeSalaryPattern, t);
        const float lo = text::toFloat(matcher.groupText(1, 1));
        const float hi = text::toFloat(matcher.groupText(1, 2));
        const double m = (static_cast<double>(lo) + static_cast<double>(hi)) / 2;
        const double k = matcher.groupText(1, 3) == kThousand.text() ? 1000 : 10000;
        s = static_cast<float>(text::roundNumber(m * k));
        if (matcher.groupText(1, 4) == kYear.text()) s = static_cast<float>(static_cast<double>(s) / 12);
    }
    if (std::fabs(static_cast<double>(s)) > 1e-7) return text::toText(s);
    return Text();
}

// Lets the window process its events every few milliseconds of work and watches for a stop.
class Pacer {
public:
    explicit Pacer(Host& host) : host_(host) {}

    // Pumps now; false when the job must stop.
    bool pump()
    {
        last_ = Clock::now();
        host_.processPendingMessages();
        return !host_.stopRequested();
    }
    // Called after each row of the given size; pumps when it is time. False when the job must
    // stop.
    bool tick(std::size_t rowBytes)
    {
        bytes_ += rowBytes;
        if (++rows_ < kRowsBetweenClockReads && bytes_ < kBytesBetweenClockReads) return true;
        rows_ = 0;
        bytes_ = 0;
        if (Clock::now() - last_ < kPumpInterval) return true;
        return pump();
    }

private:
    Host& host_;
    Clock::time_point last_ = Clock::now();
    unsigned rows_ = 0;
    std::size_t bytes_ = 0;
};

// The cells the passes read and write; the others pass through cleaning untouched.
constexpr int kCleanedColumns[] = {JobColumn::salary,    JobColumn::companySize, JobColumn::companyType,
                                   JobColumn::headcount, JobColumn::education,   JobColumn::workCity,
                                   JobColumn::jobTitle,  JobColumn::industry,    JobColumn::experience};

// One row's cells while the passes work on them (those of kCleanedColumns only).
struct RowCells {
    Text cell[JobTable::kColumnCount];
    bool changed = false;

    Text& operator[](int column) { return cell[column]; }
    void set(int column, const Text& value)
    {
        if (cell[column] == value) return;
        cell[column] = value;
        changed = true;
    }
};

class Cleaner {
public:
    Cleaner(Host& host, JobTable& table) : host_(host), table_(table), pacer_(host) {}

    // False when stopped early: the rows before the stop are cleaned, the others untouched.
    //
    // The rows go in pairs of chunks. While this thread cleans the first chunk of a pair into the
    // table (letting the window work), a helper thread works out the second one without writing
    // anything; then its results go into the table here, in row order. A stop anywhere leaves
    // what a plain run from the first row would leave.
    bool run()
    {
        if (!pacer_.pump()) return false;
        const int rows = table_.rowCount();
        std::vector<char> doomed;
        bool stopped = false;
        Cleaner helper(host_, table_);
        Ahead ahead;
        for (int first = 0; first < rows && !stopped; first += 2 * kChunkRows) {
            const int middle = std::min(rows, first + kChunkRows);
            const int last = std::min(rows, middle + kChunkRows);
            std::exception_ptr helperFailure;
            std::thread worker;
            if (middle < last) {
                worker = std::thread([&helper, &ahead, &helperFailure, middle, last] {
                    try {
                        helper.workAhead(middle, last, ahead);
                    } catch (...) {
                        helperFailure = std::current_exception();
                    }
                });
            }
            try {
                stopped = !cleanRows(first, middle, rows, doomed);
            } catch (...) {
                if (worker.joinable()) worker.join();
                throw;
            }
            if (worker.joinable()) worker.join();
            if (helperFailure) std::rethrow_exception(helperFailure);
            if (!stopped) stopped = !applyAhead(middle, last, rows, ahead, doomed);
        }
        if (!doomed.empty()) table_.deleteRows(doomed);
        return !stopped;
    }

    // "清洗删除：..." with the rows each rule deleted.
    Text deletionReport() const
    {
        Text line;
        for (int kind = 0; kind < kDeletionKinds; ++kind) line += kDeletionWords[kind] + text::toText(deleted_[kind]);
        return line + kDeletionEnd;
    }

private:
    // The cleaned cells of a chunk worked out ahead, for the rows that stay and change.
    struct Ahead {
        // Per row: kUnchanged, kChanged or the rule that deletes it.
        std::vector<signed char> outcome;
        Text cells;                      // kCleanedColumns cells of each changed row, in turn
        std::vector<std::size_t> ends;   // where each of those cells ends in `cells`
        std::vector<std::size_t> bytes;  // each row's bytes, for the pacer
    };
    static constexpr signed char kUnchanged = -2;
    static constexpr signed char kChanged = -1;

    bool drop(Deletion kind)
    {
        ++deleted_[kind];
        dropped_ = kind;
        return false;
    }

    // Reads row i into row_ (the cells the passes read) and views (all of them); its bytes.
    std::size_t readRow(int i, std::string_view (&views)[JobTable::kColumnCount])
    {
        std::size_t bytes = 0;
        for (int c = 0; c < JobTable::kColumnCount; ++c) {
            views[c] = table_.cellView(i, c);
            bytes += views[c].size();
        }
        for (int c : kCleanedColumns) row_[c].assign(views[c].data(), views[c].size());
        row_.changed = false;
        return bytes;
    }

    // Cleans rows [first, end) into the table; false when stopped.
    bool cleanRows(int first, int end, int rows, std::vector<char>& doomed)
    {
        std::string_view views[JobTable::kColumnCount];
        std::size_t lastRowBytes = lastRowBytes_;
        for (int i = first; i < end; ++i) {
            if (i > 0 && !pacer_.tick(lastRowBytes)) return false;
            lastRowBytes = readRow(i, views);
            if (!cleanRow(row_)) {
                if (doomed.empty()) doomed.assign(static_cast<std::size_t>(rows), 0);
                doomed[static_cast<std::size_t>(i)] = 1;
            } else if (row_.changed) {
                for (int c : kCleanedColumns) views[c] = row_[c];
                table_.replaceRow(i, views, JobTable::kColumnCount);
            }
            if (i % kProgressRows == 0) host_.reportProgress(i, rows);
        }
        lastRowBytes_ = lastRowBytes;
        return true;
    }

    // On the helper thread: works out rows [first, end) into ahead; nothing is written.
    void workAhead(int first, int end, Ahead& ahead)
    {
        ahead.outcome.clear();
        ahead.cells.clear();
        ahead.ends.clear();
        ahead.bytes.clear();
        std::string_view views[JobTable::kColumnCount];
        for (int i = first; i < end; ++i) {
            ahead.bytes.push_back(readRow(i, views));
            if (!cleanRow(row_)) {
                ahead.outcome.push_back(static_cast<signed char>(dropped_));
            } else if (row_.changed) {
                ahead.outcome.push_back(kChanged);
                for (int c : kCleanedColumns) {
                    ahead.cells += row_[c];
                    ahead.ends.push_back(ahead.cells.size());
                }
            } else {
                ahead.outcome.push_back(kUnchanged);
            }
        }
    }

    // Writes what workAhead worked out for rows [first, end); false when stopped.
    bool applyAhead(int first, int end, int rows, const Ahead& ahead, std::vector<char>& doomed)
    {
        std::string_view views[JobTable::kColumnCount];
        std::size_t cell = 0;
        std::size_t lastRowBytes = lastRowBytes_;
        for (int i = first; i < end; ++i) {
            if (i > 0 && !pacer_.tick(lastRowBytes)) return false;
            const std::size_t k = static_cast<std::size_t>(i - first);
            lastRowBytes = ahead.bytes[k];
            const signed char outcome = ahead.outcome[k];
            if (outcome >= 0) {
                ++deleted_[outcome];
                if (doomed.empty()) doomed.assign(static_cast<std::size_t>(rows), 0);
                doomed[static_cast<std::size_t>(i)] = 1;
            } else if (outcome == kChanged) {
                for (int c = 0; c < JobTable::kColumnCount; ++c) views[c] = table_.cellView(i, c);
                for (int c : kCleanedColumns) {
                    const std::size_t begin = cell == 0 ? 0 : ahead.ends[cell - 1];
                    views[c] = std::string_view(ahead.cells).substr(begin, ahead.ends[cell] - begin);
                    ++cell;
                }
                table_.replaceRow(i, views, JobTable::kColumnCount);
            }
            if (i % kProgressRows == 0) host_.reportProgress(i, rows);
        }
        lastRowBytes_ = lastRowBytes;
        return true;
    }

    // The nine passes in order; false when one of them deletes the row.
    bool cleanRow(RowCells& r)
    {
        if (!salary(r)) return drop(unreadableSalary);
        companySize(r);
        companyType(r);
        const int refused = headcountAndEducation(r);
        if (refused >= 0) return drop(static_cast<Deletion>(refused));
        workCity(r);
        experience(r);
        industry(r);
        headcount(r);
        jobTitle(r);
        return true;
    }

    // Pass 1: the salary becomes one monthly figure in yuan; a row without one is deleted.
    bool salary(RowCells& r)
    {
        const Text& t = r[JobColumn::salary];
        bool zero = false;
        if (isWrittenNumber(t, &zero)) return !zero;

        // The same salary texts come back again and again (6-8千/月 and the like); each distinct
        // one is worked out once per run.
        if (t.size() > kSalaryMemoKeyBytes) return writeSalary(r, monthlySalary(matcher_, t));
        auto known = salaries_.find(t);
        if (known == salaries_.end()) {
            Text figure = monthlySalary(matcher_, t);
            if (salaries_.size() >= kSalaryMemoLimit) salaries_.clear();
            known = salaries_.emplace(t, std::move(figure)).first;
        }
        return writeSalary(r, known->second);
    }

    // False for no figure (the row goes).
    static bool writeSalary(RowCells& r, const Text& figure)
    {
        if (figure.empty()) return false;
        r.set(JobColumn::salary, figure);
        return true;
    }

    // Pass 2: a missing company size gets the default.
    void companySize(RowCells& r)
    {
        if (r[JobColumn::companySize].empty()) r.set(JobColumn::companySize, kDefaultCompanySize);
    }

    // Pass 3: a missing company type gets the default.
    void companyType(RowCells& r)
    {
        if (r[JobColumn::companyType].empty()) r.set(JobColumn::companyType, kDefaultCompanyType);
    }

    // Pass 4: rows without a usable headcount or education go. The rule that refuses the row,
    // or -1 when it stays.
    int headcountAndEducation(RowCells& r)
    {
        const Text& headcount = r[JobColumn::headcount];
        const Text& education = r[JobColumn::education];
        if (headcount.empty()) return noHeadcount;
        if (education.empty()) return noEducation;
        if (contains(education, kRecruit)) return educationRecruits;
        if (contains(headcount, kSeveral)) return severalWanted;
        return -1;
    }

    // Pass 5: the city without its district.
    void workCity(RowCells& r)
    {
        const Text& t = r[JobColumn::workCity];
        if (contains(t, kHyphen)) r.set(JobColumn::workCity, text::textBefore(t, kHyphen));
    }

    // Pass 6: the years of experience, a range becoming its middle.
    void experience(RowCells& r) { r.set(JobColumn::experience, cleanedExperienceText(r[JobColumn::experience])); }

    // Pass 7: the industry's first name; each cut is of the cell as it was, the last one wins.
    void industry(RowCells& r)
    {
        const Text& t = r[JobColumn::industry];
        r.set(JobColumn::industry, t.empty() ? kDefaultIndustry : industryCut(t));
    }

    // Pass 8: the number between 招 and 人.
    void headcount(RowCells& r)
    {
        const Text& t = r[JobColumn::headcount];
        if (contains(t, kPerson)) r.set(JobColumn::headcount, text::textBetween(t, kRecruit, kPerson));
    }

    // Pass 9: the job title's core. Every rule tests the title as it was; the last one that
    // applies decides.
    void jobTitle(RowCells& r)
    {
        const Text& t = r[JobColumn::jobTitle];
        bool applied = false;
        Text result;
        auto cutBefore = [&](const Text& marker, const Text& suffix) {
            if (!contains(t, marker)) return false;
            result = text::textBefore(t, marker) + suffix;
            applied = true;
            return true;
        };
        const Text none;
        cutBefore(kMaster, kMaster);
        cutBefore(kStudent, kStudent);
        cutBefore(kStaff, kStaff);
        cutBefore(kParen, none);
        cutBefore(kHyphen, none);
        cutBefore(kFullWidthParen, none);
        if (!cutBefore(kSlash, none)) {
            if (!cutBefore(kStar, none)) cutBefore(kSpace, none);
        }
        cutBefore(kBackslash, none);
        if (applied) r.set(JobColumn::jobTitle, result);
    }

    Host& host_;
    JobTable& table_;
    Pacer pacer_;
    RegexMatcher matcher_;
    std::unordered_map<Text, Text> salaries_;
    RowCells row_;
    int deleted_[kDeletionKinds] = {};
    Deletion dropped_ = unreadableSalary;  // the rule that deleted the last row deleted
    std::size_t lastRowBytes_ = 0;         // the bytes of the row cleaned last, for the pacer
};

}  // namespace

Text cleanedSalaryText(RegexMatcher& matcher, const Text& cell)
{
    bool zero = false;
    if (isWrittenNumber(cell, &zero)) return zero ? Text() : cell;
    return monthlySalary(matcher, cell);
}

Text cleanedExperienceText(const Text& cell)
{
    if (isWrittenNumber(cell)) return cell;
    Text t = cell;
    if (t.empty() || t == kNoExperience.text()) t = kZeroYears;
    t = text::textBefore(t, kYear);
    if (contains(t, kHyphen)) {
        const int lo = text::toInt(text::textBefore(t, kHyphen));
        const int hi = text::toInt(text::textAfter(t, kHyphen));
        t = text::toText((static_cast<double>(lo) + static_cast<double>(hi)) / 2);
    }
    return t;
}

Text industryCut(const Text& cell)
{
    // Both cuts are of the cell as it is; the cut at "(" is written last, so it wins.
    if (contains(cell, kParen)) return text::textBefore(cell, kParen);
    if (contains(cell, kSlash)) return text::textBefore(cell, kSlash);
    return cell;
}

void cleanJobTable(Host& host, JobTable& table)
{
    Cleaner cleaner(host, table);
    bool finished;
    {
        JobTable::Batch batch(table);
        finished = cleaner.run();
    }
    if (!finished) return;
    host.appendLog(cleaner.deletionReport());
    host.appendLog(kRemainingRowsLog + text::toText(table.rowCount()));
}
