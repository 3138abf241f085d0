#pragma once

#include "core/models/message.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>

class QWidget;

// The forward picker: chooses the chats a message goes to and forwards it there. Each call
// completes when the picker has closed.
class ForwardMessageScreen {
public:
    virtual ~ForwardMessageScreen() = default;
    // "Forward message", for one message.
    virtual QCoro::Task<> showModal(QWidget *context, Message message) = 0;
    // "Forward message" for one, "Forward <n> messages" for several; nothing for none.
    virtual QCoro::Task<> showModalForMessages(QWidget *context, QList<Message> messages) = 0;
};

// The program's picker. Until it exists the provider cannot be read, and forwarding is one log
// line; tests install a recording fake.
extern const Provider<ForwardMessageScreen> forwardMessageScreenProvider;
