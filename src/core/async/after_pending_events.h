#pragma once

#include <QObject>

#include <functional>

// Calls its work once after the events already posted to this thread are handled. Qt posts a
// window's repaint at low priority, so work scheduled after a view asked to repaint runs behind
// that frame: what the user cannot see waits until what they can is painted.
class AfterPendingEvents final : public QObject {
public:
    explicit AfterPendingEvents(std::function<void()> work);

    // Once until the work runs, however often it is asked.
    void schedule();

protected:
    bool event(QEvent *event) override;

private:
    std::function<void()> _work;
    bool _scheduled = false;
};
