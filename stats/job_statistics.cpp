#include "stats/job_statistics.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <string_view>

#include "data/cell_rules.h"
#include "host/job_pacer.h"
#include "stats/education_level.h"
#include "text/extract.h"
#include "text/gbk_literal.h"
#include "text/regex_matcher.h"

// One walk over the rows reads each row's six cells and adds the row to its group in every
// dimension. A cell is worked out (cleaning's rules, the cuts) once per distinct text: the same
// few hundred salary texts, cities and industries come back in every table. Rows with a salary
// keep their figure and their groups; the medians then come from each group's figures placed
// side by side (nth_element), without sorting everything.

namespace {

// The window gets its turns from a JobPacer that reads the clock every this many rows, or after
// rows of this many bytes.
constexpr JobPacer::Grain kPaceGrain{256, 64 * 1024};

// Distinct cell texts remembered at most per kind, and the longest one remembered (real ones
// are a few bytes; a huge cell is worked out each time without keeping a copy).
constexpr std::size_t kMemoLimit = 1 << 16;
constexpr std::size_t kMemoKeyBytes = 64;

constexpr int kBinWidth = 1000;
constexpr int kBinCount = 51;  // 0-999 ... 49000-49999, then 50000以上

const GbkLiteral kAllName{"全部"};
const GbkLiteral kEmptyName{"(空)"};
const GbkLiteral kOpenBinSuffix{"以上"};
const Text kHyphen = "-";

// The experience groups in their order; each holds the years below its bound and at or above
// the one before.
constexpr int kExperienceGroupCount = 8;
const GbkLiteral kExperienceNames[kExperienceGroupCount] = {
    GbkLiteral{"0年"},   GbkLiteral{"1年"},   GbkLiteral{"2年"},      GbkLiteral{"3-4年"},
    GbkLiteral{"5-7年"}, GbkLiteral{"8-9年"}, GbkLiteral{"10年以上"}, GbkLiteral{"未知"},
};
constexpr double kExperienceBounds[] = {1, 2, 3, 5, 8, 10};
constexpr int kUnknownExperience = kExperienceGroupCount - 1;

// The value of a text that is wholly a decimal number (as cleaning writes them); nothing for any
// other text, and for infinities.
std::optional<double> numberOf(std::string_view s)
{
    double v = 0;
    const char* end = s.data() + s.size();
    const auto [stop, error] = std::from_chars(s.data(), end, v);
    if (error != std::errc() || stop != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Whole yuan, halves away from zero. The figures carry a few decimals at most; the sum of many
// of them carries binary noise, which is settled to the sixth decimal first so that a true half
// stays a half.
double wholeYuan(long double x)
{
    if (std::fabs(x) < 1e12L) x = std::round(x * 1e6L) / 1e6L;
    return static_cast<double>(std::round(x));
}

int binOf(double salary)
{
    if (salary < kBinWidth) return 0;
    if (salary >= static_cast<double>(kBinWidth) * (kBinCount - 1)) return kBinCount - 1;
    int bin = static_cast<int>(salary / kBinWidth);
    // The division may round across a bin's edge; the figure itself decides.
    if (static_cast<double>(bin) * kBinWidth > salary) --bin;
    if (static_cast<double>(bin + 1) * kBinWidth <= salary) ++bin;
    return bin;
}

Text binName(int bin)
{
    const Text low = text::toText(bin * kBinWidth);
    if (bin == kBinCount - 1) return low + kOpenBinSuffix;
    return low + "-" + text::toText((bin + 1) * kBinWidth - 1);
}

Text cityOf(const Text& cell)
{
    return text::find(cell, kHyphen) > 0 ? text::textBefore(cell, kHyphen) : cell;
}

Text experienceGroupOf(const Text& cell)
{
    const std::optional<double> years = numberOf(cleanedExperienceText(cell));
    if (!years) return kExperienceNames[kUnknownExperience];
    int group = 0;
    for (const double bound : kExperienceBounds) {
        if (*years < bound) break;
        ++group;
    }
    return kExperienceNames[group];
}

// Cell texts to values: open addressing over a power-of-two table, with a hash that takes eight
// bytes at a time. The texts are views that must outlive the map. (Six lookups a row make up
// most of the work; this takes half the time of std::unordered_map.)
template <class Value>
class TextMap {
public:
    TextMap() : slots_(kInitialSlots) {}

    // The value of key, or nullptr.
    Value* find(std::string_view key)
    {
        const std::uint64_t hash = hashOf(key);
        for (std::size_t i = hash & mask();; i = (i + 1) & mask()) {
            Slot& slot = slots_[i];
            if (!slot.used) return nullptr;
            if (slot.hash == hash && slot.key.size() == key.size() && sameBytes(slot.key, key)) return &slot.value;
        }
    }

    // Adds key, which must not be in the map yet.
    void insert(std::string_view key, Value value)
    {
        if ((used_ + 1) * 2 > slots_.size()) grow();
        place(Slot{hashOf(key), key, value, true});
        ++used_;
    }

    std::size_t size() const { return used_; }
    void clear()
    {
        slots_.assign(kInitialSlots, Slot());
        used_ = 0;
    }

private:
    static constexpr std::size_t kInitialSlots = 64;

    struct Slot {
        std::uint64_t hash = 0;
        std::string_view key;
        Value value{};
        bool used = false;
    };

    static std::uint64_t hashOf(std::string_view s)
    {
        constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
        std::uint64_t h = s.size() * kMultiplier;
        std::size_t i = 0;
        for (; i + 8 <= s.size(); i += 8) {
            std::uint64_t chunk;
            std::memcpy(&chunk, s.data() + i, 8);
            h = (h ^ chunk) * kMultiplier;
            h ^= h >> 29;
        }
        h = (h ^ shortBytes(s.data() + i, s.size() - i)) * kMultiplier;
        return h ^ (h >> 32);
    }

    // Up to 8 bytes as one number (a different number for different bytes of the same count):
    // two overlapping 4-byte reads, or the first, middle and last byte.
    static std::uint64_t shortBytes(const char* p, std::size_t n)
    {
        if (n >= 4) {
            std::uint32_t first, last;
            std::memcpy(&first, p, 4);
            std::memcpy(&last, p + n - 4, 4);
            return (static_cast<std::uint64_t>(first) << 32) | last;
        }
        if (n == 0) return 0;
        const auto byte = [p](std::size_t k) { return static_cast<std::uint64_t>(static_cast<unsigned char>(p[k])); };
        return (byte(0) << 16) | (byte(n / 2) << 8) | byte(n - 1);
    }

    // Keys of equal size: 8 bytes at a time, the last 8 read overlapping; short keys as above.
    static bool sameBytes(std::string_view a, std::string_view b)
    {
        const std::size_t n = a.size();
        if (n <= 8) return shortBytes(a.data(), n) == shortBytes(b.data(), n);
        for (std::size_t i = 0;; i += 8) {
            if (i + 8 >= n) i = n - 8;
            std::uint64_t x, y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) return false;
            if (i + 8 == n) return true;
        }
    }

    std::size_t mask() const { return slots_.size() - 1; }

    void place(const Slot& slot)
    {
        std::size_t i = slot.hash & mask();
        while (slots_[i].used) i = (i + 1) & mask();
        slots_[i] = slot;
    }

    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.used) place(slot);
        }
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// The groups of one dimension, with running counts and sums.
class Dimension {
public:
    struct Group {
        std::string_view name;
        int rows = 0;
        int rowsWithSalary = 0;
        long double salarySum = 0;
    };

