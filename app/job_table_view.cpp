#include "app/job_table_view.h"

#include <cstdint>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include "app/gbk_qstring.h"
#include "app/job_cell_delegate.h"
#include "app/job_table_model.h"
#include "app/job_view_model.h"
#include "app/selection_copy.h"
#include "data/job_table.h"

namespace {

constexpr int kColumnWidth = 80;
// From this many rows on, a search waits for a pause in the typing.
constexpr int kSearchPauseRows = 100000;
constexpr int kSearchPauseMs = 60;

// A copy is built for this long at a turn of the event loop.
constexpr int kCopySliceMs = 15;
const char* const kCopyingNote = "正在复制：%1 / %2 行";
const char* const kCopyDroppedNote = "复制未完成：表格在复制时改变了";

const char* const kSearchBoxName = "SearchBox";
const char* const kSearchPlaceholder = "搜索";

bool isAddressColumn(int column)
{
    return column == JobColumn::pageUrl || column == JobColumn::companyUrl;
}

// The row numbers on the left. Their width follows from the largest number the table may show,
// so the header never measures its sections (it would measure 200 of them after every reset).
class RowNumberHeader : public QHeaderView {
public:
    RowNumberHeader(const JobTable& table, QWidget* parent) : QHeaderView(Qt::Vertical, parent), table_(table) {}

protected:
    QSize sectionSizeFromContents(int) const override
    {
        const int digits = std::max(1, static_cast<int>(QString::number(table_.announcedRowCount()).size()));
        return QSize(fontMetrics().horizontalAdvance(QString(digits, QLatin1Char('9'))) + 2 * kRowNumberMargin,
                     defaultSectionSize());
    }

private:
    static constexpr int kRowNumberMargin = 6;
    const JobTable& table_;
};

// The search box: Esc empties it (and only then is the key its own).
class SearchBox : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
            !text().isEmpty()) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape && !text().isEmpty()) {
            clear();
            event->accept();
            return;
        }
        QLineEdit::keyPressEvent(event);
    }
};

}  // namespace

JobTableView::JobTableView(JobTableModel& model, QWidget* parent) : QTableView(parent)
{
    rows_ = new JobViewModel(model, this);
    setVerticalHeader(new RowNumberHeader(model.table(), this));
    setModel(rows_);
    setItemDelegate(new JobCellDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    setShowGrid(false);
    setCornerButtonEnabled(false);
    QHeaderView* columns = horizontalHeader();
    columns->setMinimumSectionSize(16);
    columns->setDefaultSectionSize(kColumnWidth);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setHighlightSections(false);
    columns->setSectionsClickable(true);
    columns->setSortIndicatorShown(true);
    columns->setSortIndicator(-1, Qt::AscendingOrder);
    // Every row has the same fixed height, so a million rows cost the view nothing per row.
    QHeaderView* rowNumbers = verticalHeader();
    rowNumbers->setSectionResizeMode(QHeaderView::Fixed);
    rowNumbers->setDefaultSectionSize(fontMetrics().height() + 6);
    rowNumbers->setDefaultAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rowNumbers->setHighlightSections(false);

    connect(columns, &QHeaderView::sectionClicked, this, &JobTableView::onTitleClicked);
    connect(this, &QAbstractItemView::doubleClicked, this, &JobTableView::openAddress);
    connect(rows_, &JobViewModel::statusChanged, this, [this] {
        // A note about an earlier copy is old news by now.
        if (!copy_) copyNote_.clear();
        announceStatus();
    });

    // A copy of many or huge cells is built a slice at a turn; a change of the rows or cells it
    // copies drops it (rows appended at the end do not matter to it).
    copyStep_ = new QTimer(this);
    copyStep_->setSingleShot(true);
    copyStep_->setInterval(0);
    connect(copyStep_, &QTimer::timeout, this, &JobTableView::continueCopy);
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &JobTableView::dropCopy);
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &JobTableView::dropCopy);
    connect(&model, &QAbstractItemModel::dataChanged, this, &JobTableView::dropCopy);
}

JobTableView::~JobTableView() = default;

