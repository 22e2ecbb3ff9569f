// jobcollector-cli: the window's jobs from the command line, for scripts, cron and timers.

#include <atomic>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <limits.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "cli/cli_commands.h"
#include "cli/history_commands.h"
#include "cli/console_host.h"
#include "cli/progress_bar.h"
#include "crawler/list_crawl.h"
#include "data/data_directory.h"
#include "data/file_io.h"
#include "settings/cleaning_choice_file.h"
#include "settings/crawl_settings_file.h"
#include "settings/search_regions.h"

namespace {

// Set by the signal handler and read through the console host; a std::atomic so the handler's
// store and the job's reads need no lock.
std::atomic<bool> stopSignalled{false};

extern "C" void onStopSignal(int)
{
    stopSignalled.store(true);
}

// Ctrl+C and SIGTERM stop the job as the window's 停止 does; a second one ends the program at
// once (the default action again).
void catchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // The handler only sets the flag; the running job sees it through the host and ends itself.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::string programDirectory()
{
    char path[PATH_MAX];
    // readlink writes no terminating null, so the string is built from the returned length; when
    // the read fails the program directory is taken as ".".
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string directory(path, static_cast<std::size_t>(length));
    const std::size_t slash = directory.rfind('/');
    // For "/opt/bin/jobcollector-cli" the last slash is at 8, giving "/opt/bin"; a program
    // directly under the root has its slash at 0 and gets "/".
    return slash == 0 ? "/" : directory.substr(0, slash);
}

// Run from the build tree, the data sit beside the program (as for the window); installed, in
// the user's data folder.
bool installed(const std::string& directory)
{
    char here[PATH_MAX];
    char built[PATH_MAX];
    // Both folders are resolved so that links or relative parts do not make one folder look like
    // two; when either cannot be resolved the program counts as installed.
    if (!::realpath(directory.c_str(), here) || !::realpath(JOBCOLLECTOR_BUILD_DIR, built)) return true;
    return std::string(here) != std::string(built);
}

// The window's data folder: beside the window's program in the build tree, since both programs
// keep their data in one place.
std::string defaultDataDirectory()
{
    const std::string directory = programDirectory();
    if (installed(directory)) return chooseDataDirectory(directory, DataPlace::userData);
    // In the build tree the folder is looked for from the window's build folder rather than this
    // program's, so both programs use the same data.
    return chooseDataDirectory(JOBCOLLECTOR_APP_BUILD_DIR, DataPlace::besideProgramIfWritable);
}

// The region codes of names or codes given on the command line; false, the reason on standard
// error, for one the site does not know.
bool regionCodes(std::vector<std::string>& regions)
{
    for (std::string& region : regions) {
        // A region that is already a known code stays as it is; names are replaced in place by
        // their codes, so crawl.regions holds only codes afterwards.
        if (const std::optional<SearchRegion> byCode = regionOfCode(region)) continue;
        const std::optional<SearchRegion> byName = regionOfName(region);
        if (!byName) {
            std::fprintf(stderr, "未知的地区：%s（可用名称如 山东省、全国，或六位地区代码）\n", region.c_str());
            // The first unknown entry ends the loop, and main then exits with the usage status, so
            // entries rewritten before it are never used.
            return false;
        }
        region = std::string(byName->code);
    }
    return true;
}

const char* const kDescription = "jobcollector 的命令行版本：采集 51job 职位、补全详情、清洗、去重、导出和统计，"
                                 "无需窗口，适合脚本、cron 和 systemd 定时任务。\n"
                                 "退出状态：0 完成，1 失败（原因写在标准错误），2 用法错误，130 被中止。";

}  // namespace

