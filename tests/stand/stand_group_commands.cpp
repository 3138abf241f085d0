// Commands that let a person (or a test) act as the other members of a group or channel: a named
// member types or records, a member reads (the open group hears "GroupMessageReadEvent"), an
// owner locks the group or promotes a member, a group call ends, or a channel member stops
// following it. Edits and deletions of group messages are "edit group …" and "unsend group …".
#include "realtime_server.h"
#include "stand_chat_pushes.h"
#include "stand_control.h"
#include "stand_server.h"

#include <optional>
#include <variant>

namespace {

using Kind = StandChatWorld::Kind;
using Chat = StandChatWorld::Chat;

// The shared first step of these commands: it turns the first word into a group, or into the
// refusal that the caller hands straight back. A missing word arrives as an empty string, which is
// no number, so it is refused as well. The pointer in the variant is never null and leads to the
// world's own chat, so what a command changes through it stays changed.
std::variant<Chat *, StandControlAnswer> namedGroup(StandServer &s, const QString &word)
{
    bool ok = false;
    const qint64 id = word.toLongLong(&ok);
    // A word that is no number and an id without a group both end as null here, and so share one
    // refusal.
    Chat *chat = ok ? s.world().chats().chat(Kind::Group, id) : nullptr;
    if (!chat)
        return StandControlAnswer::refused(QStringLiteral("no group \"%1\"").arg(word));
    return chat;
}

// "<group> <member> [off]": the member's typing or recording on the group's channel.
StandControlAnswer groupActivity(StandServer &s, const QStringList &args, bool recording)
{
    auto found = namedGroup(s, args.value(0));
    // The refusal has to be ruled out first, because std::get below throws when the variant holds
    // the other alternative.
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    Chat &group = *std::get<Chat *>(found);
    // A word that is no number becomes 0 and is left to the membership check; the refusal then
    // quotes the word as it was typed.
    const qint64 member = args.value(1).toLongLong();
    if (!group.hasMember(member))
        return StandControlAnswer::refused(QStringLiteral("user \"%1\" is not in group %2").arg(args.value(1)).arg(group.id));
    // Only the exact word "off" stops the activity; a missing or different third word starts it.
    // So "7 12 off" reports user 12 of group 7 as stopped, and "7 12" as started.
    const bool on = args.value(2) != u"off";
    StandChatPushes::pushGroupActivity(s, group, member, recording, on);
    return StandControlAnswer::done(QStringLiteral("user %1 %2 %3").arg(member).arg(on ? "started" : "stopped", recording ? "recording" : "typing"));
}

// Fixes the activity flag, since a command's handler receives just the server and the words.
StandControlAnswer typeInGroup(StandServer &s, const QStringList &args)
{
    return groupActivity(s, args, false);
}

StandControlAnswer recordInGroup(StandServer &s, const QStringList &args)
{
    return groupActivity(s, args, true);
}

// Only sends the event: the group is looked up for its id, and nothing is marked as read here. The
// payload names no member, which is why the command asks for none.
StandControlAnswer groupReadEvent(StandServer &s, const QStringList &args)
{
    auto found = namedGroup(s, args.value(0));
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    const Chat &group = *std::get<Chat *>(found);
    StandRealtime::of(s).push(QStringLiteral("private-group.%1").arg(group.id), QStringLiteral("GroupMessageReadEvent"),
                              QJsonObject{{"group_id", group.id}, {"read_at", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
    return StandControlAnswer::done(QStringLiteral("a member of group %1 read it").arg(group.id));
}

// Sets the flag from the word instead of toggling it, so repeating a command changes nothing. No
// event is pushed from here.
StandControlAnswer lock(StandServer &s, const QStringList &args)
{
    auto found = namedGroup(s, args.value(0));
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    Chat &group = *std::get<Chat *>(found);
    group.messageLock = args.value(1) != u"off";
    return StandControlAnswer::done(QStringLiteral("group %1 is %2").arg(group.id).arg(group.messageLock ? "locked" : "open"));
}

StandControlAnswer promote(StandServer &s, const QStringList &args)
{
    auto found = namedGroup(s, args.value(0));
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    Chat &group = *std::get<Chat *>(found);
    const qint64 member = args.value(1).toLongLong();
    // Checked before the insert, so that this command adds no admin who is outside the group.
    if (!group.hasMember(member))
        return StandControlAnswer::refused(QStringLiteral("user \"%1\" is not in group %2").arg(args.value(1)).arg(group.id));
    group.admins.insert(member);
    return StandControlAnswer::done(QStringLiteral("user %1 is an admin of group %2").arg(member).arg(group.id));
}

// A member of a channel stops following it but still sees it (`is_member` false).
StandControlAnswer unfollow(StandServer &s, const QStringList &args)
{
    auto found = namedGroup(s, args.value(0));
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    Chat &channel = *std::get<Chat *>(found);
    const qint64 member = args.value(1).toLongLong();
    // One refusal covers three cases: a group that is no channel, a user who is not a member, and
    // the owner, who has to stay among the members.
    if (channel.type != u"channel" || !channel.hasMember(member) || channel.ownerId == member)
        return StandControlAnswer::refused(QStringLiteral("user \"%1\" cannot stop following %2").arg(args.value(1)).arg(channel.id));
    // The user changes roles in one go: leaving both members and admins keeps no admin entry
    // behind for somebody who no longer follows, and the previewers entry records that they may
    // still look.
    channel.members.removeAll(member);
    channel.admins.remove(member);
    channel.previewers.insert(member);
    return StandControlAnswer::done(QStringLiteral("user %1 no longer follows channel %2").arg(member).arg(channel.id));
}

// "<group> <session> [seconds]": the group call of that session ended, on "private-group.<id>.call".
StandControlAnswer endGroupCall(StandServer &s, const QStringList &args)
{
    auto found = namedGroup(s, args.value(0));
    if (auto *refused = std::get_if<StandControlAnswer>(&found))
        return *refused;
    const Chat &group = *std::get<Chat *>(found);
    // The session id is passed on as typed, without looking for such a call. "7 abc 90" gives
    // action "ended", session_id "abc" and duration 90; without the third word the duration key is
    // absent, not 0.
    QJsonObject payload{{"action", "ended"}, {"session_id", args.value(1)}};
    if (args.size() > 2)
        payload.insert("duration", args.value(2).toLongLong());
    StandRealtime::of(s).push(QStringLiteral("private-group.%1.call").arg(group.id), QStringLiteral("CallSignal"),
                              QJsonObject{{"group_id", group.id}, {"payload", payload}});
    return StandControlAnswer::done(QStringLiteral("call %1 of group %2 ended").arg(args.value(1)).arg(group.id));
}

// These objects are built during static initialisation, so that main can already look a command up
// by its word. Each ties that word to its usage, its help line and the handler above.
StandControlCommand typeGroupCommand(QStringLiteral("type-group"), QStringLiteral("<group> <member> [off]"),
                                     QStringLiteral("the member starts (or stops) typing in the group"), typeInGroup);
StandControlCommand recordGroupCommand(QStringLiteral("record-group"), QStringLiteral("<group> <member> [off]"),
                                       QStringLiteral("the member starts (or stops) recording a voice note in the group"), recordInGroup);
StandControlCommand groupReadEventCommand(QStringLiteral("group-read-event"), QStringLiteral("<group>"),
                                          QStringLiteral("a member reads the group (its open view fetches receipts again)"), groupReadEvent);
StandControlCommand lockCommand(QStringLiteral("lock"), QStringLiteral("<group> [off]"), QStringLiteral("only admins may write in the group"), lock);
StandControlCommand promoteCommand(QStringLiteral("promote"), QStringLiteral("<group> <member>"), QStringLiteral("the member becomes an admin"),
                                   promote);
StandControlCommand unfollowCommand(QStringLiteral("unfollow"), QStringLiteral("<channel> <member>"),
                                    QStringLiteral("the member stops following the channel but still sees it"), unfollow);
StandControlCommand endGroupCallCommand(QStringLiteral("end-group-call"), QStringLiteral("<group> <session> [seconds]"),
                                        QStringLiteral("the group call of that session ends"), endGroupCall);

} // namespace
