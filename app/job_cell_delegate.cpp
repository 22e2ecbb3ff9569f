#include "app/job_cell_delegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Space between a cell's left edge and its text, as the stock look has it.
constexpr int kTextMargin = 4;
// A cell's width for its contents is measured on at most this many characters: wider than any
// screen.
constexpr qsizetype kMeasuredChars = 1024;
// A tooltip shows at most this much of a cell: a screenful.
constexpr qsizetype kTooltipChars = 2000;
constexpr int kTooltipLines = 30;

const QChar kEllipsis(0x2026);

// The start of the cell's text: what the model offers for showing, else its text.
QString shownText(const QModelIndex& index)
{
    const QVariant shown = index.data(JobCellDelegate::ShownTextRole);
    return shown.isValid() ? shown.toString() : index.data(Qt::DisplayRole).toString();
}

// At most n characters of text (a surrogate pair is not split); whether it was cut.
bool cutTo(QString& text, qsizetype n)
{
    if (text.size() <= n) return false;
    if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
    text.truncate(n);
    return true;
}

// The cell's text as one line: line breaks and tabs become blanks.
QString oneLine(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t')) c = QLatin1Char(' ');
    }
    return text;
}

// The start of a long text as a tooltip shows it: its first lines, "…" when it goes on.
QString tooltipText(QString text)
{
    bool cut = cutTo(text, kTooltipChars);
    qsizetype from = 0;
    for (int line = 0; line < kTooltipLines; ++line) {
        from = text.indexOf(QLatin1Char('\n'), from);
        if (from < 0) break;
        ++from;
    }
    if (from > 0) cut = cutTo(text, from - 1) || cut;
    if (cut && !text.endsWith(kEllipsis)) text += kEllipsis;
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

    QString text = shownText(index);
    if (text.isEmpty()) return;
    const QRect textRect = option.rect.adjusted(kTextMargin, 0, -kTextMargin, 0);
    if (textRect.width() <= 0) return;
    // No character is narrower than a pixel: one more character than the cell has pixels always
    // overflows it, so nothing beyond is laid out.
    const bool cut = cutTo(text, textRect.width() + 1);
    // Line breaks inside a cell show as blanks, as on a one-line row.
    const QString line = oneLine(text);
    const QFontMetrics& metrics = option.fontMetrics;
    // Returns the line itself when it fits.
    QString shown = metrics.elidedText(line, Qt::ElideRight, textRect.width());
    if (cut && shown == line) shown += kEllipsis;  // characters of no width: the text goes on
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

QSize JobCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QString text = shownText(index);
    cutTo(text, kMeasuredChars);
    return QSize(option.fontMetrics.horizontalAdvance(oneLine(text)) + 2 * kTextMargin,
                 option.fontMetrics.height() + 6);
}

bool JobCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip) return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString text = shownText(index);
    const int room = option.rect.width() - 2 * kTextMargin;
    // Whether the cell shows its whole text: only as many characters as it has pixels can fit.
    QString start = text;
    const bool cut = cutTo(start, std::max(room, 0) + 1);
    const QString line = oneLine(start);
    if (text.isEmpty() || (!cut && line == start && option.fontMetrics.horizontalAdvance(line) <= room)) {
        QToolTip::hideText();
        return true;
    }
    // As rich text, so that markup in a cell shows as written and its line breaks as breaks.
    QString shown = tooltipText(text).toHtmlEscaped();
    shown.replace(QLatin1String("\r\n"), QLatin1String("<br>")).replace(QLatin1Char('\n'), QLatin1String("<br>"));
    QToolTip::showText(event->globalPos(), QLatin1String("<qt>") + shown, view, option.rect);
    return true;
}
