#pragma once

#include <QFrame>

// A frame (a list row, a card) that reports a left click released inside it; its own buttons
// take their clicks as usual.
class ClickableFrame : public QFrame {
    Q_OBJECT
public:
    using QFrame::QFrame;

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
