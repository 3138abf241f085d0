#pragma once

#include "core/providers/provider_container.h"

#include <QList>
#include <QString>

class QWidget;

// The centred modals the main screen opens to start something new: a group or channel. Each
// opens over the window of `context`. UI thread only.
class ChatCreationModals {
public:
    virtual ~ChatCreationModals() = default;
    // `groupType` is "group" or "channel"; `initialMemberIds` start ticked.
    virtual void showCreateGroup(QWidget *context, const QString &groupType, const QList<qint64> &initialMemberIds = {}) = 0;
};

// The program's, composed by the app (the form lives with the group screens).
extern const Provider<ChatCreationModals> chatCreationModalsProvider;
