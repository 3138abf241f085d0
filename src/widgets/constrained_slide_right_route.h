#pragma once

#include "widgets/navigator_surface.h"

#include <QPointer>

class QVariantAnimation;

// A secondary page that slides in from the right over the chat area. It covers the window from
// 400 px right of its left edge, whatever the sidebar's width, and dims that area; the rail and
// the near part of the sidebar stay in view but wait while it is open. The page closes it with
// pop(), as does Esc.
class ConstrainedSlideRightRoute : public NavigatorSurface {
    Q_OBJECT
public:
    static constexpr int kLeftInset = 400;
    static constexpr int kDurationMs = 300;

    // Pushes `page` over the window of `context`.
    static ConstrainedSlideRightRoute *push(QWidget *context, QWidget *page);
    // The route that shows `page` (or one of its descendants), or none.
    [[nodiscard]] static ConstrainedSlideRightRoute *enclosing(const QWidget *page);

    // Slides the page out, then closes.
    void pop();
    void dismiss() override { pop(); }

    [[nodiscard]] QWidget *page() const { return _page; }
    // 0 closed, 1 fully open; the scrim follows it linearly, the page with the "ease" curve.
    [[nodiscard]] double animationValue() const { return _value; }
    // The covered area in window coordinates.
    [[nodiscard]] QRect coveredRect() const;
    // The page's left edge in window coordinates for an animation value.
    [[nodiscard]] static int pageLeft(double value, int windowWidth);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ConstrainedSlideRightRoute(QWidget *window, QWidget *page);
    void place();

    QPointer<QWidget> _page;
    QVariantAnimation *_animation;
    double _value = 0.0;
    bool _popping = false;
};
