#pragma once

#include <QCoroTask>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "core/async/clock.h"

class AuthNotifier;
class BusyButton;
class ErrorBox;
class OtpCodeBox;
class DesktopTheme;
class QPushButton;
class SignInNavigator;

// The screen of "/verify": takes the six-digit code sent to `phone` ("0" + 9 digits), verifies
// it and opens the chats; re-sends the code after a 30 s cooldown; accepts a pasted code. With
// an empty phone it goes back to "/login". What `Deps` refers to outlives it.
class OtpVerifyScreen : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString phone READ phone CONSTANT)
public:
    static constexpr int kCooldownSeconds = 30;

    struct Deps {
        DesktopTheme &theme;
        AuthNotifier &auth;
        Clock &clock;
        SignInNavigator &navigator;
        // Once signed in, before the chats open: what was loaded for the account before is dropped.
        std::function<void()> accountChanged;
    };
    OtpVerifyScreen(Deps deps, QString phone, QWidget *parent = nullptr);

    [[nodiscard]] const QString &phone() const { return _phone; }
    // The six boxes' texts joined in order.
    [[nodiscard]] QString code() const;
    [[nodiscard]] OtpCodeBox *box(int index) const { return _boxes.at(std::size_t(index)); }
    [[nodiscard]] QPushButton *confirmButton() const;
    [[nodiscard]] QPushButton *resendButton() const { return _resend; }
    [[nodiscard]] ErrorBox *errorBox() const { return _errorBox; }
    [[nodiscard]] int cooldown() const { return _cooldown; }
    [[nodiscard]] bool isVerifying() const { return _verifying; }

    // Fills the boxes from the digits of `text` (box k gets digit k, or nothing).
    void handlePaste(const QString &text);
    // Fills the boxes from the clipboard's text, when it has any.
    void handleClipboardPaste();
    void verify();
    void resend();

private:
    QCoro::Task<> runVerify(QString code);
    QCoro::Task<> runResend();
    void startCooldown();
    void onBoxChanged(int index);
    void onBoxTapped();
    void setError(const std::optional<QString> &error);
    void refreshButtons();

    std::function<void()> _accountChanged;
    AuthNotifier &_auth;
    Clock &_clock;
    SignInNavigator &_navigator;
    QString _phone;
    bool _verifying = false;
    bool _resending = false;
    bool _filling = false; // the paste handling is writing the boxes
    int _cooldown = 0;
    std::unique_ptr<Clock::Timer> _cooldownTimer;
    std::array<OtpCodeBox *, 6> _boxes{};
    ErrorBox *_errorBox;
    BusyButton *_confirm;
    QPushButton *_resend;
};
