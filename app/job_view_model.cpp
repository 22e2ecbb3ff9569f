#include "app/job_view_model.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <deque>
#include <numeric>
#include <string_view>
#include <unordered_map>

#include <QCollator>
#include <QCollatorSortKey>
#include <QElapsedTimer>
#include <QLocale>
#include <QThread>

#include "app/gbk_qstring.h"
#include "app/job_table_model.h"
#include "data/job_table.h"

namespace {

// Rows appended under a sort have no place in its order yet: they come after every other row.
constexpr std::uint32_t kUnranked = UINT32_MAX;
// A cell of the column being gathered that is empty.
constexpr std::uint32_t kEmptyGroup = UINT32_MAX;
// How long one slice of gathering may keep the window.
constexpr int kSliceMs = 12;
constexpr std::size_t kGatherBytesBetweenClockReads = 256 * 1024;
// A sort redone after rows were appended waits for this pause in the appending.
constexpr int kResortDelayMs = 700;
// A search looks at the rows for this long at a turn of the event loop, a row of huge cells a
// piece of this many bytes at a time; the clock is read after every piece or kSearchRowsPerClock
// rows.
constexpr int kSearchSliceMs = 10;
constexpr std::size_t kSearchPieceBytes = 256 * 1024;
constexpr int kSearchRowsPerClock = 256;

// The cell's bytes as one number, when they are one (digits, sign, point, exponent).
bool parseNumber(const std::string& cell, double& value)
{
    for (char c : cell) {
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    }
    const char* begin = cell.data();
    if (*begin == '+') ++begin;
    const auto [end, error] = std::from_chars(begin, cell.data() + cell.size(), value);
    return error == std::errc() && end == cell.data() + cell.size();
}

// Every character's place in Chinese collation order (pinyin): the ASCII bytes and every
// two-byte GBK code, ranked once by QCollator (some 24,000 characters). Characters the collator
// holds equal (a and A) share a place. A text's sort key is the sequence of its characters'
// places, two bytes each, compared as bytes: far cheaper than a collation key a text, and the
// same order for texts of single characters as Chinese names are.
class CharacterOrder {
public:
    static const CharacterOrder& instance()
    {
        static const CharacterOrder order;  // thread-safe, made on first use
        return order;
    }

    void appendKey(std::string_view gbk, std::string& key) const
    {
        key.reserve(key.size() + 2 * gbk.size());
        for (std::size_t i = 0; i < gbk.size(); ++i) {
            const auto lead = static_cast<unsigned char>(gbk[i]);
            std::uint16_t place;
            if (lead < 0x80) {
                place = place_[lead];
            } else if (i + 1 < gbk.size() && lead >= 0x81 && lead <= 0xFE &&
                       static_cast<unsigned char>(gbk[i + 1]) >= 0x40 &&
                       static_cast<unsigned char>(gbk[i + 1]) <= 0xFE) {
                place = place_[kAscii + (lead - 0x81) * kTrails + (static_cast<unsigned char>(gbk[i + 1]) - 0x40)];
                ++i;
            } else {
                place = place_.back();  // a byte that is no character
                if (i + 1 < gbk.size()) ++i;
            }
            key += static_cast<char>(place >> 8);
            key += static_cast<char>(place & 0xFF);
        }
    }

private:
    static constexpr int kAscii = 0x80;
    static constexpr int kLeads = 0xFE - 0x81 + 1;
    static constexpr int kTrails = 0xFE - 0x40 + 1;

    CharacterOrder()
    {
        std::vector<QString> characters;
        characters.reserve(kAscii + kLeads * kTrails + 1);
        for (int c = 0; c < kAscii; ++c) characters.push_back(QString(QChar(c)));
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                characters.push_back(gbkToQString(std::string_view(pair, 2)));
            }
        }
        characters.push_back(QString(QChar(QChar::ReplacementCharacter)));

        QCollator collator{QLocale(QLocale::Chinese, QLocale::China)};
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(characters.size());
        for (const QString& c : characters) keys.push_back(collator.sortKey(c));
        std::vector<std::uint32_t> order(characters.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return keys[a].compare(keys[b]) < 0; });
        place_.assign(characters.size(), 0);
        for (std::size_t i = 1; i < order.size(); ++i) {
            const bool after = keys[order[i - 1]].compare(keys[order[i]]) < 0;
            place_[order[i]] = static_cast<std::uint16_t>(place_[order[i - 1]] + (after ? 1 : 0));
        }
    }

    std::vector<std::uint16_t> place_;  // ASCII, the two-byte codes, then one for a stray byte
};

