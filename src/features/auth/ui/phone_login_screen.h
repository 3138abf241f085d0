#pragma once

#include "features/auth/login_country.h"
#include "features/auth/ui/qr_login_panel.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class AuthNotifier;
class BusyButton;
class CentredModal;
class CountryButton;
class CountryPickerDialog;
class ErrorBox;
class DesktopTheme;
class FlagPictures;
class QLabel;
class QLineEdit;
class QPushButton;
class SignInNavigator;
class UrlOpener;

// The screen of "/login": the user picks a country, types a phone number and asks for a one-time
// code, then moves on to "/verify?phone=…". A second button opens the QR-code login. Phone login
// works for Ghana only. What `Deps` refers to outlives the screen.
class PhoneLoginScreen : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        DesktopTheme &theme;
        AuthNotifier &auth;
        SignInNavigator &navigator;
        UrlOpener &urlOpener;
        // The service's own site (the API's scheme, host and port), where the public pages live.
        QString webOrigin;
        QrLoginPanel::Deps qr;
        // The country button's and the country picker's flags.
        FlagPictures &flags;
    };
    explicit PhoneLoginScreen(Deps deps, QWidget *parent = nullptr);
    // Closes the QR dialog when it is still open.
    ~PhoneLoginScreen() override;

    // "Continue" or Enter: validates, asks for a code, and on success goes to the code screen.
    void submit();
    void showCountryPicker();
    void showQrLogin();
    // A supported country becomes the selected one; another shows a toast and keeps Ghana.
    void onCountrySelected(const LoginCountry &country);

    // The field's validation message for `text`, or none when it is valid.
    [[nodiscard]] std::optional<QString> validatePhone(const QString &text) const;

    [[nodiscard]] const LoginCountry &selectedCountry() const { return _country; }
    [[nodiscard]] bool isSubmitting() const { return _submitting; }
    [[nodiscard]] QLineEdit *phoneField() const { return _phone; }
    [[nodiscard]] CountryButton *countryButton() const { return _countryButton; }
    [[nodiscard]] QPushButton *continueButton() const;
    [[nodiscard]] QPushButton *qrButton() const { return _qrButton; }
    [[nodiscard]] QLabel *fieldError() const { return _fieldError; }
    // "Your session has ended…": visible while the service's ending of the last session is news.
    [[nodiscard]] QLabel *sessionNotice() const { return _sessionNotice; }
    [[nodiscard]] ErrorBox *errorBox() const { return _errorBox; }
    [[nodiscard]] CountryPickerDialog *countryPicker() const;
    // The centred modal holding the QR login panel while it is open.
    [[nodiscard]] CentredModal *qrDialog() const;

private:
    QCoro::Task<> requestCode(QString phone);
    void setSubmitting(bool submitting);
    void setError(const std::optional<QString> &error);
    void refreshCountryButton();
    void openUrl(const QString &link);

    Deps _deps;
    AuthNotifier &_auth;
    SignInNavigator &_navigator;
    LoginCountry _country;
    bool _submitting = false;

    QLabel *_sessionNotice;
    CountryButton *_countryButton;
    QLineEdit *_phone;
    QLabel *_fieldError;
    ErrorBox *_errorBox;
    BusyButton *_continue;
    QPushButton *_qrButton;
    QPointer<CountryPickerDialog> _picker;
    QPointer<CentredModal> _qrDialog;
};
