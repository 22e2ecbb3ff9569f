#pragma once
// CrawlHistory: the window's side of the crawl history. It keeps the HistoryRecorder that the
// window's crawl events feed, writes the recorder's lines to the log, remembers which postings
// were new in this run (the table view marks their row numbers) and answers the row numbers'
// tooltips with when a posting was first and last seen.
//
// Everything here runs on the window's thread; the recorder's own thread only wakes it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>
#include <QVariant>

#include "data/job_table.h"
#include "history/history_recorder.h"
#include "host/message_pump.h"

class CrawlHistory : public QObject {
    Q_OBJECT

public:
    // log: writes one line to the activity log.
    explicit CrawlHistory(std::function<void(const Text&)> log, QObject* parent = nullptr);
    ~CrawlHistory() override;  // writes what is queued first

    // Where the history is. A change takes effect at the next crawl; what is queued for the old
    // place is still written there.
    void setLocation(const HistoryLocation& where);
    const HistoryLocation& location() const { return where_; }

    // The crawl events, as the Host hears them.
    void crawlBegun(const Text& keyword, const std::string& regionCode);
    void rowsCollected(const JobTable& table, int firstRow, int count, MessagePump* pump);
    void rowCompleted(const JobTable& table, int row);
    void crawlEnded(int pages);

    // Marks these postings as new (rows loaded with 只载入新职位).
    void markNew(const std::vector<std::string>& pageUrls);
    bool isNew(std::string_view pageUrl) const;
    // What the row number of the table's row shows besides its number: a mark when the posting
    // is new (decoration), when it was first and last seen (tooltip).
    QVariant rowHeaderData(const JobTable& table, int row, int role);

    // Waits until the recorder has written everything queued (tests).
    void waitUntilWritten();

signals:
    // The marks or the known times changed: the row numbers are to be painted again.
    void marksChanged();

private:
    HistoryRecorder& recorder();
    void takeEvents();

    std::function<void(const Text&)> log_;
    HistoryLocation where_;
    std::unique_ptr<HistoryRecorder> recorder_;
    std::vector<std::unique_ptr<HistoryRecorder>> retired_;  // still writing for an old place
    std::unordered_set<std::uint64_t> fresh_;
    struct Seen {
        std::string first;
        std::string last;
        bool asked = false;
    };
    std::unordered_map<std::uint64_t, Seen> seen_;
    std::uint64_t tooltipKey_ = 0;  // the posting whose tooltip waits for its answer
};
