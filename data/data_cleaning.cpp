#include "data/data_cleaning.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "data/cell_rules.h"
#include "host/job_pacer.h"
#include "text/extract.h"
#include "text/gbk_codec.h"
#include "text/gbk_literal.h"
#include "text/regex_matcher.h"
#include "text/text.h"

// Cleaning applies its rules in order. Every rule decides for a row on that row's own cells
// alone (as the earlier rules left them), so all rules are applied to one row before the next is
// read: the same table as walking the whole table once per rule, with each row fetched and
// stored once. A row a rule deletes is marked and skips the later rules; the marked rows go in
// one sweep at the end, the same result as deleting each at once and examining its index again.
// The whole run is one JobTable batch, so the view is told once when it ends.
//
// A preview walks the rows the same way without writing anything: the rules that are on act as
// in a run, those that are off are counted where they stand but change nothing.

namespace {

// The window gets its turns from a JobPacer that reads the clock after this many rows, or sooner
// when the rows hold this many bytes (rows with huge cells take longer).
constexpr JobPacer::Grain kPaceGrain{256, 64 * 1024};

// Distinct salary texts remembered at most at once, and the longest one remembered (real ones
// are a few bytes; a huge cell is worked out without keeping a copy).
constexpr std::size_t kSalaryMemoLimit = 1 << 16;
constexpr std::size_t kSalaryMemoKeyBytes = 64;

// Rows in a chunk: the helper thread works out one while this thread cleans the one before.
constexpr int kChunkRows = 8192;

const GbkLiteral kRemainingRowsLog{"数据清洗后剩余条数："};
const GbkLiteral kDeletionStart{"清洗删除："};
const GbkLiteral kDeletionUnit{"条"};
const GbkLiteral kDeletionSeparator{"，"};

// The words the rules write.
const GbkLiteral kDefaultCompanySize{"少于50人"};
const GbkLiteral kDefaultCompanyType{"民营公司"};
const GbkLiteral kDefaultIndustry{"计算机软件"};
const GbkLiteral kRecruit{"招"};
const GbkLiteral kSeveral{"若干"};
const GbkLiteral kPerson{"人"};
const Text kHyphen = "-";

// Rows a preview thread works through between looks at the cancel flag.
constexpr int kPreviewCheckRows = 4096;
// Examples a rule's effect keeps.
constexpr std::size_t kExamples = 3;

bool contains(const Text& t, const Text& what)
{
    return text::find(t, what) > 0;
}

// True when one of the effect's examples starts from that cell text already (the examples show
// different texts).
bool shows(const RuleEffect& effect, std::string_view before)
{
    for (const auto& example : effect.examples) {
        if (example.first == before) return true;
    }
    return false;
}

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

// The rules applied to one row at a time. Not thread-safe: one per thread.
class RowRules {
public:
    // effects: where a preview counts what every rule does or would do (nullptr in a run).
    RowRules(const CleaningChoice& choice, CleaningEffects* effects) : choice_(choice), effects_(effects) {}

    // The rules in order; false when one of them deletes the row (dropped() says which).
    bool cleanRow(RowCells& r)
    {
        // The salary's monthly figure; a row without one goes.
        const Text& figure = salaryFigure(r[JobColumn::salary]);
        if (deletes(CleaningRule::unreadableSalary, figure.empty(), r[JobColumn::salary])) return false;
        if (!figure.empty()) change(r, CleaningRule::salaryFigure, JobColumn::salary, figure);

        if (r[JobColumn::companySize].empty())
            change(r, CleaningRule::defaultCompanySize, JobColumn::companySize, kDefaultCompanySize);
        if (r[JobColumn::companyType].empty())
            change(r, CleaningRule::defaultCompanyType, JobColumn::companyType, kDefaultCompanyType);

        // Rows without a usable headcount or education go; the first rule that refuses the row
        // deletes it.
        const Text& headcount = r[JobColumn::headcount];
        const Text& education = r[JobColumn::education];
        if (deletes(CleaningRule::noHeadcount, headcount.empty(), headcount)) return false;
        if (deletes(CleaningRule::noEducation, education.empty(), education)) return false;
        if (deletes(CleaningRule::educationRecruits, contains(education, kRecruit), education)) return false;
        if (deletes(CleaningRule::severalWanted, contains(headcount, kSeveral), headcount)) return false;

        if (contains(r[JobColumn::workCity], kHyphen))
            change(r, CleaningRule::cityCut, JobColumn::workCity, ::cityCut(r[JobColumn::workCity]));

        if (r[JobColumn::experience].empty())
            change(r, CleaningRule::defaultExperience, JobColumn::experience, defaultExperience());
        change(r, CleaningRule::experienceYears, JobColumn::experience, ::experienceYears(r[JobColumn::experience]));

        // Both industry rules read the cell as it was.
        if (r[JobColumn::industry].empty()) {
            change(r, CleaningRule::defaultIndustry, JobColumn::industry, kDefaultIndustry);
        } else {
            change(r, CleaningRule::industryCut, JobColumn::industry, ::industryCut(r[JobColumn::industry]));
        }

        if (contains(r[JobColumn::headcount], kPerson))
            change(r, CleaningRule::headcountCut, JobColumn::headcount, ::headcountCut(r[JobColumn::headcount]));
        change(r, CleaningRule::titleCut, JobColumn::jobTitle, ::titleCut(r[JobColumn::jobTitle]));
        return true;
    }

