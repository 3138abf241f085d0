#pragma once

#include "core/providers/provider_container.h"

#include <QString>

class QWidget;

// The centred modals the main screen opens to start something new: a group or channel. Each
// opens over the window of `context`. UI thread only.
class ChatCreationModals {
public:
    virtual ~ChatCreationModals() = default;
    // `groupType` is "group" or "channel".
    virtual void showCreateGroup(QWidget *context, const QString &groupType) = 0;
};

// Until those screens are built: a titled card that says what will open there.
class StandInChatCreationModals final : public ChatCreationModals {
public:
    void showCreateGroup(QWidget *context, const QString &groupType) override;
};

extern const Provider<ChatCreationModals> chatCreationModalsProvider;
