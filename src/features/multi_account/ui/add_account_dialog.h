#pragma once

#include "features/multi_account/add_account_sign_in.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

// Signs another account in on this device, by phone number and code or by QR code, while the
// current account stays signed in until the new one is verified. Shown in the centred modal;
// signedIn() fires once the new account is the current one. Closing it changes nothing.
class AddAccountDialog : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        ApiService &api;
        AddAccountSignIn::Session session;
        // The QR-code sign-in panel; `signedIn` runs once its session signed this device in.
        std::function<QWidget *(std::function<void()> signedIn)> qrSignIn;
    };
    explicit AddAccountDialog(Deps deps, QWidget *parent = nullptr);

    // The step shown: "phone", "code" or "qr".
    [[nodiscard]] QString step() const;
    [[nodiscard]] QString error() const;
    void submitPhone();
    void submitCode();
    void showQr();

Q_SIGNALS:
    void signedIn();

private:
    QCoro::Task<> requestCode(QString phone);
    QCoro::Task<> verify(QString phone, QString code);
    void setBusy(bool busy);
    void setError(const QString &error);

    std::function<QWidget *(std::function<void()> signedIn)> _qrSignIn;
    AddAccountSignIn _signIn;
    QStackedWidget *_steps;
    QLineEdit *_phone;
    QLineEdit *_code;
    QPushButton *_sendCode;
    QPushButton *_verify;
    QLabel *_codeHint;
    QLabel *_error;
    QString _normalizedPhone;
};
