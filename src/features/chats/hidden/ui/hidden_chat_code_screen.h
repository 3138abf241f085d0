#pragma once

#include <QCoroTask>
#include <QVariant>
#include <QWidget>

class HiddenChatService;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

enum class HiddenChatCodeMode { create, unlock };
[[nodiscard]] QString toString(HiddenChatCodeMode mode);

// Creates the secret code of locked chats or asks for it. Closes with the entered code (create),
// with true after a correct code (unlock), or with nothing (the close button). The code is checked
// off the UI thread while Continue shows busy.
class HiddenChatCodeScreen : public QWidget {
    Q_OBJECT
public:
    HiddenChatCodeScreen(HiddenChatCodeMode mode, HiddenChatService &service, QWidget *parent = nullptr);

    [[nodiscard]] HiddenChatCodeMode mode() const { return _mode; }
    [[nodiscard]] bool isBusy() const { return _busy; }
    [[nodiscard]] QString error() const;
    // What Continue and Enter do.
    void submit();

Q_SIGNALS:
    // The screen's answer; an invalid value means it was closed without one.
    void finished(const QVariant &result);

private:
    QCoro::Task<> verify(QString code);
    void setBusy(bool busy);
    void showError(const QString &error);

    HiddenChatCodeMode _mode;
    HiddenChatService &_service;
    QLineEdit *_input;
    QToolButton *_reveal;
    QPushButton *_continue;
    QLabel *_error;
    bool _busy = false;
};
