#pragma once

#include <QWidget>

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

    // `chatTitle` names the selected conversation or group; empty when nothing is selected.
    void showContent(const QString &section, const QString &chatTitle);

    [[nodiscard]] QString contentKey() const { return _key; }
    [[nodiscard]] QString headline() const;
    [[nodiscard]] QToolButton *newChatAction() const { return _newChat; }

Q_SIGNALS:
    void newChatRequested(QWidget *anchor);
    void newGroupRequested();
    void archivedRequested();

private:
    QWidget *emptyPane(Preferences &prefs, bool dark);

    QString _key;
    QStackedWidget *_stack;
    QWidget *_empty;
    QWidget *_titled;
    QLabel *_title;
    QLabel *_subtitle;
    QToolButton *_newChat = nullptr;
};
