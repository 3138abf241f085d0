#pragma once

#include "core/providers/core_providers.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class HistoryListWidget;
class PhoneChatDirectory;
class QWidget;
class RouteNavigator;
class ShareService;
class UrlOpener;

// What a tap on a link or a phone number in a message does. Web links open in the app when they
// point at a world-feed post, else in the desktop's handler ("www." links get "https://"). A
// number opens a small dialog: chat with it, invite it, or copy it. Toasts and navigation are
// skipped once the widget the actions belong to has gone. Everything in the Deps must outlive
// the object.
class MessageLinkActions : public QObject {
    Q_OBJECT
public:
    struct Deps {
        const RouteNavigator &router;
        UrlOpener &urlOpener;
        PhoneChatDirectory &phones;
        ShareService &share;
        QString publicWebUrl; // the service's public page, named in an invitation
        CurrentSectionNotifier &section;
        SelectedConversationNotifier &selectedConversation;
        // Opens a world-feed post link in the program; false when the text is no such link.
        std::function<bool(const QString &url)> openWorldFeedUrl;
    };

    MessageLinkActions(Deps deps, QWidget *context);

    // Hands every link and number tapped in `list` to these actions.
    void attachTo(HistoryListWidget *list);

    void openUrl(const QString &tapped);
    // Opens the dialog for a normalised number; it closes itself when a row is chosen.
    void openPhone(const QString &number);
    // The dialog's "Chat with": an existing chat, else the account behind the number (a new chat
    // when needed); the info toast when nobody has an account with that number.
    [[nodiscard]] QCoro::Task<> startChatWithPhone(QString number);
    void invite();
    void copyNumber(const QString &number);
    // Shows the chats section with the conversation selected.
    void navigateToConversation(qint64 conversationId);

private:
    Deps _d;
    QPointer<QWidget> _context;
};
