#pragma once

#include "core/models/message.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

// Reading the message pages the service answers.
namespace ChatMessagePages {
// The items of a page: a list body, or the list under "data", "data.data", "data.messages" or
// "messages". JsonFormatException "Unexpected messages JSON (expected list or data/messages map).
// type=<kind>" for anything else.
[[nodiscard]] QJsonArray items(const QJsonValue &body);
// Each item read in order; one that cannot be read is skipped with a debug line naming `label`
// (the chat, e.g. "DM#12"), so one malformed message never loses a page.
[[nodiscard]] QList<Message> read(const QJsonArray &items, const QString &label, const StorageUrlResolver &urls);
} // namespace ChatMessagePages
