#pragma once
// Host: what the jobs (crawls, cleaning, saving, loading, export) need from the window they run
// in. The window implements it; tests and benchmarks implement it without a window.
//
// Every text handed to the host is GBK. Passing a string literal (UTF-8 source text) where the
// host expects GBK does not compile: write Chinese constants as GbkLiteral (text/gbk_literal.h).

#include <optional>
#include <string>

#include "host/crawl_settings.h"
#include "host/message_pump.h"
#include "text/text.h"

class Host : public MessagePump {
public:
    // Appends line + "\r\n" to the activity log.
    void appendLog(const Text& line) { writeLog(line); }
    void appendLog(const char*) = delete;

    // The current text of the keyword box.
    virtual Text keyword() const = 0;

    // Modal input box with an empty field: true and the typed text on confirm, false on cancel.
    bool inputBox(const Text& prompt, Text& typed) { return askText(prompt, typed); }
    bool inputBox(const char*, Text&) = delete;

    // Modal message box, OK only.
    void messageBox(const Text& message) { showMessage(message); }
    void messageBox(const char*) = delete;

    // Modal question with Yes and No, No the default: true on Yes.
    bool askYesNo(const Text& question) { return askQuestion(question); }
    bool askYesNo(const char*) = delete;

    // A save dialog: title, one filter ("CSV文件 (*.csv)") and the extension added to a name
    // typed without one (".csv"), all GBK. The chosen path (UTF-8), or nothing when cancelled.
    // The dialog asks before a chosen file is replaced, and proposes the path chosen last.
    virtual std::optional<std::string> chooseSaveFile(const Text& title, const Text& filter,
                                                      const Text& defaultExtension) = 0;

    // Directory of the program file, without a trailing slash (UTF-8).
    virtual std::string runDirectory() const = 0;
    // The data directory the window chose at start-up (UTF-8, no trailing slash).
    virtual std::string dataDirectory() const = 0;

    // The crawl choices in force for this job (the first-run defaults unless the front end has
    // others).
    virtual CrawlSettings crawlSettings() const { return CrawlSettings(); }

    // What a crawl collects, told as it goes, so a front end can keep a history of crawls.
    // crawlBegun opens one crawl (a keyword in one region, or an import: keyword and region
    // empty); rowsCollected tells of rows appended to the table by it (one call per result page or
    // imported file, rows firstRow .. firstRow + count - 1); rowCompleted tells that the detail
    // crawl filled a row's detail cells; crawlEnded closes the crawl after its last page, also
    // when it was stopped. By default nothing is kept.
    virtual void crawlBegun(const Text& keyword, const std::string& regionCode)
    {
        (void)keyword;
        (void)regionCode;
    }
    virtual void rowsCollected(int firstRow, int count)
    {
        (void)firstRow;
        (void)count;
    }
    virtual void rowCompleted(int row) { (void)row; }
    virtual void crawlEnded(int pages) { (void)pages; }

    // How far a long job is: done of total steps. The window may show it; tests may ignore it.
    virtual void reportProgress(int done, int total)
    {
        (void)done;
        (void)total;
    }

    // A line telling how a long job is going ("详情 12/300，剩余约2分10秒"), for a status line; an
    // empty text when the job is over. Tests may ignore it.
    virtual void reportStatus(const Text& status) { (void)status; }

protected:
    virtual void writeLog(const Text& line) = 0;
    virtual bool askText(const Text& prompt, Text& typed) = 0;
    virtual void showMessage(const Text& message) = 0;
    virtual bool askQuestion(const Text& question) = 0;
};