// Builds the command tree with CLI11, parses it, and checks the combinations the parser has no
// rule for. Only then does it set up signals, the data folder and the console host, and run the
// one parsed subcommand. The variables file and output are shared by several subcommands, because
// only one subcommand is parsed per run.
int main(int argc, char** argv)
{
    CLI::App app(kDescription, "jobcollector-cli");
    app.set_help_flag("-h,--help", "显示帮助并退出");
    app.require_subcommand(1);
    // fallthrough lets the global options such as --data-dir and --force also follow the
    // subcommand name.
    app.fallthrough();

    std::string dataDirectory;
    std::string searchHost = SiteSearchHost;
    bool force = false;
    app.add_option("--data-dir", dataDirectory, "数据文件夹（默认与窗口程序相同）");
    app.add_flag("-f,--force", force, "目标文件已存在时直接覆盖，不再询问");
    // Stays -1 when --max-pause-ms is not given, and is passed on to the host as it is.
    int pauseLimitMs = -1;
    // For tests against a local site: where to search, and pauses cut short.
    app.add_option("--site", searchHost, "搜索站点的主机名（测试用）")->group("");
    app.add_option("--max-pause-ms", pauseLimitMs, "每次暂停最多的毫秒数（测试用）")->group("");

    CrawlCommand crawl;
    CLI::App* crawlApp = app.add_subcommand("crawl", "按关键词爬取职位列表（可接着爬取详情），写入数据文件");
    crawlApp->add_option("关键词", crawl.keywords, "一个或多个搜索关键词")->required();
    crawlApp->add_option("-r,--region", crawl.regions, "地区名称或代码（如 山东省 或 120000），可多次给出；默认用采集设置中的地区");
    crawlApp->add_option("-p,--pages", crawl.pages, "每个关键词和地区最多爬取的页数（0 为全部）")
        ->check(CLI::NonNegativeNumber);
    crawlApp->add_flag("-d,--details", crawl.details, "列表爬完后接着爬取每行的详情");
    crawlApp->add_option("-o,--output", crawl.output,
                         "写入的数据文件（只写名称即数据文件夹中的 名称.txt；默认 关键词_日期-时间.txt）");
    crawlApp->add_flag("-a,--append", crawl.append, "追加到已有的数据文件（跳过页面url已有的行）");

    std::string file;
    CLI::App* detailsApp =
        app.add_subcommand("details", "为数据文件中尚未完整的行爬取详情，写回原文件（可随时中止后继续）");
    detailsApp->add_option("文件", file, "数据文件")->required();

    std::string output;
    CLI::App* cleanApp = app.add_subcommand("clean", "数据清洗：统一薪资、经验等格式，删除不可用的行");
    cleanApp->add_option("文件", file, "数据文件")->required();
    cleanApp->add_option("-o,--output", output, "清洗结果写入的数据文件（默认写回原文件）");
    std::string rules;
    cleanApp->add_option("--rules", rules,
                         "执行的清洗规则，逗号分隔：all 为全部；写出规则名只执行这些；名前加 - 为不执行该规则"
                         "（默认：窗口“清洗规则”中的选择）。规则名：" +
                             CleaningChoice::allKeys());

    CLI::App* dedupeApp = app.add_subcommand("dedupe", "去重：删除页面url重复的行（保留第一行），写回原文件");
    dedupeApp->add_option("文件", file, "数据文件")->required();

    std::string csvPath;
    std::string xlsxPath;
    CLI::App* exportApp = app.add_subcommand("export", "把数据文件导出为 CSV 或 Excel 文件");
    exportApp->add_option("文件", file, "数据文件")->required();
    CLI::Option* csvOption = exportApp->add_option("--csv", csvPath, "导出 CSV 文件（GBK）到此路径");
    CLI::Option* xlsxOption = exportApp->add_option("--xlsx", xlsxPath, "导出 Excel 工作簿到此路径");
    // excludes makes giving both paths a parse error; giving neither is checked after parsing.
    csvOption->excludes(xlsxOption);

    std::string statsCsv;
    CLI::App* statsApp = app.add_subcommand("stats", "打印数据文件的统计表（薪资、城市、经验、学历……）");
    statsApp->add_option("文件", file, "数据文件")->required();
    statsApp->add_option("--csv", statsCsv, "另把统计表保存为 CSV 文件");

    CLI::App* historyApp = app.add_subcommand("history", "采集历史库：每次采集的记录和见过的全部职位");
    historyApp->require_subcommand(1);
    historyApp->add_subcommand("list", "列出每次采集（时间、关键词、地区、条数、新职位），最新的在前");
    HistoryExportCommand historyExport;
    CLI::App* historyExportApp =
        historyApp->add_subcommand("export", "导出某关键词的各次采集见过的职位（可只要某日以来新见到的）");
    historyExportApp->add_option("--keyword", historyExport.keyword, "关键词")->required();
    historyExportApp->add_option("--new-since", historyExport.newSince,
                                 "只要此时刻以来首次见到的职位（本地时间，如 2026-12-01 或 \"2026-12-01 08:00\"）");
    CLI::Option* historyCsv = historyExportApp->add_option("--csv", historyExport.csvPath, "导出 CSV 文件（GBK）到此路径");
    CLI::Option* historyXlsx = historyExportApp->add_option("--xlsx", historyExport.xlsxPath, "导出 Excel 工作簿到此路径");
    historyCsv->excludes(historyXlsx);

    std::vector<std::string> importPaths;
    bool importAppend = false;
    CLI::App* importApp = app.add_subcommand(
        "import", "导入网页：从浏览器保存的结果页面（.html/.htm）、搜索接口的回答（.json）和 HAR 文件中读取职位");
    importApp->add_option("文件或文件夹", importPaths, "一个或多个文件或文件夹（文件夹按文件名顺序）")->required();
    importApp->add_option("-o,--output", output, "写入的数据文件（只写名称即数据文件夹中的 名称.txt）")->required();
    importApp->add_flag("-a,--append", importAppend, "追加到已有的数据文件（跳过页面url已有的行）");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help as a ParseError with exit code 0; app.exit prints the help and
        // returns that code.
        if (error.get_exit_code() == 0) return app.exit(error);  // --help
        std::fprintf(stderr, "用法错误：%s\n用 --help 查看用法。\n", error.what());
        return kExitUsage;
    }
    // With excludes above, this leaves exactly one path set whenever runExport is called.
    if (exportApp->parsed() && csvPath.empty() && xlsxPath.empty()) {
        std::fprintf(stderr, "用法错误：export 需要 --csv 路径 或 --xlsx 路径\n用 --help 查看用法。\n");
        return kExitUsage;
    }

    if (historyExportApp->parsed() && historyExport.csvPath.empty() && historyExport.xlsxPath.empty()) {
        std::fprintf(stderr, "用法错误：history export 需要 --csv 路径 或 --xlsx 路径\n用 --help 查看用法。\n");
        return kExitUsage;
    }

    // Region names are turned into codes before the data folder is touched, so a bad region ends
    // the run with the usage status and nothing written.
    if (crawlApp->parsed() && !regionCodes(crawl.regions)) return kExitUsage;
    // The rules chosen in the window, unless --rules says otherwise.
    CleaningChoice cleaningRules;
    if (cleanApp->parsed()) cleaningRules = readCleaningChoice(crawlSettingsFilePath());
    if (cleanApp->parsed() && !rules.empty()) {
        std::string unknown;
        // The list is applied to the choice read from the settings file; on an unknown name,
        // unknown receives it for the message.
        if (!cleaningRules.setFromList(rules, &unknown)) {
            std::fprintf(stderr, "用法错误：没有名为 %s 的清洗规则（可用：%s）\n", unknown.c_str(),
                         CleaningChoice::allKeys().c_str());
            return kExitUsage;
        }
    }

    // Signals are caught only after every usage check, so before this point Ctrl+C still has its
    // default action.
    catchStopSignals();
    if (dataDirectory.empty()) {
        dataDirectory = defaultDataDirectory();
    } else {
        ensureDirectory(dataDirectory);
    }
    // Runs for every subcommand, before any job opens files in the folder.
    removeLeftoverTemporaryFiles(dataDirectory);

    // Drawn only when standard error is a terminal, so redirected output gets no control
    // sequences.
    ProgressBar bar(stderr, ProgressBar::isTerminal(stderr));
    ConsoleHost host(stopSignalled, dataDirectory, programDirectory(), stdout, &bar);
    host.setForce(force);
    host.setPauseLimitMs(pauseLimitMs);
    // The choices of 采集设置, as the window keeps them; options given here override them.
    host.setCrawlSettings(readCrawlSettings(crawlSettingsFilePath()));
    CliContext context{host, dataDirectory, searchHost, force};

    // kExitUsage remains only if none of the branches below ran.
    int status = kExitUsage;
    if (crawlApp->parsed()) status = runCrawl(context, crawl);
    if (detailsApp->parsed()) status = runDetails(context, file);
    if (cleanApp->parsed()) status = runClean(context, file, output, cleaningRules);
    if (dedupeApp->parsed()) status = runDedupe(context, file);
    if (exportApp->parsed()) status = runExport(context, file, csvPath, xlsxPath);
    if (statsApp->parsed()) status = runStats(context, file, statsCsv);
    // history list has no variables of its own, so it is found through its parent's
    // got_subcommand.
    if (historyApp->got_subcommand("list")) status = runHistoryList(context);
    if (historyExportApp->parsed()) status = runHistoryExport(context, historyExport);
    if (importApp->parsed()) status = runImport(context, importPaths, output, importAppend);
    // Wipes the bar's line before exit so the shell prompt starts on a clean line; clear does
    // nothing if the bar was never drawn.
    bar.clear();
    return status;
}
