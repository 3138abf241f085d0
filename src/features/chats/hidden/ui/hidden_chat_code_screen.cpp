/*
 * Builds the secret code page and runs its one flow: Continue or Enter calls `submit`, which
 * checks the length and then either hands the code out (create) or has the service verify it in a
 * coroutine (unlock). Each outcome that ends the flow leaves through `finished`; a wrong code or a
 * failed check shows an error and lets the user try again. `_busy` ties the steps together by
 * blocking a second submit while one is under way.
 */
#include "features/chats/hidden/ui/hidden_chat_code_screen.h"

#include "core/async/launch.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "widgets/account_page.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

QString toString(HiddenChatCodeMode mode)
{
    return mode == HiddenChatCodeMode::create ? QStringLiteral("HiddenChatCodeMode.create") : QStringLiteral("HiddenChatCodeMode.unlock");
}

HiddenChatCodeScreen::HiddenChatCodeScreen(HiddenChatCodeMode mode, HiddenChatService &service, QWidget *parent)
    : QWidget(parent), _mode(mode), _service(service)
{
    setObjectName(QStringLiteral("HiddenChatCodeScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setProperty("accountPage", true);
    setStyleSheet(AccountPage::styleSheet());
    // Read once: the glyphs are drawn in this colour and nothing here redraws them when the theme
    // changes.
    const QColor muted = DesktopTheme::current().colors.icon;

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("titleBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    auto *close = new QToolButton(bar);
    close->setObjectName(QStringLiteral("backButton"));
    close->setToolTip(QStringLiteral("Close"));
    close->setIcon(ShellGlyphs::pixmap(ShellGlyph::close, 22, muted, 2.0));
    close->setIconSize(QSize(22, 22));
    connect(close, &QToolButton::clicked, this, [this] { Q_EMIT finished({}); });
    barRow->addWidget(close);
    barRow->addWidget(AccountPage::label(QStringLiteral("Chat lock"), "pageTitle", bar), 1);
    _continue = new QPushButton(QStringLiteral("Continue"), bar);
    _continue->setObjectName(QStringLiteral("textButton"));
    connect(_continue, &QPushButton::clicked, this, &HiddenChatCodeScreen::submit);
    barRow->addWidget(_continue);
    column->addWidget(bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(32, 32, 32, 32);
    body->setSpacing(16);
    body->addWidget(AccountPage::icon(ShellGlyph::lock, 56, QColor::fromRgba(DesktopShellColors::accent), this), 0, Qt::AlignHCenter);
    QLabel *heading = AccountPage::label(mode == HiddenChatCodeMode::create ? QStringLiteral("Create your secret code") : QStringLiteral("Enter your secret code"),
                                         "heading", this);
    heading->setAlignment(Qt::AlignCenter);
    body->addWidget(heading);

    auto *field = new QHBoxLayout;
    field->setSpacing(8);
    _input = new QLineEdit(this);
    _input->setObjectName(QStringLiteral("secretCode"));
    _input->setPlaceholderText(QStringLiteral("Secret code"));
    _input->setEchoMode(QLineEdit::Password);
    _input->setMaximumWidth(320);
    connect(_input, &QLineEdit::returnPressed, this, &HiddenChatCodeScreen::submit);
    _reveal = new QToolButton(this);
    _reveal->setObjectName(QStringLiteral("revealCode"));
    _reveal->setAutoRaise(true);
    _reveal->setIconSize(QSize(22, 22));
    // Derives icon and tooltip from the echo mode, so the field itself is the only record of
    // whether the code is shown. The icon tells the present state, the tooltip what a click will
    // do. `muted` is captured by value because the click handler outlives this constructor.
    const auto showRevealState = [this, muted] {
        const bool obscured = _input->echoMode() == QLineEdit::Password;
        _reveal->setIcon(ShellGlyphs::pixmap(obscured ? ShellGlyph::eyeOff : ShellGlyph::eye, 22, muted, 2.0));
        _reveal->setToolTip(obscured ? QStringLiteral("Show") : QStringLiteral("Hide"));
    };
    showRevealState();
    connect(_reveal, &QToolButton::clicked, this, [this, showRevealState] {
        _input->setEchoMode(_input->echoMode() == QLineEdit::Password ? QLineEdit::Normal : QLineEdit::Password);
        showRevealState();
    });
    // The stretches on both sides take up the width the field gives away at its 320 pixel limit,
    // which keeps it near the middle on a wide page.
    field->addStretch(1);
    field->addWidget(_input, 4);
    field->addWidget(_reveal);
    field->addStretch(1);
    body->addLayout(field);
    _error = AccountPage::label(QString(), "small", this);
    _error->setStyleSheet(QStringLiteral("color: #E53935;"));
    _error->setAlignment(Qt::AlignCenter);
    _error->hide();
    body->addWidget(_error);
    if (mode == HiddenChatCodeMode::unlock) {
        auto *forgot = new QPushButton(QStringLiteral("Forgot secret code?"), this);
        forgot->setObjectName(QStringLiteral("textButton"));
        connect(forgot, &QPushButton::clicked, this, [this] {
            SnackbarHelper::showInfo(this, QStringLiteral("If you forget the code, clear app data to reset Hidden Chat on this device."));
        });
        body->addWidget(forgot, 0, Qt::AlignHCenter);
    }
    body->addStretch(1);
    column->addLayout(body, 1);
    // Focus given to the page goes to the code field, so the user can type at once.
    setFocusProxy(_input);
}

QString HiddenChatCodeScreen::error() const
{
    // Asks isHidden, not isVisible: a label in a page that is not on screen is never visible, yet
    // its error should still be reported.
    return _error->isHidden() ? QString() : _error->text();
}

void HiddenChatCodeScreen::submit()
{
    // Needed although Continue is disabled while busy, because Enter in the field still gets here.
    if (_busy)
        return;
    // Both modes use the trimmed text, so stray spaces around a code make no difference between
    // creating and entering it. They do not count towards the length either: "  abc " is 3
    // characters long. The message below spells the minimum out and must change with the constant.
    const QString code = _input->text().trimmed();
    if (code.size() < HiddenChatService::kMinimumCodeLength) {
        showError(QStringLiteral("Enter at least 4 characters"));
        return;
    }
    setBusy(true);
    showError(QString());
    // The code is only handed out here, not stored. The page stays busy afterwards, so another
    // Enter cannot answer twice.
    if (_mode == HiddenChatCodeMode::create) {
        Q_EMIT finished(code);
        return;
    }
    launchGuarded(verify(code), QStringLiteral("Secret code check"));
}

// Takes the code by value so that the coroutine keeps its own copy after `submit` has returned.
QCoro::Task<> HiddenChatCodeScreen::verify(QString code)
{
    // The page can be destroyed during the wait. The result and the failure text are locals of the
    // coroutine, so no member is touched until `self` has been checked.
    QPointer<HiddenChatCodeScreen> self(this);
    bool right = false;
    std::optional<QString> failure;
    try {
        right = co_await _service.verifySecretCode(code);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!stillAlive(self))
        co_return;
    if (right) {
        Q_EMIT finished(true);
        co_return;
    }
    // Reached by a wrong code and by a check that threw; only the latter has its own text. The
    // typed code stays in the field for correction.
    setBusy(false);
    showError(failure.value_or(QStringLiteral("Incorrect secret code")));
}

void HiddenChatCodeScreen::setBusy(bool busy)
{
    _busy = busy;
    _continue->setEnabled(!busy);
    _continue->setText(busy ? QStringLiteral("…") : QStringLiteral("Continue"));
}

// An empty text hides the label, which is how `submit` clears the last error before a new attempt.
void HiddenChatCodeScreen::showError(const QString &error)
{
    _error->setText(error);
    _error->setVisible(!error.isEmpty());
}