    // The rule that deleted the row cleanRow refused last.
    CleaningRule dropped() const { return dropped_; }
    // Rows deleted by each rule so far.
    int deleted(CleaningRule rule) const { return deleted_[static_cast<int>(rule)]; }
    void countDeleted(CleaningRule rule) { ++deleted_[static_cast<int>(rule)]; }

private:
    // True when the rule is on and its condition holds: the row goes.
    bool deletes(CleaningRule rule, bool condition, const Text& cell)
    {
        if (!condition) return false;
        if (effects_) effects_->note(rule, cell, Text());
        if (!choice_.isOn(rule)) return false;
        ++deleted_[static_cast<int>(rule)];
        dropped_ = rule;
        return true;
    }

    void change(RowCells& r, CleaningRule rule, int column, const Text& after)
    {
        if (r[column] == after) return;
        if (effects_) effects_->note(rule, r[column], after);
        if (choice_.isOn(rule)) r.set(column, after);
    }

    // The same salary texts come back again and again (6-8千/月 and the like); each distinct one
    // is worked out once per run. "" for no figure.
    const Text& salaryFigure(const Text& t)
    {
        if (isWrittenNumber(t)) {
            bool zero = false;
            isWrittenNumber(t, &zero);
            return zero ? none_ : t;
        }
        if (t.size() > kSalaryMemoKeyBytes) {
            scratch_ = cleanedSalaryText(matcher_, t);
            return scratch_;
        }
        auto known = salaries_.find(t);
        if (known == salaries_.end()) {
            Text figure = cleanedSalaryText(matcher_, t);
            if (salaries_.size() >= kSalaryMemoLimit) salaries_.clear();
            known = salaries_.emplace(t, std::move(figure)).first;
        }
        return known->second;
    }

    const CleaningChoice choice_;
    CleaningEffects* effects_;
    RegexMatcher matcher_;
    std::unordered_map<Text, Text> salaries_;
    Text scratch_;
    const Text none_;
    int deleted_[kCleaningRuleCount] = {};
    CleaningRule dropped_ = CleaningRule::unreadableSalary;
};

class Cleaner {
public:
    Cleaner(Host& host, JobTable& table, const CleaningChoice& choice)
        : host_(host), table_(table), choice_(choice), pacer_(host, kPaceGrain), rules_(choice, nullptr)
    {
    }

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
        Cleaner helper(host_, table_, choice_);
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

    // "清洗删除：..." with the rows each deleting rule that ran deleted; "" when none ran.
    Text deletionReport() const
    {
        Text line;
        for (int i = 0; i < kCleaningRuleCount; ++i) {
            const CleaningRule rule = cleaningRuleAt(i);
            if (!cleaningRuleDeletes(rule) || !choice_.isOn(rule)) continue;
            line += line.empty() ? kDeletionStart.text() : kDeletionSeparator.text();
            line += cleaningRuleName(rule) + text::toText(rules_.deleted(rule)) + kDeletionUnit;
        }
        return line;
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

    // Reads row i into row_ (the cells the rules read) and views (all of them); its bytes.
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
            if (i > 0 && !pacer_.tick(i, rows, static_cast<std::int64_t>(lastRowBytes))) return false;
            lastRowBytes = readRow(i, views);
            if (!rules_.cleanRow(row_)) {
                if (doomed.empty()) doomed.assign(static_cast<std::size_t>(rows), 0);
                doomed[static_cast<std::size_t>(i)] = 1;
            } else if (row_.changed) {
                for (int c : kCleanedColumns) views[c] = row_[c];
                table_.replaceRow(i, views, JobTable::kColumnCount);
            }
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
            if (!rules_.cleanRow(row_)) {
                ahead.outcome.push_back(static_cast<signed char>(rules_.dropped()));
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
            if (i > 0 && !pacer_.tick(i, rows, static_cast<std::int64_t>(lastRowBytes))) return false;
            const std::size_t k = static_cast<std::size_t>(i - first);
            lastRowBytes = ahead.bytes[k];
            const signed char outcome = ahead.outcome[k];
            if (outcome >= 0) {
                rules_.countDeleted(static_cast<CleaningRule>(outcome));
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
        }
        lastRowBytes_ = lastRowBytes;
        return true;
    }

    Host& host_;
    JobTable& table_;
    const CleaningChoice choice_;
    JobPacer pacer_;
    RowRules rules_;
    RowCells row_;
    std::size_t lastRowBytes_ = 0;  // the bytes of the row cleaned last, for the pacer
};

// Works out what the rules do to rows of a table without changing it, the same way RowRules
// does, but on the cells as they are in the table: what a rule does to a cell is worked out once
// per distinct cell text (real tables repeat the same few hundred texts), so a row costs a few
// look-ups.
class PreviewWalker {
public:
    PreviewWalker(const JobTable& table, const CleaningChoice& choice, CleaningEffects& effects)
        : table_(table), choice_(choice), effects_(effects)
    {
    }

