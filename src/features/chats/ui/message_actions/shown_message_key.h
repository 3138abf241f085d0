#pragma once

#include "core/models/message.h"

#include <QList>
#include <QString>

#include <algorithm>

// Which shown message a bubble's action acts on, kept instead of a copy of the message: a history
// makes the actions of every row, and each would otherwise hold the whole message several times.
// The action finds the message in the chat's window when it runs, so it acts on the message as
// it stands then. An unsent message is found by its client id, also after the service has given
// it its id.
class ShownMessageKey {
public:
    explicit ShownMessageKey(const Message &message) : _id(message.id), _clientId(message.clientId.value_or(QString())) {}

    // The message in `window`, or null when the window no longer holds it. Actions mostly
    // concern recent messages: the search starts from the newest.
    [[nodiscard]] const Message *findIn(const QList<Message> &window) const
    {
        const auto found = std::find_if(window.crbegin(), window.crend(), [this](const Message &m) {
            if (_clientId.isEmpty())
                return m.id == _id;
            return (_id > 0 && m.id == _id) || (m.clientId && *m.clientId == _clientId);
        });
        return found == window.crend() ? nullptr : &*found;
    }

private:
    qint64 _id;
    QString _clientId;
};
