/*
 * Builds the sign-in page for a phone number and carries a number from the field to the code
 * screen. The constructor lays out the card, and submit() validates, locks the buttons and
 * launches requestCode(), which awaits the notifier and then either shows its error or queues the
 * move to "/verify". _submitting is the state that keeps a second request out while one is
 * running. The country picker and the QR dialog open beside this path, each tracked by a QPointer
 * that turns null when its window is gone.
 */
#include "features/auth/ui/phone_login_screen.h"

#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/sign_in_navigator.h"
#include "features/auth/ui/country_button.h"
#include "features/auth/ui/country_picker_dialog.h"
#include "features/auth/ui/qr_login_panel.h"
#include "features/auth/ui/sign_in_parts.h"
#include "platform/files/url_opener.h"
#include "utils/phone_matcher.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_theme.h"
#include "widgets/linked_text.h"
#include "widgets/snackbar_helper.h"
#include "widgets/wrapped_label.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The line goes out under the lcAuth category, so logging rules can switch it off. noquote() keeps
// QDebug from putting the string in quotation marks and escaping it.
void logPhoneLogin(const QString &line)
{
    qCDebug(lcAuth).noquote() << line;
}

// A horizontal rule with "OR" in its middle.
QWidget *orDivider(QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    // The object name matters: SignInStyle::follow looks "phoneDivider" up and fills the strip
    // with the input border colour. Without it the rule would be an invisible, empty widget.
    const auto rule = [row] {
        auto *line = new QWidget(row);
        line->setObjectName(QStringLiteral("phoneDivider"));
        line->setFixedHeight(1);
        return line;
    };
    auto *label = new QLabel(QStringLiteral("OR"), row);
    label->setObjectName(QStringLiteral("smallPrint"));
    // Equal stretch on both rules shares the spare width evenly, which keeps the label in the
    // middle.
    layout->addWidget(rule(), 1);
    layout->addWidget(label);
    layout->addWidget(rule(), 1);
    return row;
}

} // namespace

