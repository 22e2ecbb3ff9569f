#include "app/column_width_share.h"

#include <cmath>

#include <QAbstractItemModel>
#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

ColumnWidthShare::ColumnWidthShare(QTableView& view) : QObject(&view), view_(view), viewport_(view.viewport())
{
    QHeaderView* header = view_.horizontalHeader();
    for (int c = 0; c < header->count(); ++c) own_.push_back(header->sectionSize(c));
    connect(header, &QHeaderView::sectionResized, this,
            [this](int column, int, int newSize) { columnResized(column, newSize); });
    // A model reset may give the header its default widths back.
    if (view_.model()) connect(view_.model(), &QAbstractItemModel::modelReset, this, &ColumnWidthShare::share);
    view_.viewport()->installEventFilter(this);
    share();
}

std::vector<int> ColumnWidthShare::ownWidths() const
{
    std::vector<int> widths;
    for (double width : own_) widths.push_back(static_cast<int>(std::lround(width)));
    return widths;
}

bool ColumnWidthShare::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport_ && event->type() == QEvent::Resize) share();
    return QObject::eventFilter(watched, event);
}

void ColumnWidthShare::columnResized(int column, int newSize)
{
    // Only the user's drags count; the widths set here do not.
    if (sharing_ || column < 0 || column >= static_cast<int>(own_.size())) return;
    own_[static_cast<std::size_t>(column)] = newSize / scale_;
}

void ColumnWidthShare::share()
{
    double total = 0;
    for (double width : own_) total += width;
    // Room is kept for a vertical scroll bar that is not there yet, so the first rows of a table
    // that will need one do not push the last column out of view.
    int room = view_.viewport()->width();
    if (!view_.verticalScrollBar()->isVisible())
        room -= view_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_.verticalScrollBar());
    scale_ = (total > 0 && room > total) ? room / total : 1.0;
    // Each column ends where its own widths so far, widened, end: the rounding never adds up to
    // more or less than the room.
    sharing_ = true;
    QHeaderView* header = view_.horizontalHeader();
    double end = 0;
    int previous = 0;
    for (std::size_t c = 0; c < own_.size() && static_cast<int>(c) < header->count(); ++c) {
        end += own_[c];
        const int edge = static_cast<int>(std::lround(end * scale_));
        header->resizeSection(static_cast<int>(c), edge - previous);
        previous = edge;
    }
    sharing_ = false;
}
