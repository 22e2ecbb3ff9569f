/*
 * Draws a visible keyboard focus on top of a wrapped style. drawPrimitive lets the base style
 * paint each primitive first. Then, for a push button panel, check box indicator or radio
 * indicator that is both focused and enabled, it strokes a rounded frame in the active highlight
 * colour over it; hasFocus decides this and drawFocusFrame paints it.
 */
#include "app/focus_style.h"

#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace {

constexpr int kFocusPen = 2;

bool hasFocus(const QStyleOption* option)
{
    return option && (option->state & QStyle::State_HasFocus) && (option->state & QStyle::State_Enabled);
}

void drawFocusFrame(QPainter* painter, const QStyleOption* option, const QRect& rect)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPen pen(option->palette.color(QPalette::Active, QPalette::Highlight), kFocusPen);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    // The pen is centred on the path, so insetting by half its width keeps the whole 2-pixel
    // stroke inside rect: with kFocusPen 2 each side moves in by 1.
    const qreal inset = kFocusPen / 2.0;
    painter->drawRoundedRect(QRectF(rect).adjusted(inset, inset, -inset, -inset), 2, 2);
    painter->restore();
}

}  // namespace

// QStyleFactory::create gives nullptr for a name it does not know, and an empty name passes
// nullptr too; QProxyStyle then wraps the application's default style.
FocusStyle::FocusStyle(const QString& baseStyle)
    : QProxyStyle(baseStyle.isEmpty() ? nullptr : QStyleFactory::create(baseStyle))
{
}

void FocusStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                               const QWidget* widget) const
{
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    switch (element) {
    case PE_PanelButtonCommand:
        // One pixel in, so the frame lies inside the button's panel.
        if (hasFocus(option)) drawFocusFrame(painter, option, option->rect.adjusted(1, 1, -1, -1));
        break;
    case PE_IndicatorCheckBox:
    case PE_IndicatorRadioButton:
        // Two pixels out, so the frame surrounds the indicator instead of covering its mark.
        if (hasFocus(option)) drawFocusFrame(painter, option, option->rect.adjusted(-2, -2, 2, 2));
        break;
    default:
        break;
    }
}