// Orders rows by their ranks with a counting sort: stable, so rows of equal rank keep their order
// (the table's, as rows come in). Empty cells (emptyRank) come last either way, and rows without
// a rank (kUnranked) after them.
void orderRowsByRank(std::vector<std::uint32_t>& rows, const std::vector<std::uint32_t>& rank, std::uint32_t emptyRank,
                     bool descending)
{
    const std::size_t slotCount = static_cast<std::size_t>(emptyRank) + 2;  // ranks, empty, unranked
    auto slotOf = [&](std::uint32_t row) -> std::size_t {
        const std::uint32_t r = row < rank.size() ? rank[row] : kUnranked;
        if (r == kUnranked) return slotCount - 1;
        if (r >= emptyRank) return emptyRank;
        return descending ? emptyRank - 1 - r : r;
    };
    std::vector<std::uint32_t> start(slotCount + 1, 0);
    for (std::uint32_t row : rows) ++start[slotOf(row) + 1];
    for (std::size_t s = 1; s <= slotCount; ++s) start[s] += start[s - 1];
    std::vector<std::uint32_t> ordered(rows.size());
    for (std::uint32_t row : rows) ordered[start[slotOf(row)]++] = row;
    rows.swap(ordered);
}

QString sortNote(const QString& title, Qt::SortOrder order)
{
    return QStringLiteral("已按“%1”%2排列（仅视图）")
        .arg(title, order == Qt::AscendingOrder ? QStringLiteral("升序") : QStringLiteral("降序"));
}

}  // namespace

// One ranking of a column: the distinct texts gathered on the window's thread, their ranks made on
// the helper thread.
struct JobViewModel::Ranking {
    int column = 0;
    int rows = 0;  // table rows gathered
    int next = 0;
    std::vector<std::uint32_t> groups;                          // per table row: the index of its text, or kEmptyGroup
    std::deque<std::string> texts;                              // distinct non-empty texts (GBK)
    std::unordered_map<std::string_view, std::uint32_t> index;  // views into texts
    std::vector<std::uint32_t> rankOfText;                      // made by the helper
    std::uint32_t emptyRank = 0;
    // Without a search, the helper also orders every row (then groups holds each row's rank).
    bool allRows = false;
    Qt::SortOrder order = Qt::AscendingOrder;
    std::vector<std::uint32_t> shown;
};

JobViewModel::JobViewModel(JobTableModel& source, QObject* parent) : QAbstractTableModel(parent), source_(source)
{
    searchTimer_.setSingleShot(true);
    searchTimer_.setInterval(0);
    connect(&searchTimer_, &QTimer::timeout, this, &JobViewModel::searchSlice);
    sliceTimer_.setSingleShot(true);
    sliceTimer_.setInterval(0);
    connect(&sliceTimer_, &QTimer::timeout, this, &JobViewModel::gatherSlice);
    resortTimer_.setSingleShot(true);
    resortTimer_.setInterval(kResortDelayMs);
    connect(&resortTimer_, &QTimer::timeout, this, [this] {
        if (sortColumn_ < 0 || tableResetting_) return;
        if (ranking_) {
            resortTimer_.start();  // the running ranking first; the new rows after
        } else {
            startRanking();
        }
    });

    connect(&source_, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { onRowsAboutToBeInserted(first, last); });
    connect(&source_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { onRowsInserted(first, last); });
    connect(&source_, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { onRowsAboutToBeRemoved(first, last); });
    connect(&source_, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex&, int first, int last) { onRowsRemoved(first, last); });
    connect(&source_, &QAbstractItemModel::modelAboutToBeReset, this, &JobViewModel::onAboutToBeReset);
    connect(&source_, &QAbstractItemModel::modelReset, this, &JobViewModel::onReset);
    connect(&source_, &QAbstractItemModel::dataChanged, this, &JobViewModel::onDataChanged);
}

JobViewModel::~JobViewModel()
{
    stopRanking();
}

const JobTable& JobViewModel::table() const
{
    return source_.table();
}

int JobViewModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid()) return 0;
    return identity_ ? source_.rowCount() : static_cast<int>(shown_.size());
}

int JobViewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : source_.columnCount();
}

int JobViewModel::tableRow(int viewRow) const
{
    if (identity_) return viewRow;
    return viewRow >= 0 && viewRow < static_cast<int>(shown_.size()) ? static_cast<int>(shown_[viewRow]) : -1;
}

QVariant JobViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid()) return {};
    // During a reset of the table the row may be gone: the source then answers nothing.
    return source_.data(source_.index(tableRow(index.row()), index.column()), role);
}

QVariant JobViewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) return source_.headerData(section, orientation, role);
    if (section < 0 || section >= rowCount()) return {};
    if (rowNumberExtra_ && (role == Qt::DecorationRole || role == Qt::ToolTipRole))
        return rowNumberExtra_(tableRow(section), role);
    switch (role) {
    case Qt::DisplayRole:
        return tableRow(section) + 1;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    default:
        return {};
    }
}

void JobViewModel::rowNumbersChanged()
{
    if (rowCount() > 0) emit headerDataChanged(Qt::Vertical, 0, rowCount() - 1);
}

// ---- The table changing underneath ----

void JobViewModel::onRowsAboutToBeInserted(int first, int last)
{
    if (identity_) beginInsertRows(QModelIndex(), first, last);
}

void JobViewModel::onRowsInserted(int first, int last)
{
    if (identity_) {
        endInsertRows();
    } else {
        if (rankedColumn_ >= 0) rank_.resize(static_cast<std::size_t>(source_.rowCount()), kUnranked);
        std::vector<std::uint32_t> added;
        for (int r = first; r <= last; ++r) {
            // A search still running looks at these rows itself (or, narrowing, is told of them).
            if (searchRun_) {
                if (searchRun_->narrowing && rowMatches(r)) searchRun_->found.push_back(static_cast<std::uint32_t>(r));
                continue;
            }
            if (!searching() || rowMatches(r)) added.push_back(static_cast<std::uint32_t>(r));
        }
        if (!added.empty()) {
            const int at = static_cast<int>(shown_.size());
            beginInsertRows(QModelIndex(), at, at + static_cast<int>(added.size()) - 1);
            shown_.insert(shown_.end(), added.begin(), added.end());
            endInsertRows();
        }
    }
    // The new rows stand at the end; put them in their places once the appending pauses.
    if (sortColumn_ >= 0) resortTimer_.start();
    announceStatus();
}

void JobViewModel::onRowsAboutToBeRemoved(int first, int last)
{
    ++generation_;
    if (identity_) {
        beginRemoveRows(QModelIndex(), first, last);
    } else {
        beginResetModel();
    }
}

void JobViewModel::onRowsRemoved(int first, int last)
{
    const bool rankingStopped = ranking_ != nullptr;
    stopRanking();
    if (identity_) {
        endRemoveRows();
    } else {
        const std::uint32_t lo = static_cast<std::uint32_t>(first);
        const std::uint32_t hi = static_cast<std::uint32_t>(last);
        const std::uint32_t count = hi - lo + 1;
        std::size_t kept = 0;
        for (std::uint32_t row : shown_) {
            if (row >= lo && row <= hi) continue;
            shown_[kept++] = row > hi ? row - count : row;
        }
        shown_.resize(kept);
        if (lo < rank_.size())
            rank_.erase(rank_.begin() + lo, rank_.begin() + std::min<std::size_t>(hi + 1, rank_.size()));
        endResetModel();
    }
    if (rankingStopped) startRanking();
    // The rows a running search has looked at moved: it starts again.
    if (searchRun_) startSearch(false);
    announceStatus();
}

void JobViewModel::onAboutToBeReset()
{
    ++generation_;
    stopRanking();
    stopSearch();
    tableResetting_ = true;
    beginResetModel();
}

void JobViewModel::onReset()
{
    // Anything may have changed: show every row, then search and sort anew.
    tableResetting_ = false;
    identity_ = true;
    std::vector<std::uint32_t>().swap(shown_);
    std::vector<std::uint32_t>().swap(rank_);
    rankedColumn_ = -1;
    endResetModel();
    if (searching()) startSearch(false);
    if (sortColumn_ >= 0) startRanking();
    announceStatus();
}

