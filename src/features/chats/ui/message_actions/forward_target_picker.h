#pragma once

#include "core/models/message.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QList>

class QWidget;

// The forward picker: the user chooses the chats messages go to, and the picker sends them
// itself through the account's send road (telling the user what went and keeping what did not
// for another try). Completes when it closes.
class ForwardTargetPicker {
public:
    virtual ~ForwardTargetPicker() = default;
    // "Forward message" for one message, "Forward <n> messages" for several.
    [[nodiscard]] virtual QCoro::Task<> pickAndForward(QWidget *context, QList<Message> messages) = 0;
};

// The program's forward picker (the search feature's ForwardMessageScreen, composed by the app).
extern const Provider<ForwardTargetPicker> forwardMessageScreenProvider;
