#pragma once

#include "../chat_view/chat_view_fixture.h"
#include "core/connectivity/connectivity_notifier.h"
#include "data/chat_session.h"
#include "features/chats/ui/chat_view/chat_message_sender.h"
#include "widgets/snackbar_helper.h"

#include <QFile>

// The state of a chat view without its widgets: what a sender reads and changes, and what it
// asked the view to do.
class FakeSendHost : public ChatSendHost {
public:
    explicit FakeSendHost(qint64 conversationId, QWidget *toastHost) : _conversationId(conversationId), _toastHost(toastHost)
    {
        state.currentUserId = ChatViewFixture::kMe;
    }

    ChatViewState &sendState() override { return state; }
    ChatRef sendChat() const override { return ChatRef::conversation(_conversationId); }
    QString composerText() const override { return text; }
    void clearComposer() override { text.clear(); }
    void sendStateChanged() override { ++renders; }
    void composerChanged() override {}
    void scrollSendToBottom() override { ++scrolls; }
    QWidget *sendToastContext() override { return _toastHost; }

    ChatViewState state;
    QString text;
    int renders = 0;
    int scrolls = 0;

private:
    qint64 _conversationId;
    QWidget *_toastHost;
};

// A sender for an empty conversation of Ada's with Chidi (user 3) against the stand-in.
struct SendHostFixture {
    static constexpr qint64 kPeer = 3;

    SendHostFixture() : chat(f.emptyConversation(kPeer)), host(chat.id, &f.window), sender(f.deps(), host)
    {
        f.window.resize(800, 600);
        f.window.show();
        SnackbarHelper::removeCurrent();
    }
    ~SendHostFixture() { SnackbarHelper::removeCurrent(); }

    [[nodiscard]] QString file(const QString &name, qint64 size = 2048) const
    {
        const QString path = f.sandbox.path(name);
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        out.write(QByteArray(size, 'v'));
        return path;
    }

    void goOffline()
    {
        f.network.change({ConnectionKind::None});
        QTRY_VERIFY(!f.container.read(connectivityProvider).isOnline());
    }

    [[nodiscard]] ChatSession &session() { return f.container.read(chatSessionProvider); }
    // The chat's entries as the session holds them for the open view: what its bubbles show.
    [[nodiscard]] QList<Message> shown() { return session().messages().window(ChatRef::conversation(chat.id)); }
    // The shown entry of that client uuid; an empty message when there is none.
    [[nodiscard]] Message entry(const QString &clientUuid)
    {
        for (const Message &m : shown())
            if (m.clientId == clientUuid)
                return m;
        return {};
    }
    // What every message on its way was sent with, as the account's file keeps it.
    [[nodiscard]] QList<PendingSendRow> pendingRows() { return f.container.read(localStorageServiceProvider).loadPendingSends(); }
    [[nodiscard]] QList<StandRequest> messagePosts() { return f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/messages").arg(chat.id)); }
    [[nodiscard]] QList<StandRequest> uploads() { return f.requests(QStringLiteral("POST"), QStringLiteral("/attachments")); }
    [[nodiscard]] QString messagesPattern() const { return QStringLiteral("/api/v1/conversations/{id}/messages"); }
    [[nodiscard]] static QString toast()
    {
        ToastPill *pill = SnackbarHelper::activeToast();
        return pill ? pill->message() : QString();
    }

    ChatViewFixture f;
    StandChatWorld::Chat &chat;
    FakeSendHost host;
    ChatMessageSender sender;
};