// Members are initialised in the order the class declares them, and _deps comes first. The
// references and the flags are therefore read from _deps, since `deps` has already been moved
// from. Widgets created here with `this` as parent move under the card's content when the layouts
// below take them in.
PhoneLoginScreen::PhoneLoginScreen(Deps deps, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _auth(_deps.auth), _navigator(_deps.navigator), _country(defaultLoginCountry()),
      _sessionNotice(new WrappedLabel(QStringLiteral("Your session has ended. Please sign in again."), this)), _countryButton(new CountryButton(_deps.flags, this)),
      _phone(new QLineEdit(this)), _fieldError(new QLabel(this)), _errorBox(new ErrorBox(this)),
      _continue(new BusyButton(QStringLiteral("Continue"), this)), _qrButton(new SignInButton(SignInButton::Kind::outline, QStringLiteral("Log in with QR code"), this))
{

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *logo = new AppLogo(128, SignInIcon::chatBubble, 64, content);
    column->addWidget(logo, 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto *title = new QLabel(QStringLiteral("Welcome to Corvessa"), content);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto *subtitle = new QLabel(QStringLiteral("Enter your phone number to continue"), content);
    subtitle->setObjectName(QStringLiteral("subtitle"));
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    // Shown when the service ended the last session, so the user knows why they see this screen.
    _sessionNotice->setObjectName(QStringLiteral("sessionNotice"));
    _sessionNotice->setAlignment(Qt::AlignCenter);
    _sessionNotice->setContentsMargins(0, 12, 0, 0);
    column->addWidget(_sessionNotice);
    // changed() reports later changes only, so the lambda is also called once by hand to set the
    // notice's first visibility.
    const auto followSessionEnd = [this] { _sessionNotice->setVisible(_auth.value().sessionEnded); };
    connect(&_auth, &StateCellBase::changed, this, followSessionEnd);
    followSessionEnd();
    column->addSpacing(32);

    auto *phoneRow = new SignInFieldFrame(content);
    phoneRow->setObjectName(QStringLiteral("phoneRow"));
    phoneRow->setFixedHeight(52);
    auto *rowLayout = new QHBoxLayout(phoneRow);
    rowLayout->setContentsMargins(4, 0, 8, 0);
    rowLayout->setSpacing(4);
    _countryButton->setObjectName(QStringLiteral("countryButton"));
    _countryButton->setCursor(Qt::PointingHandCursor);
    connect(_countryButton, &QToolButton::clicked, this, &PhoneLoginScreen::showCountryPicker);
    auto *divider = new QWidget(phoneRow);
    divider->setObjectName(QStringLiteral("phoneDivider"));
    divider->setFixedSize(1, 28);
    // The row is the field's box: the field itself is bare.
    SignInStyle::makeBareField(_phone, kSignInFieldPadding);
    _phone->setPlaceholderText(QStringLiteral("24 123 4567"));
    // Ten characters leave room for the leading 0 in front of the nine digits the placeholder
    // shows, as in 0241234567.
    _phone->setMaxLength(10);
    // Digits only: the spaces of the placeholder cannot be typed. An empty text still passes here,
    // and validatePhone() turns it down on submit.
    _phone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), _phone));
    _phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    connect(_phone, &QLineEdit::returnPressed, this, &PhoneLoginScreen::submit);
    rowLayout->addWidget(_countryButton);
    rowLayout->addWidget(divider);
    rowLayout->addWidget(_phone, 1);
    column->addWidget(phoneRow);
    _fieldError->setObjectName(QStringLiteral("fieldError"));
    _fieldError->setContentsMargins(12, 6, 0, 0);
    _fieldError->hide();
    column->addWidget(_fieldError);
    column->addSpacing(16);

    column->addWidget(_errorBox);
    column->addSpacing(16);
    connect(_continue, &QPushButton::clicked, this, &PhoneLoginScreen::submit);
    column->addWidget(_continue);
    column->addSpacing(16);
    column->addWidget(orDivider(content));
    column->addSpacing(16);
    connect(_qrButton, &QPushButton::clicked, this, &PhoneLoginScreen::showQrLogin);
    column->addWidget(_qrButton);
    column->addSpacing(24);

    // The paths below start with a slash, so the origin has to come without one at its end.
    const QString &web = _deps.webOrigin;
    auto *terms = new LinkedText({{QStringLiteral("By continuing, you agree to our "), {}},
                                  {QStringLiteral("Terms of Service"), web + QStringLiteral("/terms-of-service")},
                                  {QStringLiteral(" and "), {}},
                                  {QStringLiteral("Privacy Policy"), web + QStringLiteral("/privacy-policy")},
                                  {QStringLiteral("."), {}}},
                                 content);
    terms->setObjectName(QStringLiteral("smallPrint"));
    terms->setAlignment(Qt::AlignHCenter);
    connect(terms, &LinkedText::linkActivated, this, &PhoneLoginScreen::openUrl);
    column->addWidget(terms);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(24, 24, 24, 24);
    // The content goes in before makePage(), because the styling there walks the widgets that
    // exist at that moment and finds them by object name.
    SignInStyle::addCentredCard(page, this, content);
    SignInStyle::makePage(_deps.theme, this, QStringLiteral("PhoneLoginScreen"));

    // A new user types the number straight away.
    setFocusProxy(_phone);
    // Queued, so the focus is set from the event loop and not before the constructor has returned.
    // With `this` as context the call is dropped if the screen is destroyed first.
    QMetaObject::invokeMethod(this, [this] { _phone->setFocus(); }, Qt::QueuedConnection);

    // Both icons are pixmaps with the colour drawn into them, so a palette change does not reach
    // them and they have to be drawn again. The call after the connect gives them their first
    // look.
    const auto restyle = [this] {
        _qrButton->setIcon(QIcon(signInIcon(SignInIcon::qrScanner, 20, DesktopTheme::current().primary)));
        refreshCountryButton();
    };
    connect(&_deps.theme, &DesktopTheme::changed, this, restyle);
    restyle();
}

// Defined here because turning a BusyButton pointer into a QPushButton pointer needs the full
// class, which the header only declares. The two getters below need the full types of their
// QPointer targets in the same way.
QPushButton *PhoneLoginScreen::continueButton() const
{
    return _continue;
}

CountryPickerDialog *PhoneLoginScreen::countryPicker() const
{
    return _picker;
}

CentredModal *PhoneLoginScreen::qrDialog() const
{
    return _qrDialog;
}

// The first failing check decides the message: with an unsupported country the user reads about
// the country even when the field is empty. Text of blanks alone counts as empty.
std::optional<QString> PhoneLoginScreen::validatePhone(const QString &text) const
{
    if (!_country.isSupported)
        return QStringLiteral("Phone login is only available for Ghana (+233) at the moment");
    if (text.trimmed().isEmpty())
        return QStringLiteral("Please enter your phone number");
    if (!PhoneMatcher::isValidGhanaLoginPhone(text))
        return QStringLiteral("Enter a valid mobile number");
    return std::nullopt;
}

void PhoneLoginScreen::submit()
{
    // The busy state disables the button but not the field, so Enter can still get here during a
    // request.
    if (_submitting) {
        logPhoneLogin(QStringLiteral("🔵 Already submitting, ignoring duplicate call"));
        return;
    }
    const std::optional<QString> invalid = validatePhone(_phone->text());
    // A valid number writes an empty text and hides the label, which clears the message of an
    // earlier try.
    _fieldError->setText(invalid.value_or(QString()));
    _fieldError->setVisible(invalid.has_value());
    if (invalid)
        return;
    _phone->clearFocus();
    // Set before the coroutine is launched: it runs at once up to its first suspension and may
    // already have finished, and cleared the flag, when the call returns. Set afterwards, the
    // screen could stay busy.
    setSubmitting(true);
    setError(std::nullopt);
    launchGuarded(requestCode(PhoneMatcher::normalizeGhanaLoginPhone(_phone->text())), QStringLiteral("Phone login"));
}

