#pragma once

#include "core/providers/provider_container.h"

class QWidget;

// Opens the receipt dialog of one message (read, delivered, sent) over `context`.
class MessageInfoOpener {
public:
    virtual ~MessageInfoOpener() = default;
    virtual void showMessageInfo(QWidget *context, qint64 messageId, bool isGroupChat) = 0;
};

// The program's dialog. Until it exists the provider cannot be read and the menu row does
// nothing but log; tests install a recording fake.
extern const Provider<MessageInfoOpener> messageInfoOpenerProvider;
