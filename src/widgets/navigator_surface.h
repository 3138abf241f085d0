#pragma once

#include <QWidget>

// One surface open over a window: a centred modal, a glass menu or popup, a slide-in page. The
// open surfaces of a window form one stack in the order they were opened; Esc closes the top one
// when it allows it.
class NavigatorSurface : public QWidget {
    Q_OBJECT
public:
    // Whether Esc and a click outside may close it.
    [[nodiscard]] virtual bool isDismissible() const { return true; }
    // Closes it with no result.
    virtual void dismiss() = 0;
    [[nodiscard]] bool isClosed() const { return _closed; }
    // A surface destroyed with its window still announces that it closed, so nobody waits on it.
    ~NavigatorSurface() override;

Q_SIGNALS:
    // Emitted once, when the surface leaves the stack. Await it with NextEmission, which resumes
    // inside the emission: QCoro's signal awaiter resumes through an event queued to the surface,
    // and that event goes with the surface when its window closes first.
    void closed();

protected:
    explicit NavigatorSurface(QWidget *window);
    // Takes the surface off the stack, emits closed() and deletes it later.
    void markClosed();

private:
    friend class RootNavigator;
    quint64 _order;
    bool _closed = false;
};

// The stack of open surfaces of a window.
class RootNavigator {
public:
    // Open surfaces of `window`, oldest first.
    [[nodiscard]] static QList<NavigatorSurface *> stack(const QWidget *window);
    [[nodiscard]] static NavigatorSurface *top(const QWidget *window);
    // Closes the top surface when it may be closed; false when there was none to close.
    static bool maybePop(const QWidget *window);
};
