#pragma once

#include "core/api/api_service.h"
#include "data/groups/group_info_provider.h"
#include "features/groups/ui/group_info_screen.h"
#include "group_admin_fixture.h"

// The last two get a channel, the others a group; outsider is the one viewer who is not a member.
enum class Viewer { owner, admin, member, follower, outsider };

// The information panel of one group of the stand-in's world, with the program's own actions.
struct GroupInfoFixture : GroupAdminFixture {
    explicit GroupInfoFixture(bool dark = false) : GroupAdminFixture(dark) {}

    // A group (or channel) of Ada, Ben, Chidi and one member without a phone; Ada is `viewer`.
    StandChatWorld::Chat &groupFor(Viewer viewer)
    {
        const bool channel = viewer == Viewer::follower || viewer == Viewer::outsider;
        const qint64 owner = viewer == Viewer::owner ? kMe : 2;
        const qint64 phoneless = server.world().addUser(QString(), QStringLiteral("Efua NoPhone")).id;
        QList<qint64> members{2, 3, phoneless};
        if (viewer != Viewer::outsider)
            members.prepend(kMe);
        StandChatWorld::Chat &chat = server.world().chats().createGroup(owner, QStringLiteral("Kente Circle"), channel ? "channel" : "group",
                                                                        QStringLiteral("Weaving news"), members);
        // createGroup takes only an owner and members, so this role is set on the finished chat.
        if (viewer == Viewer::admin)
            chat.admins.insert(kMe);
        if (viewer == Viewer::outsider)
            chat.previewers.insert(kMe);
        return chat;
    }

    GroupInfoActions actions()
    {
        // The actions keep references to these two, so they must not outlive the fixture's
        // container.
        ChatRepository &repo = container.read(chatRepositoryProvider);
        ApiService &api = container.read(apiServiceProvider);
        GroupInfoActions a;
        a.setMessageLock = [&api](qint64 groupId, bool enabled) -> QCoro::Task<> { co_await api.toggleGroupMessageLock(groupId, enabled); };
        // Any word other than promote and demote means removal.
        a.changeMember = [&repo](qint64 groupId, qint64 userId, QString action) -> QCoro::Task<> {
            if (action == u"promote")
                co_await repo.promoteGroupAdmin(groupId, userId);
            else if (action == u"demote")
                co_await repo.demoteGroupAdmin(groupId, userId);
            else
                co_await repo.removeGroupMember(groupId, userId);
        };
        a.leave = [&repo](qint64 groupId) -> QCoro::Task<> { co_await repo.leaveGroup(groupId); };
        a.afterLeaving = [this](qint64 groupId) { left.append(groupId); };
        a.openEdit = [this](QWidget *, qint64 groupId) { edited.append(groupId); };
        a.inviteInfo = [&api](qint64 groupId) -> QCoro::Task<QJsonValue> { co_return (co_await api.getGroupInviteInfo(groupId)).data; };
        a.generateInvite = [&api](qint64 groupId) -> QCoro::Task<QJsonValue> { co_return (co_await api.generateGroupInvite(groupId)).data; };
        a.shareInApp = [this](QWidget *, const QString &text) { sharedInApp.append(text); };
        // Returning true tells the panel that the mail was handed over.
        a.shareByMail = [this](const QString &subject, const QString &body) {
            mails.append({subject, body});
            return true;
        };
        a.webOrigin = QStringLiteral("https://chat.corvessa.test");
        return a;
    }

    GroupInfoScreen *open(const StandChatWorld::Chat &chat)
    {
        window.resize(420, 900);
        info->refresh(chat.id);
        auto *screen = show(new GroupInfoScreen(*info, actions(), chat.id));
        // QTRY_VERIFY leaves by a bare return, which a function returning a pointer cannot
        // contain, hence the lambda. After a timeout the failure is recorded and the screen is
        // still returned.
        [&] { QTRY_VERIFY(!info->isLoading(chat.id)); }();
        return screen;
    }

    // Waits because the question may appear only after the event loop has run.
    void answerConfirm(const QString &label)
    {
        QTRY_VERIFY(modal());
        pressInModal(label);
    }

    QList<qint64> left;
    QList<qint64> edited;
    QStringList sharedInApp;
    QList<QPair<QString, QString>> mails; // subject, body
};

// Gives the user's id, not the row number: the first member with that exact name, or 0 when there
// is none.
inline qint64 rowOf(GroupInfoScreen *screen, const QString &name)
{
    for (int i = 0; i < screen->members()->rowCount(); ++i)
        if (screen->members()->row(i).user.name == name)
            return screen->members()->row(i).user.id;
    return 0;
}
