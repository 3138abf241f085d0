#pragma once

#include <QHash>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

// A horizontal pager of full-size pages made on demand: the current page and its neighbours
// exist, the others are released once a page settles. It pages by goToPage() (animated over
// 300 ms, ease in and out), by a sideways drag on a page that does not pan itself (its property
// "claimsDrag" is false) and by a sideways wheel; gestures can be turned off. `currentChanged`
// follows whenever another page settles as the current one.
class MediaPageView : public QWidget {
    Q_OBJECT
public:
    using PageFactory = std::function<QWidget *(int index, QWidget *parent)>;
    static constexpr int kAnimationMs = 300;

    MediaPageView(int count, int initialIndex, PageFactory factory, QWidget *parent = nullptr);

    [[nodiscard]] int count() const { return _count; }
    [[nodiscard]] int currentIndex() const { return _current; }
    // The page at `index` while it exists.
    [[nodiscard]] QWidget *page(int index) const { return _pages.value(index); }
    void setSwipeEnabled(bool enabled) { _swipeEnabled = enabled; }
    // Animates to `index`; nothing outside 0..count-1.
    void goToPage(int index);
    // Jumps there at once (tests, and the first placement).
    void jumpToPage(int index);
    // Settled: no page animation runs and no drag is followed, so the current page stays as it
    // is until the next gesture or call.
    [[nodiscard]] bool isSettled() const { return _animation.state() != QAbstractAnimation::Running && !_dragging; }

Q_SIGNALS:
    void currentChanged(int index);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void ensurePages();
    void place();
    void settle(int index);
    void watch(QWidget *page);
    [[nodiscard]] bool claimsDrag(QObject *watched) const;

    int _count;
    int _current;
    double _position = 0; // in pages
    PageFactory _factory;
    QHash<int, QPointer<QWidget>> _pages;
    QVariantAnimation _animation;
    bool _swipeEnabled = true;
    // A drag being followed.
    bool _dragging = false;
    bool _pressed = false;
    double _pressX = 0;
    double _pressPosition = 0;
    int _wheelAccumulated = 0;
};