    // Rows [first, end); false when cancelled.
    bool walk(int first, int end, const std::atomic<bool>* cancel)
    {
        for (int i = first; i < end; ++i) {
            if (cancel && (i - first) % kPreviewCheckRows == 0 && cancel->load(std::memory_order_relaxed)) return false;
            effects_.beginRow();
            if (!row(i)) effects_.rowDeleted();
        }
        return true;
    }

private:
    // What a rule makes of a cell: whether it changes it, and into what.
    struct Change {
        bool changes = false;
        Text after;
    };
    using Memo = std::unordered_map<std::string_view, Change>;

    bool row(int i)
    {
        // The row's cells are found once; each rule then takes its cell from them.
        table_.cellEnds(i, ends_);
        row_ = table_.rowView(i);
        const std::string_view salary = cell(i, JobColumn::salary);
        const Change& figure = remember(salaries_, salary, [this](const Text& t) {
            Change c;
            c.after = cleanedSalaryText(matcher_, t);
            c.changes = c.after != t;
            return c;
        });
        if (deletes(CleaningRule::unreadableSalary, figure.after.empty(), salary)) return false;
        if (!figure.after.empty() && figure.changes) note(CleaningRule::salaryFigure, salary, figure.after);

        const std::string_view size = cell(i, JobColumn::companySize);
        if (size.empty()) note(CleaningRule::defaultCompanySize, size, kDefaultCompanySize.text());
        const std::string_view type = cell(i, JobColumn::companyType);
        if (type.empty()) note(CleaningRule::defaultCompanyType, type, kDefaultCompanyType.text());

        const std::string_view headcount = cell(i, JobColumn::headcount);
        const std::string_view education = cell(i, JobColumn::education);
        if (deletes(CleaningRule::noHeadcount, headcount.empty(), headcount)) return false;
        if (deletes(CleaningRule::noEducation, education.empty(), education)) return false;
        if (deletes(CleaningRule::educationRecruits, holds(education, kRecruit), education)) return false;
        if (deletes(CleaningRule::severalWanted, holds(headcount, kSeveral), headcount)) return false;

        const std::string_view city = cell(i, JobColumn::workCity);
        changeBy(CleaningRule::cityCut, cities_, city, [](const Text& t) { return ::cityCut(t); });

        std::string_view experience = cell(i, JobColumn::experience);
        if (experience.empty()) {
            note(CleaningRule::defaultExperience, experience, defaultExperience());
            if (choice_.isOn(CleaningRule::defaultExperience)) experience = defaultExperience();
        }
        changeBy(CleaningRule::experienceYears, experience_, experience,
                 [](const Text& t) { return ::experienceYears(t); });

        const std::string_view industry = cell(i, JobColumn::industry);
        if (industry.empty()) {
            note(CleaningRule::defaultIndustry, industry, kDefaultIndustry.text());
        } else {
            changeBy(CleaningRule::industryCut, industries_, industry, [](const Text& t) { return ::industryCut(t); });
        }
        changeBy(CleaningRule::headcountCut, headcounts_, headcount, [](const Text& t) { return ::headcountCut(t); });
        changeBy(CleaningRule::titleCut, titles_, cell(i, JobColumn::jobTitle),
                 [](const Text& t) { return ::titleCut(t); });
        return true;
    }

    std::string_view cell(int, int column) const
    {
        const std::uint32_t begin = column == 0 ? 0 : ends_[column - 1];
        return row_.substr(begin, ends_[column] - begin);
    }

