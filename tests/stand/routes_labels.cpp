// Each user's labels and their attachment to conversations, as the service keeps them: a name must
// be a non-empty text of at most 50 characters; deleting a label takes it off every chat of the user.
#include "stand_chat_access.h"
#include "stand_json.h"
#include "stand_server.h"

namespace {

using namespace StandJson;
using namespace StandChatAccess;
using Label = StandChatWorld::Label;

// Listing, creating and renaming a label all answer through this helper, so the label's shape is
// the same in the three answers.
QJsonObject labelJson(const Label &label)
{
    return QJsonObject{{"id", label.id}, {"name", label.name}};
}

// The valid name of a create or update body, else none.
std::optional<QString> nameOf(const StandRequest &r)
{
    // A body without the key yields an undefined value here, which fails the isString test below
    // just as a number or null does.
    const QJsonValue name = r.json().value("name");
    // Trimming serves the emptiness test alone: the length is measured on the text as sent and
    // that same text is returned. Fifty letters and a trailing space make 51 and are refused.
    // QString counts UTF-16 units, so an emoji may take two of the 50.
    if (!name.isString() || name.toString().trimmed().isEmpty() || name.toString().size() > 50)
        return std::nullopt;
    return name.toString();
}

// Shared by create and rename, so both refuse a bad name with the same 422 body.
StandResponse invalidName()
{
    return StandResponse::json(QJsonObject{{"message", QStringLiteral("The name field is invalid.")}}, 422);
}

// Searches by id and gives a list position, which the rename and delete routes use directly. A
// missing id gives -1, so callers must test for a negative result before indexing.
qsizetype indexOf(const QList<Label> &labels, qint64 labelId)
{
    for (qsizetype i = 0; i < labels.size(); ++i)
        if (labels.at(i).id == labelId)
            return i;
    return -1;
}

StandResponse labelNotFound()
{
    return StandResponse::error(404, QStringLiteral("Label not found."));
}

void installLabelsRoutes(StandServer &s)
{
    s.api("GET", "/labels", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            QJsonArray out;
            for (const Label &label : s.world().chats().labelsOf(user))
                out.append(labelJson(label));
            return data(out);
        });
    });
    s.api("POST", "/labels", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            const auto name = nameOf(r);
            if (!name)
                return invalidName();
            StandChatWorld &chats = s.world().chats();
            // The id is drawn after the name has passed, so a refused body uses up no label id.
            const Label label{chats.nextLabelId(), *name};
            chats.labelsOf(user).append(label);
            return data(labelJson(label), 201);
        });
    });
    s.api("PUT", "/labels/{id}", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            // Held by reference, so the rename below changes the stored label and not a copy of
            // the list.
            QList<Label> &labels = s.world().chats().labelsOf(user);
            const qsizetype at = indexOf(labels, id(r));
            if (at < 0)
                return labelNotFound();
            // The name is read after the lookup, so an unknown label answers 404 even when the
            // body is invalid too.
            const auto name = nameOf(r);
            if (!name)
                return invalidName();
            labels[at].name = *name;
            return data(labelJson(labels.at(at)));
        });
    });
    s.api("DELETE", "/labels/{id}", [&s](const StandRequest &r) {
        return withCaller(s, r, [&](qint64 user) {
            StandChatWorld &chats = s.world().chats();
            QList<Label> &labels = chats.labelsOf(user);
            const qsizetype at = indexOf(labels, id(r));
            if (at < 0)
                return labelNotFound();
            labels.removeAt(at);
            // The chats come from both values of the conversation flag plus the groups, joined
            // into one list of pointers, so the removal reaches the stored chats. Leaving out one
            // source would keep a dead label id on its chats.
            for (StandChatWorld::Chat *chat : chats.conversationsOf(user, false) + chats.conversationsOf(user, true) + chats.groupsOf(user))
                chat->state[user].labelIds.removeAll(id(r));
            return done(QStringLiteral("Label deleted"));
        });
    });
    s.api("POST", "/labels/{labelId}/attach/{conversationId}", [&s](const StandRequest &r) {
        return withChat(s, r, Kind::Conversation, id(r, "conversationId"), [&](qint64 user, Chat &chat) {
            const qint64 labelId = id(r, "labelId");
            // The search covers the caller's own labels, so an id belonging to another user
            // answers 404.
            if (indexOf(s.world().chats().labelsOf(user), labelId) < 0)
                return labelNotFound();
            QList<qint64> &attached = chat.state[user].labelIds;
            // Attaching the same label twice keeps a single entry and gives the same answer.
            if (!attached.contains(labelId))
                attached.append(labelId);
            return data(QJsonObject{{"label_id", labelId}, {"conversation_id", chat.id}});
        });
    });
}

StandRouteModule labelsRoutes(installLabelsRoutes);

} // namespace
