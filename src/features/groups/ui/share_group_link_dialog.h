#pragma once

#include <QCoroTask>

class QWidget;

// "Share group link": three ways to hand out a group's link ("Share on Corvessa", "Copy link",
// "Share via external app") and "Cancel", in a card over the window of `context`.
class ShareGroupLinkDialog {
public:
    enum class Choice { none, inApp, copy, external };

    // The way chosen; none after "Cancel", Esc or a click beside the card.
    [[nodiscard]] static QCoro::Task<Choice> choose(QWidget *context);
};
