/*
 * Reads a page of messages in two steps: items finds the list inside the answer's body, and read
 * turns that list into messages. The first throws when it finds no list, while the second logs and
 * drops single items, so a wrong page is an error but a wrong message is not.
 */
#include "data/chats/chat_message_pages.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/json/json_reader.h"

#include <QDebug>
#include <QJsonObject>

namespace {

// An item that only wraps its message in "data" is unwrapped.
QJsonObject normalizeItem(const QJsonValue &item)
{
    if (!item.isObject())
        throw JsonFormatException(QStringLiteral("Message item is not a map: ") + Json::kindName(item));
    const QJsonObject object = item.toObject();
    // The size test keeps a message that has a "data" member among others whole.
    if (object.size() == 1 && object.value(QStringLiteral("data")).isObject())
        return object.value(QStringLiteral("data")).toObject();
    return object;
}

} // namespace

namespace ChatMessagePages {

QJsonArray items(const QJsonValue &body)
{
    if (body.isArray())
        return body.toArray();
    // A body that is no map becomes an empty object, so the lookups below find nothing and the
    // throw at the end reports its kind.
    const QJsonObject object = body.toObject();
    const QJsonValue data = object.value(QStringLiteral("data"));
    if (data.isArray())
        return data.toArray();
    if (data.isObject()) {
        const QJsonObject inner = data.toObject();
        if (inner.value(QStringLiteral("data")).isArray())
            return inner.value(QStringLiteral("data")).toArray();
        if (inner.value(QStringLiteral("messages")).isArray())
            return inner.value(QStringLiteral("messages")).toArray();
    }
    // Also reached when "data" is a map without a list, so a "messages" list beside it is still
    // found.
    if (object.value(QStringLiteral("messages")).isArray())
        return object.value(QStringLiteral("messages")).toArray();
    throw JsonFormatException(QStringLiteral("Unexpected messages JSON (expected list or data/messages map). type=") + Json::kindName(body));
}

QList<Message> read(const QJsonArray &items, const QString &label, const StorageUrlResolver &urls)
{
    QList<Message> out;
    out.reserve(items.size());
    for (const QJsonValue &item : items) {
        // The try sits inside the loop so that a failure costs one item; it also catches the throw
        // of normalizeItem.
        try {
            out.append(Message::fromJson(normalizeItem(item), urls));
        } catch (...) {
            qCDebug(lcChats).noquote() << QStringLiteral("Skipping malformed %1 message from API: %2").arg(label, describeException(std::current_exception()));
        }
    }
    // Separates a page whose items were all skipped from one that was empty, since both return an
    // empty list.
    if (!items.isEmpty() && out.isEmpty())
        qCDebug(lcChats).noquote() << QStringLiteral("⚠️ %1: API returned %2 item(s) but none parsed").arg(label).arg(items.size());
    return out;
}

} // namespace ChatMessagePages
