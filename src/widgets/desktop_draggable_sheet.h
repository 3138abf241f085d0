#pragma once

#include <QPointer>
#include <QWidget>

#include <optional>

// A bottom sheet whose height is a share of its window's: 0.75 at first, and dragged by its top
// handle between 0.5 and 0.95. It holds `content` below the handle, with rounded top corners.
class DesktopDraggableSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double kInitialFraction = 0.75;
    static constexpr double kMinFraction = 0.5;
    static constexpr double kMaxFraction = 0.95;
    static constexpr int kHandleHeight = 24;

    DesktopDraggableSheet(QWidget *content, bool dark, QWidget *window, QWidget *parent = nullptr);
    // A sheet that opens at `initial` of the window's height and is dragged between `min` and `max`.
    DesktopDraggableSheet(QWidget *content, bool dark, QWidget *window, double initial, double min, double max);

    [[nodiscard]] double fraction() const { return _fraction; }
    // Starts at another share of the window's height (kept within the limits).
    void setInitialFraction(double fraction)
    {
        _fraction = qBound(kMinFraction, fraction, kMaxFraction);
        updateGeometry();
    }
    // Moves the top edge by `dy` pixels (negative: up, taller), within the limits.
    void dragBy(int dy);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] int windowHeight() const;

    QPointer<QWidget> _window;
    bool _dark;
    double _fraction = kInitialFraction;
    double _minFraction = kMinFraction;
    double _maxFraction = kMaxFraction;
    std::optional<int> _dragFrom;
};
