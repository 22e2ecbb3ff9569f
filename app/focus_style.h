#pragma once
// FocusStyle: the window's style with a focus that can be seen. Fusion marks a focused button or
// check box only by a slightly bluer outline; this style draws a 2-pixel frame in the highlight
// colour inside a button that has the keyboard focus, and around a focused check box or radio
// button's indicator. Everything else is drawn by the style it wraps.

#include <QProxyStyle>

class FocusStyle : public QProxyStyle {
public:
    // Wraps the style named (the platform's default when empty).
    explicit FocusStyle(const QString& baseStyle = QString());

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
