#pragma once

#include "core/models/chat_ref.h"
#include "core/models/message.h"

#include <QCoroTask>
#include <QList>

class QWidget;

// The forward picker: chooses the chats messages go to. It sends nothing itself; the chosen
// chats come back when it closes, in the order shown, and none when it was dismissed.
class ForwardTargetPicker {
public:
    virtual ~ForwardTargetPicker() = default;
    // "Forward message" for one message, "Forward <n> messages" for several.
    [[nodiscard]] virtual QCoro::Task<QList<ChatRef>> pickTargets(QWidget *context, QList<Message> messages) = 0;
};
