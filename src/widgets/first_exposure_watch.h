#pragma once

#include <QEvent>
#include <QObject>
#include <QWindow>

#include <functional>
#include <utility>

// Calls back once a window's first frame has gone to the display. Qt paints an exposed window
// and hands the frame to the window system while it delivers the Expose event, so the frame has
// left when that delivery returns. Repaints after it (a second Expose, an update request) are no
// sign of it: on X the next paint first waits for the server to finish reading the frame before.
//
// Header only, so the empty window that start-up is measured against (bench/) times its first
// frame the same way without linking the program.
class FirstExposureWatch final : public QObject {
public:
    // Owned by `window`; gone once it has called `shown`.
    FirstExposureWatch(QWindow *window, std::function<void()> shown) : QObject(window), _shown(std::move(shown))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Expose || !_shown)
            return false;
        // Delivered here, so the call-back follows the paint the delivery makes.
        watched->event(event);
        if (static_cast<QWindow *>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            deleteLater();
            std::exchange(_shown, nullptr)();
        }
        return true;
    }

private:
    std::function<void()> _shown;
};
