#pragma once
// HistoryWindow (历史库…): the crawls in the history, newest first (time, keyword, region, rows,
// new), and what to do with the chosen crawl's postings, or those of every crawl of its keyword:
// load them into the table, load only the new ones, or export them as CSV. The window does the
// loading and the export (it asks about unsaved changes first); this dialog only says which.
//
// The crawls are read on a thread of their own; the dialog shows 正在读取… meanwhile.

#include <vector>

#include <QDialog>

#include "history/history_store.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTreeWidget;

class HistoryWindow : public QDialog {
    Q_OBJECT

public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    // Reads the crawls of the history there again.
    void showHistory(const HistoryLocation& where);
    // The query of the chosen crawl (or its keyword) as the buttons ask it; false when no crawl
    // is chosen.
    bool chosenQuery(bool onlyNew, PostingQuery& query) const;
    int crawlCount() const;

signals:
    void loadRequested(const PostingQuery& query);
    void exportRequested(const PostingQuery& query);

private:
    void crawlsRead(const HistoryStatus& status, const std::vector<CrawlRecord>& crawls);
    void updateButtons();

    QTreeWidget* list_ = nullptr;
    QComboBox* scope_ = nullptr;
    QLabel* state_ = nullptr;
    QPushButton* loadButton_ = nullptr;
    QPushButton* loadNewButton_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    std::vector<CrawlRecord> crawls_;
    int reading_ = 0;  // which reading the shown crawls come from
};
