#pragma once

#include <QColor>
#include <QProxyStyle>

struct ThemeData;

// The program's one look for scroll bars: a thin rounded handle on a clear track, no arrow
// buttons. Installed as the application's style, so every list and page shares it; everything
// else is drawn by the platform's style. Painted rather than set as an application-wide style
// sheet: a sheet would route every widget of every screen through the style-sheet engine.
class ScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Makes the application's style one of these in the theme's colours, or recolours the one in
    // place and repaints the scroll bars.
    static void follow(const ThemeData &theme);

    [[nodiscard]] int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr, const QWidget *widget = nullptr) const override;
    [[nodiscard]] QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option, SubControl part,
                                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

private:
    explicit ScrollBarStyle(const ThemeData &theme);
    void takeColours(const ThemeData &theme);

    QColor _handle;
    QColor _handleActive; // hovered or dragged
};
