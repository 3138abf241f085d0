// A chat's shared media: GET /conversations/{id}/media and /groups/{id}/media answer the
// messages the caller still sees that carry files or web links, in the shape the chat is set to
// (stand_media_gallery.h).
#include "stand_chat_access.h"
#include "stand_control.h"
#include "stand_json.h"
#include "stand_server.h"

#include <QRegularExpression>

namespace {

using namespace StandChatAccess;

// Must stay above the media-shape command at the end, whose help text joins this list while it is
// being constructed; objects of one file are initialised from top to bottom.
const QStringList kShapes{QStringLiteral("data"), QStringLiteral("array"), QStringLiteral("items"), QStringLiteral("messages"),
                          QStringLiteral("media")};

bool hasWebLink(const Message &m)
{
    // Static, so the pattern is compiled once. It may match anywhere in the body and in any case;
    // a link_previews entry counts as a link even when the body holds none.
    static const QRegularExpression web(QStringLiteral("https?://"), QRegularExpression::CaseInsensitiveOption);
    return m.body.contains(web) || m.extra.contains(QStringLiteral("link_previews"));
}

// One attachment as a bare file record, in the older keys when `older`.
QJsonObject fileRecord(const QJsonObject &attachment, const Chat &chat, qint64 messageId, bool older)
{
    // Works on a copy, so the message keeps its attachment under the usual keys for the other
    // shapes.
    QJsonObject record = attachment;
    record.insert(chat.isGroup() ? "group_id" : "conversation_id", chat.id);
    record.insert("message_id", messageId);
    if (older) {
        // `take` removes the old key while handing over its value, so the record never carries
        // both names.
        record.insert("file_url", record.take("url"));
        if (record.contains("thumbnail_url"))
            record.insert("thumb", record.take("thumbnail_url"));
        if (record.contains("original_name"))
            record.insert("name", record.take("original_name"));
    }
    return record;
}

StandResponse answer(StandServer &s, qint64 user, Chat &chat)
{
    // Read anew on each request, so a media-shape command takes effect from the next one.
    const QString shape = s.world().mediaGallery.shapeOf(chat.isGroup(), chat.id);
    QJsonArray entries;
    for (const Message *m : chat.visibleTo(user)) {
        if (m->deletedForEveryone || (m->attachments.isEmpty() && !hasWebLink(*m)))
            continue;
        // These two shapes list files, not messages: a message with three files gives three
        // entries, and one with only a link gives none, as its attachment loop has nothing to run
        // over.
        if (shape == u"array" || shape == u"items") {
            for (const QJsonValue &a : m->attachments)
                entries.append(fileRecord(a.toObject(), chat, m->id, shape == u"items"));
            continue;
        }
        QJsonObject message = s.world().chats().messageJson(chat, *m, user);
        if (shape == u"messages" && message.contains("link_previews"))
            message.insert("links", message.take("link_previews"));
        // The key depends on the message id: message 7 has its files under "media", message 8
        // under "files", so one answer can mix both.
        if (shape == u"media")
            message.insert(m->id % 2 ? "media" : "files", message.take("attachments"));
        entries.append(message);
    }
    if (shape == u"array")
        return StandResponse::json(entries);
    if (shape == u"items")
        return StandResponse::json(QJsonObject{{"items", entries}});
    if (shape == u"messages")
        return StandResponse::json(QJsonObject{{"messages", entries}});
    // "items" is present but null and the entries are under "media", so a reader can't choose by
    // the presence of a key alone.
    if (shape == u"media")
        return StandResponse::json(QJsonObject{{"items", QJsonValue::Null}, {"media", entries}});
    // Reached by "data" and by any shape not matched above.
    return StandJson::data(entries);
}

void installMediaGalleryRoutes(StandServer &s)
{
    s.api(QStringLiteral("GET"), QStringLiteral("/conversations/{id}/media"), [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, StandJson::id(r), [&](qint64 user, Chat &chat) { return answer(s, user, chat); });
    });
    s.api(QStringLiteral("GET"), QStringLiteral("/groups/{id}/media"), [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Group, StandJson::id(r), [&](qint64 user, Chat &chat) { return answer(s, user, chat); });
    });
}

StandRouteModule mediaGalleryRoutes(installMediaGalleryRoutes);

StandControlAnswer setShape(StandServer &s, const QStringList &args)
{
    // Exactly three arguments are needed, and the shape must be in kShapes, so a misspelt one is
    // refused instead of falling back to "data" unnoticed.
    if (args.size() != 3 || (args[0] != u"conversation" && args[0] != u"group") || !kShapes.contains(args[2]))
        return StandControlAnswer::refused(QStringLiteral("usage: media-shape conversation|group <id> ") + kShapes.join(u'|'));
    // Set for one chat, with the group flag kept beside the id because a group and a conversation
    // are told apart by it.
    s.world().mediaGallery.setShape(args[0] == u"group", args[1].toLongLong(), args[2]);
    return StandControlAnswer::done(QStringLiteral("%1 %2 answers its media as \"%3\"").arg(args[0], args[1], args[2]));
}

StandControlCommand mediaShape(QStringLiteral("media-shape"), QStringLiteral("conversation|group <id> <shape>"),
                               QStringLiteral("words the chat's media answer another way: ") + kShapes.join(u", "), setShape);

} // namespace

// Outside the unnamed namespace, as it defines a member of a class other files use. It returns a
// reference to this file's list, not a copy.
const QStringList &StandMediaGallery::shapes()
{
    return kShapes;
}
