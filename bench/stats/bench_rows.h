/*
 * Builds a repeatable synthetic JobTable for the statistics benchmarks. Every value list is
 * written in UTF-8 and converted once to Text through text::fromUtf8, and each row then draws its
 * cells from those lists with one std::mt19937. The same seed and row count give the same table
 * only while the order of the random() calls in the loop stays as it is: adding or moving a call
 * shifts every later row.
 */
#pragma once
// Crawled-looking rows for the statistics benchmarks: forty cities with districts, salaries in
// every form the site writes (some hundred distinct ranges, yearly ones, daily wages, none),
// experience ranges, educations, company types and industries with alternatives.

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "data/job_table.h"
#include "text/gbk_codec.h"

inline void fillStatisticsRows(JobTable& table, int rows, unsigned seed = 12345)
{
    auto gbkList = [](std::initializer_list<const char*> utf8) {
        std::vector<Text> out;
        for (const char* s : utf8) out.push_back(text::fromUtf8(s));
        return out;
    };
    const std::vector<Text> cities =
        gbkList({"济南", "青岛", "烟台", "潍坊", "淄博", "临沂", "济宁", "威海",   "泰安", "日照",
                 "德州", "聊城", "滨州", "菏泽", "枣庄", "东营", "上海", "北京",   "深圳", "广州",
                 "杭州", "南京", "苏州", "天津", "武汉", "成都", "西安", "重庆",   "郑州", "长沙",
                 "合肥", "沈阳", "大连", "厦门", "福州", "宁波", "无锡", "石家庄", "太原", "昆明"});
    const std::vector<Text> districts =
        gbkList({"", "-历下区", "-高新区", "-市南区", "-崂山区", "-芝罘区", "", "-开发区"});
    const std::vector<Text> salaries = gbkList({"6-8千/月", "1-1.5万/月", "10-20万/年", "4.5-6千/月", "1千以下/月",
                                                "150元/天", "0.8-1万/月", "15-25万/年", "1.5万以下/年", "2-3万/月",
                                                "3000-5000元/月", "8千-1.2万/月", "", "100-150万/月", "面议"});
    const Text thousandsPerMonth = text::fromUtf8("千/月");
    const std::vector<Text> types = gbkList({"民营公司", "国企", "合资", "", "外资（欧美）", "上市公司", "事业单位"});
    const std::vector<Text> educations = gbkList({"本科", "大专", "硕士", "", "中专/中技", "博士", "高中"});
    const std::vector<Text> industries =
        gbkList({"计算机软件", "互联网/电子商务", "通信/电信运营(增值服务)", "", "电子技术/半导体/集成电路",
                 "教育/培训/院校", "金融/投资/证券", "计算机服务(系统、数据服务、维修)", "制造业"});
    const std::vector<Text> experience = gbkList({"1年经验", "3-4年经验", "5-7年经验", "无工作经验", "", "10年以上经验",
                                                  "2年经验", "在校生/应届生", "8-9年经验"});
    const Text company = text::fromUtf8("山东浪潮软件股份有限公司");
    const Text title = text::fromUtf8("Java开发工程师（济南）");
    const Text headcount = text::fromUtf8("招2人");
    const Text size = text::fromUtf8("150-500人");

    std::mt19937 random(seed);
    // Every list is non-empty, so the modulo is defined. Empty strings inside a list stand for a
    // missing value; for example, two of the eight district entries give a city with no district.
    auto pick = [&random](const std::vector<Text>& v) -> const Text& { return v[random() % v.size()]; };
    table.deleteAllRows();
    table.reserve(rows);
    JobTable::Batch batch(table);
    // The views for salary, city and the two URLs point into this iteration's locals, so they are
    // valid only until appendRow returns.
    std::vector<std::string_view> cells(JobTable::kColumnCount);
    for (int r = 0; r < rows; ++r) {
        const unsigned id = random() % 10000000;
        Text salary = pick(salaries);
        // In one row of four the listed salary is replaced by a generated monthly range. For
        // example, random()%30 = 5 gives lo = 7, and random()%8 = 3 then gives 7-11千/月. The low
        // end runs from 2 to 31 and the high end is 1 to 8 above it.
        if (random() % 4 == 0) {
            const int lo = static_cast<int>(random() % 30) + 2;
            salary =
                std::to_string(lo) + "-" + std::to_string(lo + static_cast<int>(random() % 8) + 1) + thousandsPerMonth;
        }
        // Big cities more often than small ones.
        const std::size_t c = std::min(random() % cities.size(), random() % cities.size());
        // The index is the smaller of two uniform draws, so index k comes with probability (79 -
        // 2k)/1600: 79/1600 for the first city and 1/1600 for the fortieth.
        const Text city = cities[c] + pick(districts);
        const Text pageUrl = "https://jobs.51job.com/jinan-lxq/" + std::to_string(100000000 + id) + ".html?s=01&t=0";
        const Text companyUrl = "https://jobs.51job.com/all/co" + std::to_string(5000000 + id % 99991) + ".html";
        cells[0] = "03-15";
        cells[1] = salary;
        cells[2] = company;
        cells[3] = size;
        cells[4] = pick(types);
        cells[5] = headcount;
        cells[6] = pick(educations);
        cells[7] = city;
        cells[8] = pageUrl;
        cells[9] = companyUrl;
        cells[10] = title;
        cells[11] = pick(industries);
        cells[12] = pick(experience);
        table.appendRow(cells);
    }
}
