#pragma once

#include <QWidget>

#include <functional>
#include <limits>

class QVariantAnimation;

// A placeholder box with a light band sweeping left to right while content loads. The sweep runs
// while the box is shown (1500 ms per pass, eased) and is released when it is hidden.
class SkeletonLoader : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFill = std::numeric_limits<double>::infinity();

    // `width` in pixels, or kFill to take the available width.
    SkeletonLoader(double width, double height, double radius, QWidget *parent = nullptr);
    // A box whose width is a fraction of the window's width.
    [[nodiscard]] static SkeletonLoader *ofWindowWidth(double fraction, double height, double radius, QWidget *parent);

    // The sweep position, from -2 to 2.
    [[nodiscard]] double sweep() const { return _sweep; }
    void setSweep(double value);
    [[nodiscard]] bool isAnimating() const { return _animation != nullptr; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    double _width;
    double _windowFraction = 0;
    double _height;
    double _radius;
    double _sweep = -2;
    QVariantAnimation *_animation = nullptr;
};

class SkeletonCircle : public SkeletonLoader {
    Q_OBJECT
public:
    explicit SkeletonCircle(double diameter, QWidget *parent = nullptr) : SkeletonLoader(diameter, diameter, diameter / 2, parent) {}
};

// A chat-list row placeholder: avatar, two lines, time and badge.
class SkeletonConversationItem : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonConversationItem(QWidget *parent = nullptr);
};

// A contact row placeholder: avatar and two lines.
class SkeletonContactItem : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonContactItem(QWidget *parent = nullptr);
};

// A message placeholder: another's on the left with a name line, one's own on the right.
class SkeletonMessageBubble : public QWidget {
    Q_OBJECT
public:
    explicit SkeletonMessageBubble(bool own, QWidget *parent = nullptr);
};

// A scrolling list of `count` copies of a row placeholder.
class SkeletonList : public QWidget {
    Q_OBJECT
public:
    SkeletonList(const std::function<QWidget *(int index, QWidget *parent)> &makeRow, int count, QWidget *parent = nullptr);
};