void JobViewModel::onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QVector<int>& roles)
{
    if (identity_) {
        emit dataChanged(index(topLeft.row(), topLeft.column()), index(bottomRight.row(), bottomRight.column()), roles);
    } else if (!shown_.empty()) {
        // The changed rows may stand anywhere; the view repaints only what it shows.
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), roles);
    }
}

// ---- Search ----

void JobViewModel::setSearchText(const QString& text)
{
    if (text == searchText_) return;
    // A text that goes on from the one searched matches only rows that one matched.
    const bool narrowing = !identity_ && !searchText_.isEmpty() && !impossible_ && text.startsWith(searchText_);
    searchText_ = text;
    const Text gbk = qstringToGbk(text);
    // A character GBK lacks comes back as "?": no cell can hold it.
    impossible_ = !text.isEmpty() && gbkToQString(gbk) != text;
    needle_ = impossible_ ? std::string() : std::string(gbk);
    search_ = RowSearch(needle_);
    if (tableResetting_) return;  // the reset's end searches anew
    if (searching()) {
        // Typing on: the rows to show are among those shown, whose order stands.
        startSearch(narrowing && !searchRun_);
    } else {
        stopSearch();
        show({}, true);
    }
}

void JobViewModel::startSearch(bool narrowing)
{
    stopSearch();
    searchRun_ = std::make_unique<SearchRun>();
    searchRun_->narrowing = narrowing;
    if (narrowing) searchRun_->among = shown_;
    // A search that is done in one slice shows at once; a longer one goes on at the next turns of
    // the event loop while the rows shown stay as they are.
    searchSlice();
    if (searchRun_) announceStatus();
}

void JobViewModel::stopSearch()
{
    searchTimer_.stop();
    searchRun_.reset();
}

void JobViewModel::searchSlice()
{
    if (!searchRun_) return;
    SearchRun& run = *searchRun_;
    const JobTable& store = table();
    QElapsedTimer clock;
    clock.start();
    int rowsSinceClock = 0;
    for (;;) {
        // The table may grow while the search runs: every row up to its end is looked at.
        const std::size_t count = run.narrowing ? run.among.size() : static_cast<std::size_t>(source_.rowCount());
        if (run.next >= count) break;
        const int row = static_cast<int>(run.narrowing ? run.among[run.next] : run.next);
        const std::size_t size = store.rowView(row).size();
        const std::size_t end = std::min(size, run.offset + kSearchPieceBytes);
        const bool hit = matchesFrom(row, run.offset, end);
        if (hit || end >= size) {
            if (hit) run.found.push_back(static_cast<std::uint32_t>(row));
            ++run.next;
            run.offset = 0;
        } else {
            run.offset = end;
        }
        if (end >= kSearchPieceBytes || ++rowsSinceClock >= kSearchRowsPerClock) {
            rowsSinceClock = 0;
            if (clock.elapsed() >= kSearchSliceMs) {
                searchTimer_.start();
                return;
            }
        }
    }
    std::vector<std::uint32_t> found = std::move(run.found);
    searchRun_.reset();
    show(std::move(found), false);
}

bool JobViewModel::searchPending() const
{
    return searchRun_ != nullptr;
}

bool JobViewModel::rowMatches(int row) const
{
    return !impossible_ && search_.matches(table(), row);
}

bool JobViewModel::matchesFrom(int row, std::size_t fromOffset, std::size_t toOffset) const
{
    return !impossible_ && search_.matchesFrom(table(), row, fromOffset, toOffset);
}

// ---- Showing rows ----

void JobViewModel::show(std::vector<std::uint32_t> rows, bool all)
{
    const bool sorted = sortColumn_ >= 0 && rankedColumn_ == sortColumn_ && !sortPending_;
    beginResetModel();
    if (all && !sorted) {
        identity_ = true;
        std::vector<std::uint32_t>().swap(shown_);
    } else {
        if (all) {
            rows.resize(static_cast<std::size_t>(source_.rowCount()));
            std::iota(rows.begin(), rows.end(), 0u);
        }
        if (sorted) orderByRank(rows);
        rows.shrink_to_fit();
        shown_ = std::move(rows);
        identity_ = false;
    }
    endResetModel();
    announceStatus();
}

void JobViewModel::orderByRank(std::vector<std::uint32_t>& rows) const
{
    orderRowsByRank(rows, rank_, emptyRank_, sortOrder_ == Qt::DescendingOrder);
}

