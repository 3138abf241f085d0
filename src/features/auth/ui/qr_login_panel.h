#pragma once

#include <QWidget>

class ApiService;
class AuthNotifier;
class Clock;
class DesktopTheme;
class Preferences;
class QLabel;
class QPushButton;
class QStackedWidget;
class QrCodeView;
class QrLoginController;

// "Log in with QR code": shows the QR code of a fresh sign-in session and waits for the phone to
// approve it, or the expired view, or an error with "Try again". Destroying the panel stops all
// polling. signedIn() fires once the approved session signed this device in.
class QrLoginPanel : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        DesktopTheme &theme;
        ApiService &api;
        AuthNotifier &auth;
        Clock &clock;
        Preferences &prefs;
    };
    explicit QrLoginPanel(const Deps &deps, QWidget *parent = nullptr);

    [[nodiscard]] QrLoginController &controller() const { return *_controller; }
    [[nodiscard]] QrCodeView *codeView() const { return _code; }
    // The view shown now: "loading", "error", "expired" or "code".
    [[nodiscard]] QString currentView() const;
    [[nodiscard]] QLabel *errorLabel() const { return _errorText; }
    [[nodiscard]] QLabel *waitingLabel() const { return _waiting; }
    [[nodiscard]] QPushButton *tryAgainButton() const { return _tryAgain; }
    [[nodiscard]] QPushButton *refreshButton() const { return _refresh; }

Q_SIGNALS:
    void signedIn();

private:
    void refresh();

    QrLoginController *_controller;
    QStackedWidget *_views;
    QWidget *_loadingView;
    QWidget *_errorView;
    QWidget *_expiredView;
    QWidget *_codeView;
    QLabel *_errorText;
    QPushButton *_tryAgain;
    QPushButton *_refresh;
    QrCodeView *_code;
    QLabel *_waiting;
};
