#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

// The one top-level window: 1280 × 720 at start, at least 800 × 600 (both never larger than the
// screen), without the native title bar (the shell draws its own), filled with the window colour
// of the saved theme. It stacks the title bar above the routed page and lays the call overlay
// over both.
class RootWindow : public QWidget {
    Q_OBJECT
public:
    explicit RootWindow(const QColor &background, QWidget *parent = nullptr);

    static constexpr QSize kFirstSize{1280, 720};
    static constexpr QSize kMinimumSize{800, 600};

    struct Placement {
        QRect geometry;
        QSize minimum;
    };
    // The first size and the minimum size, each cut to `available` (a screen's free area in
    // device-independent pixels, so small at a large scale factor), centred in it.
    [[nodiscard]] static Placement fitTo(const QRect &available);

    // Sizes and centres the window on the screen that holds the pointer (else the primary one).
    void placeOnPointerScreen();

    void setTitleBar(QWidget *titleBar);
    // Replaces the routed page (the old one is deleted); nullptr leaves an empty box.
    void setPage(QWidget *page);
    void setOverlay(QWidget *overlay);
    void setPageBackground(const QColor &colour);

    [[nodiscard]] QWidget *page() const { return _page; }
    [[nodiscard]] QWidget *pageHost() const { return _pageHost; }

    // Runs `work` once the window has painted its first frame: at that moment, or in the next
    // pass of the loop when it already has. Nothing runs once `context` is gone.
    void afterFirstFrame(QObject *context, std::function<void()> work);

Q_SIGNALS:
    // Once, after the window painted for the first time.
    void firstFramePainted();

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QVBoxLayout *_column;
    QWidget *_pageHost;
    QWidget *_titleBar = nullptr;
    QWidget *_page = nullptr;
    QWidget *_overlay = nullptr;
    bool _painted = false;
    QPointer<QObject> _exposureWatch;
};