std::vector<std::uint32_t> JobViewModel::shownInTableOrder() const
{
    if (identity_) {
        std::vector<std::uint32_t> rows(static_cast<std::size_t>(source_.rowCount()));
        std::iota(rows.begin(), rows.end(), 0u);
        return rows;
    }
    std::vector<bool> marked(static_cast<std::size_t>(source_.rowCount()), false);
    for (std::uint32_t row : shown_) {
        if (row < marked.size()) marked[row] = true;
    }
    std::vector<std::uint32_t> rows;
    rows.reserve(shown_.size());
    for (std::size_t r = 0; r < marked.size(); ++r) {
        if (marked[r]) rows.push_back(static_cast<std::uint32_t>(r));
    }
    return rows;
}

// ---- Sort ----

void JobViewModel::setSort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount()) column = -1;
    resortTimer_.stop();
    const bool sameRanks = column >= 0 && column == rankedColumn_ && !sortPending_;
    sortColumn_ = column;
    sortOrder_ = order;
    if (tableResetting_) {
        // The reset's end sorts anew.
        sortPending_ = column >= 0;
        announceStatus();
        return;
    }
    if (column < 0) {
        stopRanking();
        sortPending_ = false;
        rankedColumn_ = -1;
        std::vector<std::uint32_t>().swap(rank_);
        if (searching()) {
            show(shownInTableOrder(), false);
        } else {
            show({}, true);
        }
        emit sortShown();
        return;
    }
    if (sameRanks) {
        // The same column the other way round: the ranks stand.
        show(shownInTableOrder(), false);
        emit sortShown();
        return;
    }
    startRanking();
    announceStatus();
}

void JobViewModel::stopRanking()
{
    sliceTimer_.stop();
    if (cancel_) cancel_->store(true);
    if (worker_.joinable()) worker_.join();
    cancel_.reset();
    ranking_.reset();
    // A ranking the worker finished meanwhile is of no use now.
    const std::lock_guard<std::mutex> lock(rankedMutex_);
    ranked_.reset();
}

void JobViewModel::startRanking()
{
    stopRanking();
    ++generation_;
    sortPending_ = true;
    ranking_ = std::make_shared<Ranking>();
    ranking_->column = sortColumn_;
    ranking_->rows = source_.rowCount();
    ranking_->groups.resize(static_cast<std::size_t>(ranking_->rows));
    sliceTimer_.start();
}

void JobViewModel::gatherSlice()
{
    if (!ranking_) return;
    Ranking& ranking = *ranking_;
    const JobTable& store = table();
    QElapsedTimer clock;
    clock.start();
    while (ranking.next < ranking.rows) {
        // The clock is read every few thousand rows, or sooner after huge cells.
        const int end = std::min(ranking.rows, ranking.next + 4096);
        std::size_t bytes = 0;
        int r = ranking.next;
        for (; r < end && bytes < kGatherBytesBetweenClockReads; ++r) {
            const std::string_view cell = store.cellView(r, ranking.column);
            bytes += cell.size();
            if (cell.empty()) {
                ranking.groups[r] = kEmptyGroup;
                continue;
            }
            auto found = ranking.index.find(cell);
            if (found == ranking.index.end()) {
                ranking.texts.emplace_back(cell);
                found =
                    ranking.index.emplace(ranking.texts.back(), static_cast<std::uint32_t>(ranking.texts.size() - 1))
                        .first;
            }
            ranking.groups[r] = found->second;
        }
        ranking.next = r;
        if (clock.elapsed() >= kSliceMs) break;
    }
    if (ranking.next < ranking.rows) {
        sliceTimer_.start();
        return;
    }

    // Rank the distinct texts on the helper thread; it touches nothing but the ranking.
    decltype(ranking.index)().swap(ranking.index);
    ranking.allRows = !searching();
    ranking.order = sortOrder_;
    auto job = ranking_;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    cancel_ = cancel;
    const std::uint64_t generation = generation_;
    worker_ = std::thread([this, job, cancel, generation] {
        const std::size_t count = job->texts.size();
        std::vector<std::uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        std::vector<std::uint32_t>& rank = job->rankOfText;
        rank.assign(count, 0);

        std::vector<double> numbers(count);
        bool numeric = true;
        for (std::size_t i = 0; i < count && numeric; ++i) numeric = parseNumber(job->texts[i], numbers[i]);
        if (numeric) {
            std::sort(order.begin(), order.end(),
                      [&](std::uint32_t a, std::uint32_t b) { return numbers[a] < numbers[b]; });
            for (std::size_t i = 1; i < count; ++i)
                rank[order[i]] = rank[order[i - 1]] + (numbers[order[i - 1]] < numbers[order[i]] ? 1 : 0);
        } else {
            std::vector<double>().swap(numbers);
            const CharacterOrder& characters = CharacterOrder::instance();
            std::vector<std::string> keys(count);
            for (std::size_t i = 0; i < count; ++i) {
                if (i % 4096 == 0 && cancel->load()) return;
                characters.appendKey(job->texts[i], keys[i]);
            }
            if (cancel->load()) return;
            std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
            for (std::size_t i = 1; i < count; ++i)
                rank[order[i]] = rank[order[i - 1]] + (keys[order[i - 1]] < keys[order[i]] ? 1 : 0);
        }
        job->emptyRank = count == 0 ? 0 : rank[order[count - 1]] + 1;
        if (cancel->load()) return;
        // The ranks of the texts become the ranks of the rows, in place.
        for (std::uint32_t& group : job->groups) group = group == kEmptyGroup ? job->emptyRank : rank[group];
        if (job->allRows) {
            job->shown.resize(static_cast<std::size_t>(job->rows));
            std::iota(job->shown.begin(), job->shown.end(), 0u);
            orderRowsByRank(job->shown, job->groups, job->emptyRank, job->order == Qt::DescendingOrder);
        }
        if (cancel->load()) return;
        {
            const std::lock_guard<std::mutex> lock(rankedMutex_);
            ranked_ = job;
            rankedGeneration_ = generation;
        }
        // Called by name: the call carries nothing of the worker's (see ranked_).
        QMetaObject::invokeMethod(this, "takeRanking", Qt::QueuedConnection);
    });
}