    // A byte search rules out nearly every cell; only a cell holding the bytes is searched for
    // the whole character.
    static bool holds(std::string_view t, const Text& what)
    {
        return t.find(what) != std::string_view::npos && contains(Text(t), what);
    }

    bool deletes(CleaningRule rule, bool condition, std::string_view cell)
    {
        if (!condition) return false;
        note(rule, cell, std::string_view());
        return choice_.isOn(rule);
    }

    void note(CleaningRule rule, std::string_view before, std::string_view after)
    {
        RuleEffect& e = effects_.rules[static_cast<std::size_t>(rule)];
        ++e.rows;
        if (e.examples.size() < kExamples && !shows(e, before)) e.examples.emplace_back(Text(before), Text(after));
    }

    template <typename Work>
    const Change& remember(Memo& memo, std::string_view cell, const Work& work)
    {
        auto known = memo.find(cell);
        if (known != memo.end()) return known->second;
        if (memo.size() >= kSalaryMemoLimit) memo.clear();
        return memo.emplace(cell, work(Text(cell))).first->second;
    }

    template <typename Cut>
    void changeBy(CleaningRule rule, Memo& memo, std::string_view cell, const Cut& cut)
    {
        const Change& c = remember(memo, cell, [&cut](const Text& t) {
            Change change;
            change.after = cut(t);
            change.changes = change.after != t;
            return change;
        });
        if (c.changes) note(rule, cell, c.after);
    }

    const JobTable& table_;
    const CleaningChoice& choice_;
    CleaningEffects& effects_;
    std::uint32_t ends_[JobTable::kColumnCount] = {};  // of the row at hand
    std::string_view row_;
    RegexMatcher matcher_;
    Memo salaries_, cities_, experience_, industries_, headcounts_, titles_;
};

}  // namespace

void CleaningEffects::note(CleaningRule rule, const Text& before, const Text& after)
{
    RuleEffect& e = rules[static_cast<std::size_t>(rule)];
    ++e.rows;
    if (e.examples.size() < kExamples && !shows(e, before)) e.examples.push_back({before, after});
}

void CleaningEffects::add(const CleaningEffects& later)
{
    rows += later.rows;
    deleted += later.deleted;
    for (std::size_t i = 0; i < rules.size(); ++i) {
        rules[i].rows += later.rules[i].rows;
        for (const auto& example : later.rules[i].examples) {
            if (rules[i].examples.size() < kExamples && !shows(rules[i], example.first))
                rules[i].examples.push_back(example);
        }
    }
}

std::optional<CleaningEffects> previewCleaning(const JobTable& table, const CleaningChoice& choice,
                                               const std::atomic<bool>* cancel, int threads)
{
    const int rows = table.rowCount();
    threads = std::max(1, std::min(threads, rows / kPreviewCheckRows + 1));
    std::vector<CleaningEffects> parts(static_cast<std::size_t>(threads));
    std::vector<char> finished(static_cast<std::size_t>(threads), 0);
    std::vector<std::thread> workers;
    auto work = [&](int k) {
        const int first = static_cast<int>(static_cast<long long>(rows) * k / threads);
        const int end = static_cast<int>(static_cast<long long>(rows) * (k + 1) / threads);
        finished[static_cast<std::size_t>(k)] =
            PreviewWalker(table, choice, parts[static_cast<std::size_t>(k)]).walk(first, end, cancel) ? 1 : 0;
    };
    for (int k = 1; k < threads; ++k) workers.emplace_back(work, k);
    work(0);
    for (std::thread& w : workers) w.join();
    CleaningEffects effects;
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (!finished[k]) return std::nullopt;
        effects.add(parts[k]);
    }
    return effects;
}

void cleanJobTable(Host& host, JobTable& table, const CleaningChoice& choice)
{
    Cleaner cleaner(host, table, choice);
    bool finished;
    {
        JobTable::Batch batch(table);
        finished = cleaner.run();
    }
    JobPacer pacer(host);
    table.tidy(pacer);
    if (!finished) return;
    const Text report = cleaner.deletionReport();
    if (!report.empty()) host.appendLog(report);
    host.appendLog(kRemainingRowsLog + text::toText(table.rowCount()));
}

CleaningRule CleaningEffects::mostDeleting(const CleaningChoice& choice) const
{
    CleaningRule most = CleaningRule::unreadableSalary;
    int mostRows = -1;
    for (int i = 0; i < kCleaningRuleCount; ++i) {
        const CleaningRule rule = cleaningRuleAt(i);
        if (!cleaningRuleDeletes(rule) || !choice.isOn(rule)) continue;
        if (of(rule).rows > mostRows) {
            most = rule;
            mostRows = of(rule).rows;
        }
    }
    return most;
}
