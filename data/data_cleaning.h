#pragma once
// Data cleaning: normalises the crawled cells in place (one monthly salary figure, defaults,
// cities, experience, industries, headcounts, job titles) and deletes unusable rows, then logs
// how many rows each rule deleted ("清洗删除：...") and "数据清洗后剩余条数：" with the rows left.

#include <string_view>

#include "host/host.h"
#include "data/job_table.h"

void cleanJobTable(Host& host, JobTable& table);

// True for a cell in the form cleaning writes its numbers in: [0-9]+(\.[0-9]+)?(e\+[0-9]{3})?
// (7000, 16666.7, 1.25e+006, 3.5). isZero, when given, is set to whether the number is 0.
bool isWrittenNumber(std::string_view cell, bool* isZero = nullptr);
