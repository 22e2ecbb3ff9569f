#include "app/job_cell_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Space between a cell's left edge and its text, as the stock look has it.
constexpr int kTextMargin = 4;

// The cell's text as one line: line breaks and tabs become blanks.
QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    }
    return text;
}

}  // namespace

void JobCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                               : QPalette::Inactive;
    if (selected) painter->fillRect(option.rect, option.palette.brush(group, QPalette::Highlight));

    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.isEmpty()) return;
    const QRect textRect = option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    if (textRect.width() <= 0) return;
    const QFontMetrics& metrics = option.fontMetrics;
    // Line breaks inside a cell show as blanks, as on a one-line row.
    const QString line = oneLine(text);
    // Returns the line itself when it fits.
    const QString shown = metrics.elidedText(line, Qt::ElideRight, textRect.width());
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

QSize JobCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    return QSize(option.fontMetrics.horizontalAdvance(text) + 2 * kTextMargin, option.fontMetrics.height() + 6);
}

bool JobCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    const int room = option.rect.width() - 2 * kTextMargin;
    const QString line = oneLine(text);
    if (text.isEmpty() || (line == text && option.fontMetrics.horizontalAdvance(line) <= room)) {
        QToolTip::hideText();
        return true;
    }
    // As rich text, so that markup in a cell shows as written and its line breaks as breaks.
    QString shown = text.toHtmlEscaped();
    shown.replace(QLatin1String("\r\n"), QLatin1String("<br>")).replace(QLatin1Char('\n'), QLatin1String("<br>"));
    QToolTip::showText(event->globalPos(), QLatin1String("<qt>") + shown, view, option.rect);
    return true;
}
