#pragma once

#include <QColor>
#include <QString>

#include <optional>

// One line of the host's social feed, fixed when made. The id is a kind prefix and the creation
// time in microseconds ("vj_", "l_", "c_", "g_", "me_hi_"); "💬" as emoji marks a chat line.
struct BroadcastFeedEntry {
    QString id;
    QString emoji;
    QString title;
    QString message;
    QColor accent;
    // When present and not empty, the entry offers "Say hi" to this name.
    std::optional<QString> greetingName;

    [[nodiscard]] bool isChatLine() const { return emoji == QStringLiteral("💬"); }
    [[nodiscard]] bool offersGreeting() const { return greetingName && !greetingName->isEmpty(); }
};

// One gift rising over the host's window, fixed when made. `position` is the float's horizontal
// place as a share of the window's width.
struct GiftFloatAnimation {
    int id = 0;
    QString emoji;
    QString title;
    QString subtitle;
    double position = 0.5;
};
