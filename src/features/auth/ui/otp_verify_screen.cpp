/*
 * Collects a six-digit code in six separate boxes, sends it for verification and offers a resend
 * after a cooldown. Edits arrive through onBoxChanged(), which moves the focus, while pasted text
 * is spread over the boxes by handlePaste(). The flags _verifying and _resending and the _cooldown
 * counter decide which actions are open, and refreshButtons() must run after they change for the
 * buttons to follow. Both requests run as coroutines that check whether the screen still exists
 * once the wait is over.
 */
#include "features/auth/ui/otp_verify_screen.h"

#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/sign_in_navigator.h"
#include "features/auth/ui/otp_code_box.h"
#include "features/auth/ui/sign_in_parts.h"
#include "widgets/desktop_theme.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

// Only accountChanged is moved out of deps; deps.theme is still used further down.
OtpVerifyScreen::OtpVerifyScreen(Deps deps, QString phone, QWidget *parent)
    : QWidget(parent), _accountChanged(std::move(deps.accountChanged)), _auth(deps.auth), _clock(deps.clock),
      _navigator(deps.navigator), _phone(std::move(phone)),
      _errorBox(new ErrorBox(this)), _confirm(new BusyButton(QStringLiteral("Confirm"), this)), _resend(new SignInButton(SignInButton::Kind::text, QString(), this))
{

    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("backButton"));
    back->setToolTip(QStringLiteral("Back to phone number"));
    back->setIconSize(QSize(24, 24));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    connect(back, &QToolButton::clicked, this, [this] { goAfterEvent(_navigator, this, QStringLiteral("/login")); });

    auto *content = new QWidget(this);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new AppLogo(96, SignInIcon::sms, 56, content), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    auto *title = new QLabel(QStringLiteral("Verification Code"), content);
    title->setObjectName(QStringLiteral("title"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(8);
    auto *sentTo = new QLabel(QStringLiteral("Enter the code sent to\n") + _phone, content);
    sentTo->setObjectName(QStringLiteral("subtitle"));
    sentTo->setAlignment(Qt::AlignCenter);
    column->addWidget(sentTo);
    auto *change = new SignInButton(SignInButton::Kind::text, QStringLiteral("Change phone number"), content);
    connect(change, &QPushButton::clicked, this, [this] { goAfterEvent(_navigator, this, QStringLiteral("/login")); });
    column->addWidget(change, 0, Qt::AlignHCenter);
    column->addSpacing(24);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    for (int i = 0; i < 6; ++i) {
        auto *entry = new OtpCodeBox(content);
        _boxes.at(std::size_t(i)) = entry;
        row->addWidget(entry);
        connect(entry, &QLineEdit::textChanged, this, [this, i] { onBoxChanged(i); });
        connect(entry, &OtpCodeBox::pasteTyped, this, &OtpVerifyScreen::handlePaste);
        connect(entry, &OtpCodeBox::clipboardPasteRequested, this, &OtpVerifyScreen::handleClipboardPaste);
        connect(entry, &OtpCodeBox::tapped, this, &OtpVerifyScreen::onBoxTapped);
        // The box's validator accepts an empty box, so Enter moves on from it as well; in the last
        // box it submits.
        connect(entry, &QLineEdit::returnPressed, this, [this, i] {
            if (i == 5)
                verify();
            else
                box(i + 1)->setFocus();
        });
    }
    row->addStretch(1);
    column->addLayout(row);
    column->addSpacing(16);
    column->addWidget(_errorBox);
    column->addSpacing(16);
    connect(_confirm, &QPushButton::clicked, this, &OtpVerifyScreen::verify);
    column->addWidget(_confirm);
    column->addSpacing(8);
    connect(_resend, &QPushButton::clicked, this, &OtpVerifyScreen::resend);
    column->addWidget(_resend, 0, Qt::AlignHCenter);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(12, 12, 24, 24);
    page->addWidget(back, 0, Qt::AlignLeft);
    SignInStyle::addCentredCard(page, this, content);
    page->addSpacing(36);
    SignInStyle::makePage(deps.theme, this, QStringLiteral("OtpVerifyScreen"));

    // The icons are drawn in theme colours, so they are made again at each theme change and once
    // below for the first look.
    const auto restyle = [back, change] {
        const ThemeData &theme = DesktopTheme::current();
        back->setIcon(QIcon(signInIcon(SignInIcon::backArrow, 24, theme.scheme.onSurface)));
        change->setIcon(QIcon(signInIcon(SignInIcon::edit, 16, theme.primary)));
    };
    connect(&deps.theme, &DesktopTheme::changed, this, restyle);
    restyle();
    refreshButtons();

    // Both after the first frame: the route is fully shown before it is replaced or focused.
    if (_phone.isEmpty()) {
        // Without a phone number there is nothing to verify, so neither the cooldown nor the focus
        // is set up.
        goAfterEvent(_navigator, this, QStringLiteral("/login"));
        return;
    }
    startCooldown();
    QMetaObject::invokeMethod(this, [this] { box(0)->setFocus(); }, Qt::QueuedConnection);
}

QPushButton *OtpVerifyScreen::confirmButton() const
{
    return _confirm;
}

QString OtpVerifyScreen::code() const
{
    QString joined;
    for (const OtpCodeBox *b : _boxes)
        joined += b->text();
    return joined;
}

void OtpVerifyScreen::onBoxChanged(int index)
{
    // handlePaste() sets the boxes one by one and each change lands here; without this check the
    // focus would jump along during the fill.
    if (_filling)
        return;
    // A digit moves the focus on and an emptied box moves it back, except at the two ends: a
    // filled sixth box and an emptied first box keep it.
    const QString text = box(index)->text();
    if (text.size() >= 2)
        handlePaste(text);
    else if (text.size() == 1 && index < 5)
        box(index + 1)->setFocus();
    else if (text.isEmpty() && index > 0)
        box(index - 1)->setFocus();
    update();
}

void OtpVerifyScreen::handlePaste(const QString &text)
{
    QString digits;
    for (const QChar c : text)
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c);
    _filling = true;
    // Filling starts at the first box whichever box took the paste: 12-34 gives 1, 2, 3, 4,
    // empties the last two and focuses the fifth. Digits past the sixth are dropped.
    for (int k = 0; k < 6; ++k) {
        OtpCodeBox *b = box(k);
        b->setText(k < digits.size() ? QString(digits.at(k)) : QString());
        b->deselect();
        b->setCursorPosition(b->text().size());
    }
    _filling = false;
    // With all six filled the focus stays where it was, as there is no seventh box to go to.
    if (digits.size() < 6)
        box(int(digits.size()))->setFocus();
    update();
}