    // cut: the group name a cell gives; nullptr when it is the cell itself.
    explicit Dimension(Text (*cut)(const Text&)) : cut_(cut) {}

    // Adds a group (for groups that exist even without rows).
    void addGroup(std::string_view name) { groupNamed(name); }

    // The group name a cell gives (a copy). Reads nothing but the cell: any thread may ask.
    Text nameOf(std::string_view cell) const { return cut_ ? cut_(Text(cell)) : Text(cell); }
    // The group of that name.
    int groupNamed(std::string_view name)
    {
        if (name.empty()) name = kEmptyName.text();
        if (const int* known = byName_.find(name)) return *known;
        // Names are kept as copies: a cut's result or a constant is no view of the table.
        names_.emplace_back(name);
        const std::string_view kept = names_.back();
        const int group = static_cast<int>(groups_.size());
        byName_.insert(kept, group);
        groups_.push_back(Group{kept});
        return group;
    }

    // The group of a cell, which must stay valid while this lives.
    int groupOf(std::string_view cell)
    {
        if (!cut_) return groupNamed(cell);
        const bool remember = cell.size() <= kMemoKeyBytes;
        if (remember) {
            if (const int* known = byCell_.find(cell)) return *known;
        }
        const int group = groupNamed(cut_(Text(cell)));
        if (remember) {
            if (byCell_.size() >= kMemoLimit) byCell_.clear();
            byCell_.insert(cell, group);
        }
        return group;
    }

