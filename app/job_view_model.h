#pragma once
// JobViewModel: the rows the table view shows, over JobTableModel. It shows every row in the
// table's own order, or only the rows a search text matches, and may sort them by one column.
// The store is never reordered: the model keeps an index of table row numbers (4 bytes a shown
// row) and, while sorted, each table row's place in the column's order (4 bytes a row). Saving,
// export and every job read the table itself, in its own order.
//
// Search: a row is shown when one of its cells contains the text (ASCII letters in either case),
// compared as GBK characters, so a match never starts inside a two-byte character. The rows are
// looked at a slice of a few milliseconds at a turn of the event loop (a row of huge cells a
// piece at a time); the rows shown change when the search is done.
//
// Sort: a column whose non-empty cells all are numbers sorts by their value, any other column in
// Chinese collation order (pinyin, character by character, as QCollator with the zh locale ranks
// each character; letters in either case alike); empty cells come last in both directions; rows
// that compare equal keep the table's order. The distinct texts of the column are gathered on the
// window's thread in slices of a few milliseconds, ranked (and the rows ordered) on a helper
// thread, and the new order is swapped in when it is back; the window answers meanwhile. A
// descending sort of a sorted column, and back to the table's order, take effect at once.
//
// While the table changes under a search or sort: appended rows that match are shown at the end
// (and a sort is redone shortly after), removed rows vanish, and after a reset of the table the
// search and the sort are applied anew. Changed cells are shown where their rows stand.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractTableModel>
#include <QString>
#include <QTimer>

#include "data/row_search.h"

class JobTable;
class JobTableModel;

class JobViewModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit JobViewModel(JobTableModel& source, QObject* parent = nullptr);
    ~JobViewModel() override;  // waits for a ranking still running

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // Horizontal: the column titles. Vertical: the table row number (1-based) of each shown row.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // What a row number shows besides the number (a mark, a tooltip): asked with the table row
    // and the role; an invalid QVariant for nothing. rowNumbersChanged repaints them all.
    using RowNumberExtra = std::function<QVariant(int tableRow, int role)>;
    void setRowNumberExtra(RowNumberExtra extra) { rowNumberExtra_ = std::move(extra); }
    void rowNumbersChanged();

    // The table row shown in view row viewRow.
    int tableRow(int viewRow) const;
    const JobTable& table() const;
    const JobTableModel& source() const { return source_; }

    // Shows only the rows holding text; "" shows every row.
    void setSearchText(const QString& text);
    const QString& searchText() const { return searchText_; }
    // A search was asked for and its rows are not shown yet.
    bool searchPending() const;

    // Sorts by column (-1: the table's own order).
    void setSort(int column, Qt::SortOrder order);
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }
    // A sort was asked for and its order is not shown yet.
    bool sortPending() const { return sortPending_; }

    // "显示 n / 共 N 行" while a search is on, a note while the view is sorted; "" otherwise.
    QString statusText() const;
    // Bytes held by the index (shown rows and sort places).
    std::size_t indexBytes() const;

signals:
    void statusChanged(const QString& status);
    // The order asked for by setSort is shown.
    void sortShown();

private slots:
    // On the window's thread: takes the ranking the worker left in ranked_ and shows it.
    void takeRanking();

private:
    RowNumberExtra rowNumberExtra_;
    struct Ranking;

    void onRowsAboutToBeInserted(int first, int last);
    void onRowsInserted(int first, int last);
    void onRowsAboutToBeRemoved(int first, int last);
    void onRowsRemoved(int first, int last);
    void onAboutToBeReset();
    void onReset();
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles);

    bool searching() const { return !needle_.empty() || impossible_; }
    bool rowMatches(int row) const;
    // Whether a match of the search text starts in the row's bytes [fromOffset, toOffset).
    bool matchesFrom(int row, std::size_t fromOffset, std::size_t toOffset) const;
    // Looks for the matching rows a slice at a turn (narrowing: among those shown), then shows them.
    void startSearch(bool narrowing);
    void stopSearch();
    void searchSlice();
    // Shows rows (table order) in the view's order; empty and no search or sort: every row.
    void show(std::vector<std::uint32_t> rows, bool all);
    void orderByRank(std::vector<std::uint32_t>& rows) const;
    // The shown rows in table order.
    std::vector<std::uint32_t> shownInTableOrder() const;
    void startRanking();
    void stopRanking();
    void gatherSlice();
    void rankingDone(std::uint64_t generation, std::shared_ptr<Ranking> ranking);
    void announceStatus();

    JobTableModel& source_;

    bool identity_ = true;         // every row, in table order; shown_ unused
    bool tableResetting_ = false;  // between the table's announcement of a reset and its end
    std::vector<std::uint32_t> shown_;

    QString searchText_;
    std::string needle_;       // GBK
    RowSearch search_{std::string_view()};
    bool impossible_ = false;  // the text holds characters GBK lacks: nothing matches

    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool sortPending_ = false;
    int rankedColumn_ = -1;            // the column rank_ belongs to
    std::vector<std::uint32_t> rank_;  // per table row; emptyRank_ for an empty cell
    std::uint32_t emptyRank_ = 0;      // ranks below are the non-empty cells'

    // Ranking in progress: gathered in slices, ranked on worker_.
    std::shared_ptr<Ranking> ranking_;
    std::uint64_t generation_ = 0;  // grows with every change of the table's rows or of the request
    QTimer sliceTimer_;
    QTimer resortTimer_;
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    // The worker's finished ranking, waiting for the window's thread to take it (takeRanking).
    // The worker leaves it here under the mutex and only then asks for the call: what crosses
    // the threads is handed over in plain sight, not inside Qt's event queue, whose locks a
    // thread checker cannot see.
    std::mutex rankedMutex_;
    std::shared_ptr<Ranking> ranked_;
    std::uint64_t rankedGeneration_ = 0;
    QString lastStatus_;

    // A search in progress: where it stands and what it found so far.
    struct SearchRun {
        bool narrowing = false;
        std::vector<std::uint32_t> among;  // narrowing: the rows to look at, in the view's order
        std::size_t next = 0;              // index into among, or the table row
        std::size_t offset = 0;            // in that row's bytes
        std::vector<std::uint32_t> found;
    };
    std::unique_ptr<SearchRun> searchRun_;
    QTimer searchTimer_;
};
