/*
 * Runs the sign-in of another account as a stack of steps above one shared error line. The phone
 * step checks and normalises the number, requestCode() asks for a code and moves on to the code
 * step, and verify() sends that code with the stored number. A successful verification or the
 * callback given to the QR panel emits signedIn(); closing the dialog is left to the listener.
 * Both requests disable the two submit buttons while they wait, and the submit methods read that
 * state as their busy flag.
 */
#include "features/multi_account/ui/add_account_dialog.h"

#include "core/async/launch.h"
#include "utils/phone_matcher.h"
#include "widgets/account_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

QPushButton *button(const QString &text, const char *role, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(role));
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// The phone step must be added first and the code step second, because the back button and
// requestCode() select them by index 0 and 1. Enter in a field and a click on its button share one
// handler.
AddAccountDialog::AddAccountDialog(Deps deps, QWidget *parent)
    : QWidget(parent), _qrSignIn(std::move(deps.qrSignIn)), _signIn(deps.api, std::move(deps.session))
{
    setObjectName(QStringLiteral("AddAccountDialog"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    // Set ahead of the style sheet, as Qt does not re-evaluate property selectors when a dynamic
    // property changes later.
    setProperty("accountPage", true);
    setStyleSheet(AccountPage::styleSheet());
    setMinimumWidth(380);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 24);
    column->setSpacing(12);
    _steps = new QStackedWidget(this);
    column->addWidget(_steps);
    _error = AccountPage::label(QString(), "small", this);
    _error->setStyleSheet(QStringLiteral("color: #E53935;"));
    _error->setWordWrap(true);
    _error->hide();
    column->addWidget(_error);

    auto *phoneStep = new QWidget;
    // The object names of the steps are what step() returns, so callers see them.
    phoneStep->setObjectName(QStringLiteral("phone"));
    auto *phoneColumn = new QVBoxLayout(phoneStep);
    phoneColumn->setContentsMargins(0, 0, 0, 0);
    phoneColumn->setSpacing(12);
    phoneColumn->addWidget(AccountPage::label(QStringLiteral("Enter the phone number of the account to add. You stay signed in until it is verified."),
                                              "secondary", phoneStep));
    _phone = new QLineEdit(phoneStep);
    _phone->setObjectName(QStringLiteral("phoneField"));
    _phone->setPlaceholderText(QStringLiteral("0XX XXX XXXX"));
    connect(_phone, &QLineEdit::returnPressed, this, &AddAccountDialog::submitPhone);
    phoneColumn->addWidget(_phone);
    _sendCode = button(QStringLiteral("Continue"), "primaryButton", phoneStep);
    connect(_sendCode, &QPushButton::clicked, this, &AddAccountDialog::submitPhone);
    phoneColumn->addWidget(_sendCode);
    QPushButton *qr = button(QStringLiteral("Log in with QR code"), "textButton", phoneStep);
    connect(qr, &QPushButton::clicked, this, &AddAccountDialog::showQr);
    phoneColumn->addWidget(qr, 0, Qt::AlignHCenter);
    _steps->addWidget(phoneStep);

    auto *codeStep = new QWidget;
    codeStep->setObjectName(QStringLiteral("code"));
    auto *codeColumn = new QVBoxLayout(codeStep);
    codeColumn->setContentsMargins(0, 0, 0, 0);
    codeColumn->setSpacing(12);
    _codeHint = AccountPage::label(QString(), "secondary", codeStep);
    codeColumn->addWidget(_codeHint);
    _code = new QLineEdit(codeStep);
    _code->setObjectName(QStringLiteral("codeField"));
    _code->setPlaceholderText(QStringLiteral("000000"));
    _code->setMaxLength(6);
    _code->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(_code, &QLineEdit::returnPressed, this, &AddAccountDialog::submitCode);
    codeColumn->addWidget(_code);
    _verify = button(QStringLiteral("Verify"), "primaryButton", codeStep);
    connect(_verify, &QPushButton::clicked, this, &AddAccountDialog::submitCode);
    codeColumn->addWidget(_verify);
    QPushButton *back = button(QStringLiteral("Use another number"), "textButton", codeStep);
    // The phone field keeps its text, so the number can be corrected instead of typed again.
    connect(back, &QPushButton::clicked, this, [this] {
        setError(QString());
        _steps->setCurrentIndex(0);
    });
    codeColumn->addWidget(back, 0, Qt::AlignHCenter);
    _steps->addWidget(codeStep);
    setFocusProxy(_phone);
}

QString AddAccountDialog::step() const
{
    return _steps->currentWidget()->objectName();
}

QString AddAccountDialog::error() const
{
    // isHidden() reads the label's own flag, so the message is also reported while the dialog
    // itself is not on screen.
    return _error->isHidden() ? QString() : _error->text();
}

void AddAccountDialog::submitPhone()
{
    // Enter in the field gets here without passing the disabled button, so this test is what stops
    // a second request while one is running.
    if (!_sendCode->isEnabled())
        return;
    if (!PhoneMatcher::isValidGhanaLoginPhone(_phone->text())) {
        setError(QStringLiteral("Enter a valid phone number"));
        return;
    }
    // Kept apart from the field, so that verification uses the number the code was requested for
    // even if the field is edited afterwards.
    _normalizedPhone = PhoneMatcher::normalizeGhanaLoginPhone(_phone->text());
    launchGuarded(requestCode(_normalizedPhone), QStringLiteral("Add account code request"));
}

QCoro::Task<> AddAccountDialog::requestCode(QString phone)
{
    QPointer<AddAccountDialog> self(this);
    setBusy(true);
    setError(QString());
    // No value means success; otherwise the value is the message to show.
    const std::optional<QString> failure = co_await _signIn.requestCode(phone);
    if (!stillAlive(self))
        co_return;
    setBusy(false);
    if (failure) {
        setError(*failure);
        co_return;
    }
    _codeHint->setText(QStringLiteral("Enter the 6-digit code sent to ") + phone);
    // Removes digits left from an earlier attempt, which belong to an older code.
    _code->clear();
    _steps->setCurrentIndex(1);
    _code->setFocus();
}

void AddAccountDialog::submitCode()
{
    if (!_verify->isEnabled())
        return;
    // Counted after trimming: five digits and a blank make six characters but only five remain, so
    // they are refused.
    if (_code->text().trimmed().size() != 6) {
        setError(QStringLiteral("Enter the 6-digit code"));
        return;
    }
    launchGuarded(verify(_normalizedPhone, _code->text().trimmed()), QStringLiteral("Add account verification"));
}

QCoro::Task<> AddAccountDialog::verify(QString phone, QString code)
{
    QPointer<AddAccountDialog> self(this);
    setBusy(true);
    setError(QString());
    const std::optional<QString> failure = co_await _signIn.verify(phone, code);
    if (!stillAlive(self))
        co_return;
    setBusy(false);
    if (failure) {
        setError(*failure);
        co_return;
    }
    // The last step on purpose: a listener may close the dialog in response, so nothing of it is
    // used afterwards.
    Q_EMIT signedIn();
}

// The panel is created on demand and handed to the stack. Its callback holds a QPointer, so a
// sign-in reported after the dialog has gone is ignored.
void AddAccountDialog::showQr()
{
    setError(QString());
    QPointer<AddAccountDialog> self(this);
    QWidget *panel = _qrSignIn([self] {
        if (self)
            Q_EMIT self->signedIn();
    });
    panel->setObjectName(QStringLiteral("qr"));
    _steps->addWidget(panel);
    _steps->setCurrentWidget(panel);
}

// Covers both steps at once, because the user can go back to the phone step while a code is being
// verified; Continue then stays off until the answer is in.
void AddAccountDialog::setBusy(bool busy)
{
    _sendCode->setEnabled(!busy);
    _verify->setEnabled(!busy);
}

// An empty text hides the line, so passing QString() is how an earlier error is cleared.
void AddAccountDialog::setError(const QString &error)
{
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
}
