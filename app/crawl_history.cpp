/*
 * Wraps a HistoryRecorder for the window: crawl events are forwarded to it. Whatever it reports
 * back (log lines, new postings, looked-up times) is collected by takeEvents, which the recorder's
 * callback queues onto this object's thread. The recorder is made on first use for the current
 * location. A change of location retires it to retired_, where it keeps writing while a new one
 * serves the new place. fresh_ holds the keys of new postings, and seen_ caches the first and last
 * seen times that rowHeaderData answers tooltips from, asking the recorder once per posting.
 */
#include "app/crawl_history.h"

#include <QCursor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include "app/gbk_qstring.h"

namespace {

// Known first/last-seen times kept for tooltips at most; older ones are asked again.
constexpr std::size_t kSeenKept = 100000;

// A small green dot before the row number of a new posting.
const QIcon& newMark()
{
    static const QIcon icon = [] {
        QPixmap dot(10, 10);
        dot.fill(Qt::transparent);
        QPainter p(&dot);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2e, 0xa0, 0x43));
        p.drawEllipse(QRectF(1, 1, 8, 8));
        return QIcon(dot);
    }();
    return icon;
}

QString seenText(const std::string& first, const std::string& last)
{
    return QStringLiteral("首次见到：%1\n最近见到：%2")
        .arg(QString::fromStdString(historyTimeToLocal(first)), QString::fromStdString(historyTimeToLocal(last)));
}

}  // namespace

CrawlHistory::CrawlHistory(std::function<void(const Text&)> log, QObject* parent)
    : QObject(parent), log_(std::move(log))
{
}

CrawlHistory::~CrawlHistory()
{
    // The recorders finish their writes before this object (which they wake) goes.
    recorder_.reset();
    retired_.clear();
}

void CrawlHistory::setLocation(const HistoryLocation& where)
{
    // With the same SQLite path and server, nothing changes, and the recorder and its cached times
    // are kept.
    if (where.sqlitePath == where_.sqlitePath && where.server == where_.server) return;
    where_ = where;
    if (recorder_) retired_.push_back(std::move(recorder_));
    // Cached times came from the old place, so they are dropped; the new-posting marks in fresh_
    // stay.
    seen_.clear();
}

HistoryRecorder& CrawlHistory::recorder()
{
    if (!recorder_) {
        HistoryRecorder::Options options;
        options.where = where_;
        recorder_ = std::make_unique<HistoryRecorder>(
            options, [this] { QMetaObject::invokeMethod(this, &CrawlHistory::takeEvents, Qt::QueuedConnection); });
    }
    return *recorder_;
}

void CrawlHistory::crawlBegun(const Text& keyword, const std::string& regionCode)
{
    recorder().crawlBegun(keyword, regionCode);
}

void CrawlHistory::rowsCollected(const JobTable& table, int firstRow, int count, MessagePump* pump)
{
    recorder().rowsCollected(table, firstRow, count, pump);
}

void CrawlHistory::rowCompleted(const JobTable& table, int row)
{
    recorder().rowCompleted(table, row);
    const std::string_view url = table.cellView(row, JobColumn::pageUrl);
    // The posting's cached times are forgotten, so its next tooltip asks the recorder again.
    seen_.erase(postingKey(url));
}

void CrawlHistory::crawlEnded(int pages)
{
    recorder().crawlEnded(pages);
}

void CrawlHistory::markNew(const std::vector<std::string>& pageUrls)
{
    for (const std::string& url : pageUrls) fresh_.insert(postingKey(url));
    emit marksChanged();
}

bool CrawlHistory::isNew(std::string_view pageUrl) const
{
    return !pageUrl.empty() && fresh_.count(postingKey(pageUrl)) > 0;
}

QVariant CrawlHistory::rowHeaderData(const JobTable& table, int row, int role)
{
    if (role != Qt::DecorationRole && role != Qt::ToolTipRole) return {};
    const std::string_view url = table.cellView(row, JobColumn::pageUrl);
    if (url.empty()) return {};
    const std::uint64_t key = postingKey(url);
    if (role == Qt::DecorationRole) return fresh_.count(key) ? QVariant(newMark()) : QVariant();

    // operator[] makes an entry on first hover; an entry with an empty first time and asked false
    // has not been asked yet.
    Seen& seen = seen_[key];
    if (!seen.first.empty()) return seenText(seen.first, seen.last);
    if (!seen.asked) {
        // Past kSeenKept entries the whole cache is dropped but for this key; clear invalidates
        // the reference seen, so the entry is reached through seen_[key] again.
        if (seen_.size() > kSeenKept) {
            seen_.clear();
            seen_[key] = Seen();
        }
        seen_[key].asked = true;
        recorder().lookUp(std::string(url));
    }
    tooltipKey_ = key;
    // Nothing shows until the answer comes; tooltipKey_ lets takeEvents show it then.
    return {};
}

void CrawlHistory::waitUntilWritten()
{
    for (auto& r : retired_) r->waitUntilWritten();
    if (recorder_) recorder_->waitUntilWritten();
    takeEvents();
}

void CrawlHistory::takeEvents()
{
    std::vector<HistoryEvent> events;
    // Events of retired recorders are handled before those of the current one.
    for (auto& r : retired_) {
        for (HistoryEvent& e : r->takeEvents()) events.push_back(std::move(e));
    }
    if (recorder_) {
        for (HistoryEvent& e : recorder_->takeEvents()) events.push_back(std::move(e));
    }
    bool marks = false;
    for (HistoryEvent& e : events) {
        switch (e.kind) {
        case HistoryEvent::Kind::Log:
            log_(e.logLine);
            break;
        case HistoryEvent::Kind::NewRows:
            fresh_.insert(e.newPostings.begin(), e.newPostings.end());
            marks = true;
            break;
        case HistoryEvent::Kind::LookedUp: {
            const std::uint64_t key = postingKey(e.pageUrl);
            Seen& seen = seen_[key];
            seen.first = e.firstSeen;
            seen.last = e.lastSeen;
            seen.asked = true;
            // The pointer still rests on that row number: show what was asked for.
            if (key == tooltipKey_ && !e.firstSeen.empty() && QToolTip::isVisible() == false)
                QToolTip::showText(QCursor::pos(), seenText(e.firstSeen, e.lastSeen));
            break;
        }
        }
    }
    if (marks) emit marksChanged();
}