void JobViewModel::takeRanking()
{
    std::shared_ptr<Ranking> ranking;
    std::uint64_t generation = 0;
    {
        const std::lock_guard<std::mutex> lock(rankedMutex_);
        ranking.swap(ranked_);
        generation = rankedGeneration_;
    }
    if (ranking) rankingDone(generation, std::move(ranking));
}

void JobViewModel::rankingDone(std::uint64_t generation, std::shared_ptr<Ranking> ranking)
{
    if (generation != generation_ || ranking != ranking_) return;  // asked for again since
    if (worker_.joinable()) worker_.join();
    cancel_.reset();
    ranking_.reset();

    std::vector<std::uint32_t>& rank = ranking->groups;  // each row's rank by now
    const bool unchanged = source_.rowCount() == ranking->rows;
    rank.resize(static_cast<std::size_t>(source_.rowCount()), kUnranked);  // rows appended meanwhile
    rank_.swap(rank);
    emptyRank_ = ranking->emptyRank;
    rankedColumn_ = ranking->column;
    sortPending_ = false;

    if (ranking->allRows && unchanged && !searching() && ranking->order == sortOrder_) {
        // The helper ordered every row already.
        beginResetModel();
        shown_.swap(ranking->shown);
        identity_ = false;
        endResetModel();
        announceStatus();
    } else {
        show(shownInTableOrder(), !searching());
    }
    ranking.reset();
    emit sortShown();
}

// ---- Status ----

QString JobViewModel::statusText() const
{
    QStringList parts;
    if (searchRun_) {
        parts << QStringLiteral("正在搜索…");
    } else if (searching()) {
        parts << QStringLiteral("显示 %1 / 共 %2 行").arg(rowCount()).arg(source_.rowCount());
    }
    if (sortColumn_ >= 0) {
        const QString title = source_.headerData(sortColumn_, Qt::Horizontal).toString();
        parts << (sortPending_ ? QStringLiteral("正在按“%1”排序…").arg(title) : sortNote(title, sortOrder_));
    }
    return parts.join(QStringLiteral("；"));
}

std::size_t JobViewModel::indexBytes() const
{
    return shown_.capacity() * sizeof(std::uint32_t) + rank_.capacity() * sizeof(std::uint32_t);
}

void JobViewModel::announceStatus()
{
    const QString status = statusText();
    if (status == lastStatus_) return;
    lastStatus_ = status;
    emit statusChanged(status);
}
