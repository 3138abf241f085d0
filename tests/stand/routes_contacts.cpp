// Contacts and users, reports and catch-up sync.
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;
using StandChatAccess::withCaller;

// The national part of a number, so that "+233 20 123 4567" and "0201234567" are one number.
QString numberKey(const QJsonValue &phone)
{
    QString digits;
    for (const QChar c : phone.toString())
        if (c.isDigit())
            digits.append(c);
    return digits.right(9);
}

void installContactsRoutes(StandServer &s)
{
    const QString get = QStringLiteral("GET"), post = QStringLiteral("POST"), put = QStringLiteral("PUT"), del = QStringLiteral("DELETE");

    // A phone number is saved once per user: a second contact with the same digits is refused.
    // The entry joins the caller's directory (listed after the seeded ones), with the service's
    // user when the number or the id names one.
    s.api(post, "/contacts", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 caller) {
            const QJsonObject asked = r.json();
            if (asked.value("display_name").toString().trimmed().isEmpty())
                return StandResponse::error(422, QStringLiteral("The display name field is required."));
            QList<QJsonObject> &book = s.world().savedContacts[caller];
            for (const QJsonObject &saved : std::as_const(book))
                if (!numberKey(asked.value("phone")).isEmpty() && numberKey(saved.value("phone")) == numberKey(asked.value("phone")))
                    return StandResponse::error(409, QStringLiteral("Contact with this phone number already exists"));
            QJsonObject contact{{"id", ++s.world().contactDirectory.lastId},
                                {"display_name", asked.value("display_name")},
                                {"phone", asked.value("phone")},
                                {"is_registered", false}};
            std::optional<StandWorld::User> user;
            if (asked.contains("contact_user_id"))
                user = s.world().userById(asked.value("contact_user_id").toInteger());
            if (!user)
                user = s.world().userByPhone(asked.value("phone").toString());
            if (user) {
                contact.insert("contact_user_id", user->id);
                contact.insert("contact_user", StandWorld::toJson(*user));
                contact.insert("is_registered", true);
            }
            book.append(contact);
            return data(contact, 201);
        });
    });
    // Edits one of the caller's entries: only the keys sent change.
    s.api(put, "/contacts/{id}", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 caller) {
            for (QList<QJsonObject> *list : {&s.world().savedContacts[caller], &s.world().contactDirectory.entries[caller]})
                for (QJsonObject &entry : *list) {
                    if (entry.value("id").toInteger() != id(r))
                        continue;
                    const QJsonObject asked = r.json();
                    for (const char *key : {"display_name", "phone", "note"})
                        if (asked.contains(QLatin1String(key)))
                            entry.insert(QLatin1String(key), asked.value(QLatin1String(key)));
                    return data(entry);
                }
            return StandResponse::error(404, QStringLiteral("Contact not found."));
        });
    });
    s.api(post, "/contacts/resolve", [&s](const StandRequest &r) {
        QJsonArray matches;
        for (const QJsonValue &phone : r.json().value("phones").toArray())
            if (const auto user = s.world().userByPhone(phone.toString()))
                matches.append(StandWorld::toJson(*user));
        return data(matches);
    });
    s.api(post, "/blocks/{userId}", [](const StandRequest &r) { return data(QJsonObject{{"blocked_user_id", id(r, "userId")}}); });
    s.api(post, "/reports/{userId}", [](const StandRequest &r) {
        return data(QJsonObject{{"id", 12}, {"reported_user_id", id(r, "userId")}, {"reason", r.json().value("reason")}}, 201);
    });
    // Another user as the caller's contacts screen sees them: last seen when they last wrote in a
    // conversation with the caller, online while they type or record in one.
    s.api(get, "/contacts/user/{userId}/profile", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
            const auto user = s.world().userById(id(r, "userId"));
            if (!user)
                return StandResponse::error(404, QStringLiteral("User not found."));
            QJsonObject json = StandWorld::toJson(*user);
            QDateTime lastSeen;
            bool online = false;
            for (StandChatWorld::Chat *chat : s.world().chats().conversationsOf(caller, false)) {
                if (!chat->hasMember(user->id))
                    continue;
                online = online || chat->state.value(user->id).typing || chat->state.value(user->id).recording;
                for (const StandChatWorld::Message &m : chat->messages)
                    if (m.senderId == user->id && m.createdAt > lastSeen)
                        lastSeen = m.createdAt;
            }
            json.insert("is_online", online);
            json.insert("last_seen_at", lastSeen.isValid() ? QJsonValue(lastSeen.toUTC().toString(Qt::ISODateWithMs)) : QJsonValue());
            // The caller's latest saved entry for this user, as the directory holds it now.
            bool contact = false;
            for (const QJsonObject &saved : s.world().savedContacts.value(caller))
                if (saved.value("contact_user_id").toInteger() == user->id) {
                    contact = true;
                    json.insert("contact_data", QJsonObject{{"id", saved.value("id")},
                                                            {"display_name", saved.value("display_name")},
                                                            {"phone", saved.value("phone")},
                                                            {"note", saved.value("note")}});
                }
            json.insert("is_contact", contact);
            return StandResponse::json(QJsonObject{{"user", json}, {"is_contact", contact}});
        });
    });
    // The groups the caller and the user are both in.
    s.api(get, "/users/{id}/common-groups", [&s](const StandRequest &r) {
        return StandChatAccess::withCaller(s, r, [&](qint64 caller) {
            QJsonArray groups;
            for (const StandChatWorld::Chat *g : s.world().chats().groupsOf(caller))
                if (g->hasMember(id(r)))
                    groups.append(QJsonObject{{"id", g->id}, {"name", g->name}, {"type", g->type}});
            return data(groups);
        });
    });

    // The caller's conversations with a message after "since" (all of them without a readable
    // "since"), newest activity first.
    s.api(get, "/sync/changes", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            const QString since = r.query.queryItemValue("since", QUrl::FullyDecoded);
            const QDateTime from = QDateTime::fromString(since, Qt::ISODateWithMs);
            QJsonArray updated;
            for (bool archived : {false, true})
                for (const StandChatWorld::Chat *chat : s.world().chats().conversationsOf(user, archived))
                    if (!chat->messages.isEmpty() && (!from.isValid() || chat->messages.last().createdAt > from))
                        updated.append(QJsonObject{{"id", chat->id}});
            return data(QJsonObject{{"since", since}, {"conversations_updated", updated}, {"messages", QJsonArray{}},
                                    {"server_time", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
        });
    });
}

StandRouteModule contactsRoutes(installContactsRoutes);

} // namespace