QLineEdit* JobTableView::createSearchBox(QWidget* window, bool findShortcut)
{
    auto* box = new SearchBox(window);
    box->setObjectName(QLatin1String(kSearchBoxName));
    box->setPlaceholderText(QString::fromUtf8(kSearchPlaceholder));
    box->setClearButtonEnabled(true);
    searchBox_ = box;

    searchPause_ = new QTimer(this);
    searchPause_->setSingleShot(true);
    connect(searchPause_, &QTimer::timeout, this, [this] {
        if (searchBox_) rows_->setSearchText(searchBox_->text());
    });
    connect(box, &QLineEdit::textChanged, this, [this](const QString& text) {
        const bool pause = !text.isEmpty() && rows_->table().rowCount() >= kSearchPauseRows;
        searchPause_->start(pause ? kSearchPauseMs : 0);
    });

    if (findShortcut) {
        auto* find = new QShortcut(QKeySequence::Find, window);
        connect(find, &QShortcut::activated, this, &JobTableView::focusSearchBox);
    }
    return box;
}

void JobTableView::focusSearchBox()
{
    if (!searchBox_) return;
    searchBox_->setFocus(Qt::ShortcutFocusReason);
    searchBox_->selectAll();
}

QString JobTableView::viewStatus() const
{
    const QString rows = rows_->statusText();
    if (copyNote_.isEmpty()) return rows;
    return rows.isEmpty() ? copyNote_ : rows + QStringLiteral("；") + copyNote_;
}

void JobTableView::onTitleClicked(int column)
{
    // Ascending, descending, then the table's own order.
    Qt::SortOrder order = Qt::AscendingOrder;
    if (column == rows_->sortColumn()) {
        if (rows_->sortOrder() == Qt::AscendingOrder) {
            order = Qt::DescendingOrder;
        } else {
            column = -1;
        }
    }
    horizontalHeader()->setSortIndicator(column, order);
    rows_->setSort(column, order);
}

void JobTableView::openAddress(const QModelIndex& index)
{
    if (!index.isValid() || !isAddressColumn(index.column())) return;
    const QUrl address(index.data().toString().trimmed(), QUrl::StrictMode);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    QDesktopServices::openUrl(address);
}

void JobTableView::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::Copy) {
        copySelection();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void JobTableView::copySelection()
{
    // Which cells of each shown row are selected: one bit a column.
    static_assert(JobTable::kColumnCount <= 16, "a row's cells fit one 16-bit mask");
    const int rowCount = rows_->rowCount();
    std::vector<std::uint16_t> selected(static_cast<std::size_t>(rowCount), 0);
    std::uint16_t columns = 0;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        std::uint16_t bits = 0;
        for (int c = range.left(); c <= range.right(); ++c) bits |= static_cast<std::uint16_t>(1u << c);
        columns |= bits;
        for (int r = std::max(range.top(), 0); r <= range.bottom() && r < rowCount; ++r) selected[r] |= bits;
    }
    if (columns == 0) return;
    std::vector<SelectionCopy::Row> rows;
    for (int r = 0; r < rowCount; ++r) {
        if (selected[r]) rows.push_back({rows_->tableRow(r), selected[r]});
    }

    copy_ = std::make_unique<SelectionCopy>(rows_->table(), QStringList(rows_->source().titles().begin(),
                                                                         rows_->source().titles().end()),
                                            std::move(rows), columns);
    copyNote_.clear();
    copyStep_->stop();
    continueCopy();
}

void JobTableView::continueCopy()
{
    if (!copy_) return;
    // A small copy is done at once; a large one goes on at the next turns of the event loop.
    if (!copy_->build(kCopySliceMs)) {
        copyNote_ = QString::fromUtf8(kCopyingNote)
                        .arg(copy_->rowsDone())
                        .arg(copy_->rowCount());
        announceStatus();
        copyStep_->start();
        return;
    }
    QApplication::clipboard()->setText(copy_->text());
    copy_.reset();
    if (!copyNote_.isEmpty()) {
        copyNote_.clear();
        announceStatus();
    }
}

void JobTableView::dropCopy()
{
    if (!copy_) return;
    copy_.reset();
    copyStep_->stop();
    copyNote_ = QString::fromUtf8(kCopyDroppedNote);
    announceStatus();
}

bool JobTableView::copying() const
{
    return copy_ != nullptr;
}

void JobTableView::announceStatus()
{
    emit viewStatusChanged(viewStatus());
}