// `phone` is taken by value so that it lives in the coroutine's frame across the wait. Failures
// come in two ways, as an error in the notifier's state or as an exception, and both show the
// error and unlock the buttons. On success the screen stays busy until it is replaced.
QCoro::Task<> PhoneLoginScreen::requestCode(QString phone)
{
    QPointer<PhoneLoginScreen> self(this);
    try {
        logPhoneLogin(QStringLiteral("🔵 Starting login with phone: ") + phone);
        co_await _auth.loginWithPhone(phone);
        logPhoneLogin(QStringLiteral("🔵 loginWithPhone completed"));
        // The screen may be destroyed during the wait, and then no member may be touched, not even
        // _auth. The log call above is a free function and uses none.
        if (!stillAlive(self))
            co_return;
        if (const std::optional<QString> error = _auth.value().error) {
            setError(error);
            setSubmitting(false);
            co_return;
        }
        // After the current event: the router replaces this screen when it goes.
        QMetaObject::invokeMethod(
            this,
            [navigator = &_navigator, phone] {
                // Runs after the coroutine may have ended, so it holds copies of the navigator's
                // address and the number. For 0241234567 the location is
                // "/verify?phone=0241234567".
                const QString location = QStringLiteral("/verify?phone=") + phone;
                logPhoneLogin(QStringLiteral("✅ OTP request successful, navigating to ") + location);
                navigator->go(location);
                logPhoneLogin(QStringLiteral("🔵 Navigation call completed"));
            },
            Qt::QueuedConnection);
    } catch (...) {
        // std::current_exception() has a value only while the handler is running, so the text is
        // made here. The check that the screen is alive comes after it, before the first member is
        // used.
        const QString failure = describeException(std::current_exception());
        logPhoneLogin(QStringLiteral("❌ Login exception: ") + failure);
        logPhoneLogin(QStringLiteral("❌ Stack trace: unavailable"));
        if (!stillAlive(self))
            co_return;
        setError(failure);
        setSubmitting(false);
    }
}

// The QR button is locked as well, so a QR sign-in cannot be started from here while a code is
// being requested.
void PhoneLoginScreen::setSubmitting(bool submitting)
{
    _submitting = submitting;
    _continue->setBusy(submitting);
    _qrButton->setEnabled(!submitting);
}

void PhoneLoginScreen::setError(const std::optional<QString> &error)
{
    _errorBox->setError(error);
}

void PhoneLoginScreen::refreshCountryButton()
{
    _countryButton->setCountry(_country);
    _countryButton->setIcon(QIcon(signInIcon(SignInIcon::dropDown, 18, DesktopTheme::current().scheme.onSurface)));
}

void PhoneLoginScreen::showCountryPicker()
{
    // A second click does nothing while the picker exists. Once it is destroyed the QPointer is
    // null and a new one can open.
    if (_picker)
        return;
    _picker = CountryPickerDialog::open(_deps.theme, _deps.flags, this, _country);
    connect(_picker, &CountryPickerDialog::countryChosen, this, &PhoneLoginScreen::onCountrySelected);
}

void PhoneLoginScreen::onCountrySelected(const LoginCountry &country)
{
    if (!country.isSupported) {
        SnackbarHelper::showInfo(this, country.name + QStringLiteral(" is not supported yet"));
        // Falls back to the default country, not to the one selected before. _country is thus
        // either the default or a supported choice.
        _country = defaultLoginCountry();
    } else {
        _country = country;
    }
    refreshCountryButton();
}

void PhoneLoginScreen::showQrLogin()
{
    if (_qrDialog)
        return;
    // No title of its own: the panel carries it. Closing the modal disposes the panel, which stops
    // its polling.
    auto *panel = new QrLoginPanel(_deps.qr);
    CentredModal *modal = openDesktopCenterModal(this, QString(), panel, 380, 0.88);
    // The modal belongs to the window, not to this screen: the router usually replaces the screen
    // as soon as the sign-in state changes, before the panel reports the sign-in.
    connect(panel, &QrLoginPanel::signedIn, modal, [modal, self = QPointer<PhoneLoginScreen>(this)] {
        // The modal is the context of this connection, so it still exists here even when the
        // screen does not. It closes in either case, and only the move to the chats needs the
        // screen.
        modal->dismiss();
        if (self)
            goAfterEvent(self->_navigator, self, QStringLiteral("/chats"));
    });
    _qrDialog = modal;
}

// Qt deletes only the screen's own children, and the modal is not one of them, so it has to be
// closed by hand.
PhoneLoginScreen::~PhoneLoginScreen()
{
    // A QR sign-in that outlives its screen has nothing left to open.
    if (_qrDialog)
        _qrDialog->dismiss();
}

void PhoneLoginScreen::openUrl(const QString &link)
{
    if (!_deps.urlOpener.openUrl(QUrl(link)))
        SnackbarHelper::showError(this, QStringLiteral("Could not open ") + link);
}