    Group& operator[](int group) { return groups_[static_cast<std::size_t>(group)]; }
    const std::vector<Group>& groups() const { return groups_; }

private:
    Text (*cut_)(const Text&);
    TextMap<int> byCell_;
    TextMap<int> byName_;
    std::deque<Text> names_;
    std::vector<Group> groups_;
};

// The median of values (reordered), whole yuan; values must not be empty.
double medianOf(double* first, double* last)
{
    const std::ptrdiff_t n = last - first;
    double* middle = first + n / 2;
    std::nth_element(first, middle, last);
    if (n % 2 == 1) return wholeYuan(*middle);
    const double lower = *std::max_element(first, middle);
    return wholeYuan((static_cast<long double>(lower) + *middle) / 2);
}

// The value of nearest rank ceil(percent / 100 * n) (1-based) among values (reordered).
double percentileOf(std::vector<double>& values, int percent)
{
    const std::size_t n = values.size();
    std::size_t rank = (n * static_cast<std::size_t>(percent) + 99) / 100;
    if (rank < 1) rank = 1;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(rank - 1);
    std::nth_element(values.begin(), at, values.end());
    return wholeYuan(*at);
}

GroupFigures figuresOf(std::string_view name, int rows, int rowsWithSalary, long double sum)
{
    GroupFigures g;
    g.name = Text(name);
    g.rows = rows;
    g.rowsWithSalary = rowsWithSalary;
    if (rowsWithSalary > 0) g.meanSalary = wholeYuan(sum / rowsWithSalary);
    return g;
}

class Calculator {
public:
    Calculator(const JobTable& table, MessagePump& pump, std::size_t helpedRowBytes)
        : table_(table), pacer_(pump, kPaceGrain), helpedRowBytes_(helpedRowBytes)
    {
        for (const GbkLiteral& name : kExperienceNames) dimensions_[kExperience].addGroup(name.text());
    }

    std::optional<JobStatistics> run()
    {
        if (!pump()) return std::nullopt;
        if (!readRows()) return std::nullopt;

        JobStatistics s;
        s.cleanedLooking = table_.rowCount() > 0 && allSalariesWritten_;
        s.all = figuresOf(kAllName.text(), table_.rowCount(), static_cast<int>(salaries_.size()), salarySum_);
        s.salaryBins.resize(kBinCount);
        for (int b = 0; b < kBinCount; ++b) {
            s.salaryBins[static_cast<std::size_t>(b)] = SalaryBin{binName(b), bins_[b]};
        }
        std::vector<GroupFigures>* results[kDimensionCount] = {&s.cities, &s.experienceGroups, &s.educations,
                                                               &s.companyTypes, &s.industries};
        for (int d = 0; d < kDimensionCount; ++d) {
            if (!pump() || !groupFigures(d, *results[d])) return std::nullopt;
        }
        if (!pump()) return std::nullopt;
        if (!salaries_.empty()) {
            std::vector<double>& all = salaries_;  // no longer needed in row order
            s.lowerQuartileSalary = percentileOf(all, 25);
            if (!pump()) return std::nullopt;
            s.upperQuartileSalary = percentileOf(all, 75);
            if (!pump()) return std::nullopt;
            s.all.medianSalary = medianOf(all.data(), all.data() + all.size());
        }
        return s;
    }

private:
    enum { kCity, kExperience, kEducation, kCompanyType, kIndustry, kDimensionCount };
    static constexpr int kColumns[kDimensionCount] = {JobColumn::workCity, JobColumn::experience, JobColumn::education,
                                                      JobColumn::companyType, JobColumn::industry};

    // Lets the window work now; false when the job must stop.
    bool pump() { return pacer_.pump(); }

    bool readRows()
    {
        const int rows = table_.rowCount();
        salaries_.reserve(static_cast<std::size_t>(rows));
        for (std::vector<int>& groups : salaryGroups_) groups.reserve(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            // Rows of huge cells take long each: their bytes count too.
            if (!pacer_.tick(r, rows, static_cast<std::int64_t>(table_.rowView(r).size()))) return false;
            double salary = 0;
            int groups[kDimensionCount];
            if (table_.rowView(r).size() >= helpedRowBytes_) {
                if (!readHugeRow(r, salary, groups)) return false;
            } else {
                salary = salaryOf(table_.cellView(r, JobColumn::salary));
                for (int d = 0; d < kDimensionCount; ++d) groups[d] = dimensions_[d].groupOf(table_.cellView(r, kColumns[d]));
            }
            if (allSalariesWritten_ && !isWrittenNumber(table_.cellView(r, JobColumn::salary))) allSalariesWritten_ = false;
            const bool paid = salary != 0;
            if (paid) {
                salaries_.push_back(salary);
                salarySum_ += salary;
                ++bins_[binOf(salary)];
            }
            for (int d = 0; d < kDimensionCount; ++d) {
                Dimension& dimension = dimensions_[d];
                const int group = groups[d];
                Dimension::Group& g = dimension[group];
                ++g.rows;
                if (paid) {
                    ++g.rowsWithSalary;
                    g.salarySum += salary;
                    salaryGroups_[d].push_back(group);
                }
            }
        }
        return true;
    }

