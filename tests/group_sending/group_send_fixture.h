#pragma once

#include "../groups/group_view_fixture.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/message_bubble.h"
#include "widgets/snackbar_helper.h"

#include <QFile>
#include <QImage>

// Ada's group "Kente Circle" (owned by Ben, with Chidi) open in the chat view against the
// stand-in, with what its sends left behind: the posts and uploads the stand-in recorded, the
// entries the view shows and the toast of the moment.
struct GroupSendFixture {
    // `prepare` puts a test's fakes in the view's collaborators before the view opens.
    explicit GroupSendFixture(const std::function<void(ChatViewDeps &)> &prepare = {}) : chat(f.group(2)), view(open(f, chat, prepare))
    {
        QTRY_VERIFY(!view.state().isLoading);
        f.waitForGroupChannel(chat.id);
        SnackbarHelper::removeCurrent();
    }
    ~GroupSendFixture() { SnackbarHelper::removeCurrent(); }

    // The group opened again (after the test put messages in the stand-in's world): the view
    // that reads them.
    ChatView &reopen()
    {
        delete f.view;
        ChatView &again = f.openGroup(chat);
        again.show();
        return again;
    }

    // A real picture (a PNG of `colour`) in the sandbox.
    [[nodiscard]] QString photo(const QString &name, QColor colour = QColor(0xFF2E7D32)) const
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = f.sandbox.path(name);
        if (!image.save(path, "PNG"))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    [[nodiscard]] QString path(const char *tail) const { return QStringLiteral("/groups/%1").arg(chat.id) + QLatin1String(tail); }
    [[nodiscard]] QString pattern(const char *tail) const { return QStringLiteral("/api/v1/groups/{id}") + QLatin1String(tail); }
    [[nodiscard]] QList<StandRequest> posts(const char *tail) { return f.requests(QStringLiteral("POST"), path(tail)); }
    [[nodiscard]] QList<StandRequest> uploads() { return f.requests(QStringLiteral("POST"), QStringLiteral("/attachments")); }

    // The entries the view shows, oldest first.
    [[nodiscard]] const QList<Message> &shown() const { return view.state().messages; }
    // The shown entry of that client uuid; an empty message when there is none.
    [[nodiscard]] Message entry(const QString &clientUuid) const
    {
        for (const Message &m : shown())
            if (m.clientId == clientUuid)
                return m;
        return {};
    }
    [[nodiscard]] qsizetype countOf(const QString &clientUuid) const
    {
        return std::count_if(shown().cbegin(), shown().cend(), [&clientUuid](const Message &m) { return m.clientId == clientUuid; });
    }
    // The bubble of the entry with that client uuid, as the history list paints it.
    [[nodiscard]] MessageBubble *bubbleOf(const QString &clientUuid) const
    {
        HistoryListWidget *history = view.historyList();
        for (int i = 0; i < history->count(); ++i)
            if (auto *bubble = dynamic_cast<MessageBubble *>(history->itemAt(i)); bubble && bubble->message().clientId == clientUuid)
                return bubble;
        return nullptr;
    }
    [[nodiscard]] static QString toast()
    {
        ToastPill *pill = SnackbarHelper::activeToast();
        return pill ? pill->message() : QString();
    }

    static ChatView &open(GroupViewFixture &f, const StandChatWorld::Chat &chat, const std::function<void(ChatViewDeps &)> &prepare)
    {
        if (prepare)
            prepare(f.deps());
        return f.openGroup(chat);
    }

    GroupViewFixture f;
    StandChatWorld::Chat &chat;
    ChatView &view;
};
