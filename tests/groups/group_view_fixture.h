#pragma once

#include "../chat_view/chat_view_fixture.h"
#include "data/groups/group_info_provider.h"
#include "features/groups/group_chat_layer.h"
#include "stand_control.h"

// The chat view opened on a group or channel of the stand-in's world, signed in as Ada.
struct GroupViewFixture : ChatViewFixture {
    // A group of the world with Ada in it, owned by `owner`; `members` besides Ada and the owner.
    StandChatWorld::Chat &group(qint64 owner, const QString &type = QStringLiteral("group"), const QList<qint64> &members = {3})
    {
        QList<qint64> everyone{owner};
        for (const qint64 m : QList<qint64>{kMe} + members)
            if (!everyone.contains(m))
                everyone.append(m);
        return server.world().chats().createGroup(owner, QStringLiteral("Kente Circle"), type, QStringLiteral("Weaving news"), everyone);
    }

    ChatView &openGroup(const StandChatWorld::Chat &chat, std::optional<qint64> scrollTo = std::nullopt)
    {
        ChatViewInputs inputs;
        inputs.chat = ChatRef::group(chat.id);
        inputs.title = chat.name;
        inputs.memberCount = chat.members.size();
        inputs.isChannel = chat.type == u"channel";
        inputs.scrollToMessageId = scrollTo;
        view = new ChatView(deps(), inputs, &window);
        view->resize(window.size());
        window.show();
        return *view;
    }

    [[nodiscard]] GroupChatLayer &layer() const { return *static_cast<GroupChatLayer *>(view->groupLayer()); }

    // The group's served messages as its cache holds them after an earlier visit.
    void cacheGroup(const StandChatWorld::Chat &chat, qsizetype from, qsizetype count)
    {
        QList<Message> messages;
        for (qsizetype i = from; i < from + count && i < chat.messages.size(); ++i)
            messages.append(Message::fromJson(server.world().chats().messageJson(chat, chat.messages[i], kMe), StorageUrlResolver()));
        await(container.read(localStorageServiceProvider).saveMessages(ChatRef::group(chat.id), messages));
    }

    void waitForGroupChannel(qint64 groupId)
    {
        QTRY_COMPARE(realtime().subscriberCount(QStringLiteral("private-group.%1").arg(groupId)), 1);
        QTRY_COMPARE(realtime().subscriberCount(QStringLiteral("private-group.%1.call").arg(groupId)), 1);
    }

    void control(const QString &command) { QVERIFY(StandControlCommand::runWords(server, command.split(u' ')).ok); }
    void pushToGroup(qint64 groupId, const QString &event, const QJsonObject &data)
    {
        realtime().push(QStringLiteral("private-group.%1").arg(groupId), event, data);
    }
};