    // A row of huge cells: cleaning's rules over a cell of megabytes take long, so they run on
    // the helper thread while the window keeps answering (the table does not change while a job
    // runs). A stop is heeded once the helper is done with the row. False when the job must stop.
    bool readHugeRow(int r, double& salary, int (&groups)[kDimensionCount])
    {
        struct Worked {
            double salary = 0;
            Text names[kDimensionCount];
        };
        std::future<Worked> worked = helper_.run([this, r] {
            Worked w;
            RegexMatcher matcher;
            w.salary = numberOf(cleanedSalaryText(matcher, Text(table_.cellView(r, JobColumn::salary)))).value_or(0);
            for (int d = 0; d < kDimensionCount; ++d) w.names[d] = dimensions_[d].nameOf(table_.cellView(r, kColumns[d]));
            return w;
        });
        const Worked w = pacer_.wait(worked);
        if (pacer_.stopRequested()) return false;
        salary = w.salary;
        for (int d = 0; d < kDimensionCount; ++d) groups[d] = dimensions_[d].groupNamed(w.names[d]);
        return true;
    }

    // The monthly salary of a salary cell; 0 for none.
    double salaryOf(std::string_view cell)
    {
        const bool remember = cell.size() <= kMemoKeyBytes;
        if (remember) {
            if (const double* known = salaryByCell_.find(cell)) return *known;
        }
        const double salary = numberOf(cleanedSalaryText(matcher_, Text(cell))).value_or(0);
        if (remember) {
            if (salaryByCell_.size() >= kMemoLimit) salaryByCell_.clear();
            salaryByCell_.insert(cell, salary);
        }
        return salary;
    }

    // The figures of dimension d's groups, in their order; false when the job must stop.
    bool groupFigures(int d, std::vector<GroupFigures>& out)
    {
        const std::vector<Dimension::Group>& groups = dimensions_[d].groups();
        // Each group's salaries side by side: group g's start at begin[g].
        std::vector<std::size_t> begin(groups.size() + 1, 0);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            begin[g + 1] = begin[g] + static_cast<std::size_t>(groups[g].rowsWithSalary);
        }
        std::vector<std::size_t> next(begin.begin(), begin.end() - 1);
        placed_.resize(salaries_.size());
        const std::vector<int>& of = salaryGroups_[d];
        for (std::size_t i = 0; i < salaries_.size(); ++i) {
            placed_[next[static_cast<std::size_t>(of[i])]++] = salaries_[i];
        }
        if (!pump()) return false;

        out.reserve(groups.size());
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const Dimension::Group& group = groups[g];
            GroupFigures f = figuresOf(group.name, group.rows, group.rowsWithSalary, group.salarySum);
            if (group.rowsWithSalary > 0)
                f.medianSalary = medianOf(&placed_[begin[g]], &placed_[begin[g]] + group.rowsWithSalary);
            out.push_back(std::move(f));
        }
        const auto byRows = [](const GroupFigures& a, const GroupFigures& b) {
            if (a.rows != b.rows) return a.rows > b.rows;
            return text::compareText(a.name, b.name) < 0;
        };
        if (d == kEducation) {
            // Ranked schooling first, lowest first; the rest after, by rows.
            constexpr int kUnranked = std::numeric_limits<int>::max();
            std::vector<std::pair<int, GroupFigures>> ranked;
            ranked.reserve(out.size());
            for (GroupFigures& f : out) ranked.emplace_back(educationRank(f.name).value_or(kUnranked), std::move(f));
            std::sort(ranked.begin(), ranked.end(), [&byRows](const auto& a, const auto& b) {
                if (a.first != b.first) return a.first < b.first;
                return byRows(a.second, b.second);
            });
            for (std::size_t i = 0; i < out.size(); ++i) out[i] = std::move(ranked[i].second);
        } else if (d != kExperience) {
            std::sort(out.begin(), out.end(), byRows);
        }
        return true;
    }

    const JobTable& table_;
    JobPacer pacer_;
    const std::size_t helpedRowBytes_;
    RegexMatcher matcher_;
    TextMap<double> salaryByCell_;
    Dimension dimensions_[kDimensionCount] = {Dimension(cityOf), Dimension(experienceGroupOf), Dimension(nullptr),
                                              Dimension(nullptr), Dimension(industryCut)};
    // Per row with a salary: the figure, and its group in every dimension.
    std::vector<double> salaries_;
    std::vector<int> salaryGroups_[kDimensionCount];
    long double salarySum_ = 0;
    bool allSalariesWritten_ = true;
    int bins_[kBinCount] = {};
    std::vector<double> placed_;
    BackgroundThread helper_;  // last: ends before what its work uses
};

}  // namespace

std::optional<JobStatistics> computeJobStatistics(const JobTable& table, MessagePump& pump, std::size_t helpedRowBytes)
{
    Calculator calculator(table, pump, helpedRowBytes);
    return calculator.run();
}
