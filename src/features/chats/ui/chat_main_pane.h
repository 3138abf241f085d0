#pragma once

#include <QWidget>

#include <functional>

class Preferences;
class QLabel;
class QStackedWidget;
class QToolButton;

// The right-hand pane of the main screen, by the current section: a section's own screen (a
// titled stand-in until that section is built), the selected channel in the channels section,
// and in the chats section the selected chat (its title over the chat background until the chat
// views exist) or the empty pane with its three actions.
class ChatMainPane : public QWidget {
    Q_OBJECT
public:
    // `prefs` keeps whether the shortcuts hint was dismissed.
    ChatMainPane(Preferences &prefs, bool dark, QWidget *parent = nullptr);

    // `chatTitle` names the selected conversation or group; empty when nothing is selected. In
    // the chats section `makeChatView`, when given, builds the chat's own view (the pane owns
    // it); the view stays while `chatKey` names the same chat and goes when anything else shows.
    void showContent(const QString &section, const QString &chatTitle, const std::function<QWidget *()> &makeChatView = {},
                     const QString &chatKey = {});
    // The selected chat's view, or null.
    [[nodiscard]] QWidget *chatView() const { return _chatView; }

    [[nodiscard]] QString contentKey() const { return _key; }
    [[nodiscard]] QString headline() const;
    [[nodiscard]] QToolButton *newChatAction() const { return _newChat; }

Q_SIGNALS:
    void newChatRequested(QWidget *anchor);
    void newGroupRequested();
    void archivedRequested();

private:
    QWidget *emptyPane(Preferences &prefs, bool dark);

    void dropChatView();

    QString _key;
    QWidget *_chatView = nullptr;
    QStackedWidget *_stack;
    QWidget *_empty;
    QWidget *_titled;
    QLabel *_title;
    QLabel *_subtitle;
    QToolButton *_newChat = nullptr;
};
