#pragma once
// JobStatistics: what a job table says about pay, in figures. For the whole table and for every
// city, experience group, education, company type and industry: how many rows, how many with a
// salary, and their median and mean monthly salary; the salary distribution in 1,000-yuan bins;
// the 25th and 75th percentile salary.
//
// The figures are the same whether the table is raw or cleaned: a salary or experience cell is
// read as cleaning writes it (data/cell_rules.h). The table is only read.
//
// Per row:
// - monthly salary: the figure cleaning writes into the salary cell (a figure already written
//   stays); 0 means the row has no salary;
// - experience: the years cleaning writes into the experience cell; under 1 is "0年", 1 to
//   under 2 "1年", 2 to under 3 "2年", 3 to under 5 "3-4年", 5 to under 8 "5-7年", 8 to under
//   10 "8-9年", 10 and more "10年以上", and a result that is empty or not a number "未知";
// - city: the work city up to its first "-"; education and company type: their cells as they
//   are; industry: the cell cut as cleaning cuts it (an empty one is not given cleaning's
//   default). An empty name is the group "(空)".

#include <cstddef>
#include <optional>
#include <vector>

#include "data/job_table.h"
#include "host/message_pump.h"
#include "text/text.h"

struct GroupFigures {
    Text name;  // GBK
    int rows = 0;
    int rowsWithSalary = 0;
    // Monthly salaries in yuan, rounded to whole yuan with halves away from zero; nothing when
    // the group has no salary. The median of an even count is the mean of the two middle ones.
    std::optional<double> medianSalary;
    std::optional<double> meanSalary;
};

struct SalaryBin {
    Text name;  // "0-999", "1000-1999", ..., "49000-49999", "50000以上"
    int rows = 0;
};

struct JobStatistics {
    GroupFigures all;  // named "全部"
    // Whether the table looks cleaned: it has rows and every salary cell holds a figure as
    // cleaning writes it (a raw table holds the site's texts, such as 6-8千/月).
    bool cleanedLooking = false;
    // Nearest rank over all salaries, whole yuan; nothing without salaries.
    std::optional<double> lowerQuartileSalary;
    std::optional<double> upperQuartileSalary;
    // Ordered by rows, largest first, then by name in GBK byte order; educations first by
    // schooling, lowest first, those of no known schooling after them (stats/education_level.h).
    std::vector<GroupFigures> cities;
    std::vector<GroupFigures> educations;
    std::vector<GroupFigures> companyTypes;
    std::vector<GroupFigures> industries;
    // All eight groups, in the order above, empty ones too.
    std::vector<GroupFigures> experienceGroups;
    // All 51 bins in order; a salary falls in the bin whose range holds the figure itself (999.5
    // in "0-999"), one below 0 in the first.
    std::vector<SalaryBin> salaryBins;
};

// Rows of this many bytes or more are worked out on a helper thread: cleaning's rules over cells
// of megabytes take long, and the window keeps answering meanwhile.
constexpr std::size_t kHelpedStatisticsRowBytes = 64 * 1024;

// Computes the figures of the table. Lets the window process its events every few
// milliseconds; nothing when pump says the job must stop. The table must not change meanwhile
// (a helper thread reads rows of helpedRowBytes or more while the window answers).
std::optional<JobStatistics> computeJobStatistics(const JobTable& table, MessagePump& pump,
                                                  std::size_t helpedRowBytes = kHelpedStatisticsRowBytes);