void OtpVerifyScreen::handleClipboardPaste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (!text.isEmpty())
        handlePaste(text);
}

void OtpVerifyScreen::onBoxTapped()
{
    // A tap only takes a code from the clipboard when the clipboard holds exactly one, so that
    // tapping a box to correct a digit never rewrites what was typed.
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    // Trimming lets a code copied with a trailing line break match; handlePaste() drops the white
    // space again when it filters the digits.
    if (sixDigits.match(QGuiApplication::clipboard()->text().trimmed()).hasMatch())
        handleClipboardPaste();
}

void OtpVerifyScreen::startCooldown()
{
    _cooldown = kCooldownSeconds;
    // Shows the full count at once, since the first tick comes a second later.
    refreshButtons();
    _cooldownTimer = _clock.repeating(1000, this, [this] {
        // From 2 the ticks give 1, then 0, where the timer is dropped; refreshButtons() unlocks
        // the resend at exactly 0.
        _cooldown -= 1;
        if (_cooldown < 1)
            _cooldownTimer.reset();
        refreshButtons();
    });
}

void OtpVerifyScreen::setError(const std::optional<QString> &error)
{
    _errorBox->setError(error);
}

void OtpVerifyScreen::refreshButtons()
{
    _confirm->setBusy(_verifying);
    _resend->setText(_cooldown > 0 ? QStringLiteral("Resend code in %1 seconds").arg(_cooldown) : QStringLiteral("Resend code"));
    _resend->setEnabled(_cooldown == 0 && !_verifying && !_resending);
}

void OtpVerifyScreen::verify()
{
    if (_verifying)
        return;
    const QString entered = code();
    // Each box holds at most one digit, so six characters mean that no box is empty; a gap
    // anywhere gives five or fewer.
    if (entered.size() != 6) {
        setError(QStringLiteral("Please enter the 6-digit code"));
        return;
    }
    // Set before the launch, so another click or Enter is turned away while the request runs.
    _verifying = true;
    setError(std::nullopt);
    refreshButtons();
    launchGuarded(runVerify(entered), QStringLiteral("Code verification"));
}

QCoro::Task<> OtpVerifyScreen::runVerify(QString code)
{
    QPointer<OtpVerifyScreen> self(this);
    co_await _auth.verifyOtp(_phone, code);
    if (!stillAlive(self))
        co_return;
    const AuthState &state = _auth.value();
    if (state.isSignedIn()) {
        // The lists and the profile belong to the account that just signed in.
        if (_accountChanged)
            _accountChanged();
        // The move is queued, so the lines after it still run on a living page.
        goAfterEvent(_navigator, this, QStringLiteral("/chats"));
    } else {
        setError(state.error.value_or(QStringLiteral("Verification failed.")));
    }
    _verifying = false;
    refreshButtons();
}

void OtpVerifyScreen::resend()
{
    if (_cooldown > 0 || _verifying || _resending)
        return;
    _resending = true;
    refreshButtons();
    launchGuarded(runResend(), QStringLiteral("Resend code"));
}

QCoro::Task<> OtpVerifyScreen::runResend()
{
    QPointer<OtpVerifyScreen> self(this);
    bool failed = false;
    try {
        co_await _auth.loginWithPhone(_phone);
        // A request can fail without throwing, by leaving an error in the notifier. The screen is
        // tested first because _auth is reached through it.
        failed = !stillAlive(self) || _auth.value().error.has_value();
    } catch (...) {
        qCDebug(lcAuth).noquote() << QStringLiteral("❌ Resend failed: ") + describeException(std::current_exception());
        failed = true;
    }
    if (!stillAlive(self))
        co_return;
    _resending = false;
    // A failed resend starts no cooldown, so it can be tried again at once.
    if (failed) {
        setError(QStringLiteral("Could not resend code. Please try again."));
        refreshButtons();
        co_return;
    }
    // _resending is already false here, so the refresh inside startCooldown() sees the final
    // flags.
    startCooldown();
    setError(std::nullopt);
}
