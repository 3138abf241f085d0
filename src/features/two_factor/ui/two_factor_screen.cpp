/*
 * Shows the two-step verification page and runs the flows that turn it on, turn it off and renew
 * the recovery codes. render() builds a fresh view from the status cell and _codesShown, so the
 * widgets themselves keep no state. Turning it on fetches a set-up, asks for a code on a modal
 * card, sends that code and then shows the new recovery codes; the other two flows ask for the
 * password first. Each flow is a coroutine in which the screen can disappear during a wait, so it
 * checks for that before it touches a member again.
 */
#include "features/two_factor/ui/two_factor_screen.h"

#include "core/async/launch.h"
#include "core/session/next_emission.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/qr_code_view.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QColor accent()
{
    return QColor::fromRgba(DesktopShellColors::accent);
}

// One tappable row of the enabled view: a title, a line under it and a forward arrow.
class ActionRow : public QFrame {
    Q_OBJECT
public:
    ActionRow(const QString &title, const QString &subtitle, QWidget *parent) : QFrame(parent)
    {
        // The title doubles as the object name, so rewording a row also changes the name it is
        // found by.
        setObjectName(title);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(AccountPage::label(title, "body", this));
        texts->addWidget(AccountPage::label(subtitle, "small", this));
        row->addLayout(texts, 1);
        row->addWidget(AccountPage::icon(ShellGlyph::chevronRight, 20, DesktopTheme::current().colors.secondaryText, this));
    }

Q_SIGNALS:
    void activated();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Fires on release and only inside the row, so pressing and then dragging off it cancels.
        if (rect().contains(event->position().toPoint()))
            Q_EMIT activated();
    }
};

} // namespace

TwoFactorScreen::TwoFactorScreen(Deps deps, QWidget *parent)
    : AccountPage(deps.theme, QStringLiteral("TwoFactorScreen"), QStringLiteral("Two-Step Verification"), parent), _deps(std::move(deps))
{
    // Later changes of the status rebuild the page through this watch; the direct call after it
    // shows what the cell holds now.
    watchCell(_deps.status, this, [this] { render(); });
    render();
}

void TwoFactorScreen::render()
{
    const AsyncValue<TwoFactorStatus> &status = _deps.status.current().value();
    // The progress indicator is for the first load only. During a reload the earlier value is
    // still there and its view stays up.
    if (status.isLoading() && !status.hasValue()) {
        setContent(progressIndicator(this));
        return;
    }
    // Tested before the data is used, so an error wins even when an older value is still held.
    if (status.hasError()) {
        setContent(centredMessage({}, {QStringLiteral("Error: ") + *status.error}, this));
        return;
    }
    // Relies on the two cases above: with no first load running and no error, the cell is expected
    // to hold data.
    setContent(status.data->enabled ? enabledView(status.data->recoveryCodesCount) : disabledView());
}

QWidget *TwoFactorScreen::disabledView()
{
    // Created without a parent and handed to scrolling() at the end, once it is filled.
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    QFrame *frame = card(column);
    auto *inside = new QVBoxLayout(frame);
    inside->setContentsMargins(20, 20, 20, 20);
    inside->setSpacing(12);
    inside->addWidget(icon(ShellGlyph::shield, 48, DesktopTheme::current().colors.secondaryText, frame));
    inside->addWidget(label(QStringLiteral("Two-step verification is disabled"), "heading", frame));
    inside->addWidget(label(QStringLiteral("Two-step verification adds an extra layer of security to your account. When enabled, you'll need your "
                                           "password and an authentication code from your authenticator app to sign in."),
                            "secondary", frame));
    auto *enable = new QPushButton(QStringLiteral("Enable Two-Step Verification"), frame);
    enable->setObjectName(QStringLiteral("primaryButton"));
    enable->setCursor(Qt::PointingHandCursor);
    // The click only starts the coroutine and returns at once; the rest of the flow runs as its
    // answers arrive.
    connect(enable, &QPushButton::clicked, this, [this] { launchGuarded(startEnabling(), QStringLiteral("Two-step set-up")); });
    inside->addWidget(enable);
    layout->addWidget(frame);
    layout->addStretch(1);
    return scrolling(column, this);
}

QWidget *TwoFactorScreen::enabledView(int recoveryCodesCount)
{
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);

    QFrame *status = card(column);
    auto *inside = new QVBoxLayout(status);
    inside->setContentsMargins(20, 20, 20, 20);
    inside->setSpacing(12);
    inside->addWidget(icon(ShellGlyph::shield, 48, accent(), status));
    inside->addWidget(label(QStringLiteral("Two-step verification is enabled"), "heading", status));
    inside->addWidget(label(QStringLiteral("Your account is protected with two-step verification. You'll need your password and an authentication "
                                           "code from your authenticator app to sign in."),
                            "secondary", status));
    // At 0 the line is left out. That is also the value a missing or unreadable count is given.
    if (recoveryCodesCount > 0)
        inside->addWidget(label(QStringLiteral("Recovery codes: %1 remaining").arg(recoveryCodesCount), "body", status));
    layout->addWidget(status);

    // While codes are on display the two actions are left out, so neither can be started from this
    // view.
    if (_codesShown) {
        QFrame *codes = card(column);
        codes->setAccessibleName(QStringLiteral("Recovery Codes"));
        auto *list = new QVBoxLayout(codes);
        list->setContentsMargins(20, 20, 20, 20);
        list->setSpacing(8);
        list->addWidget(label(QStringLiteral("Recovery Codes"), "subheading", codes));
        list->addWidget(label(QStringLiteral("Save these codes in a safe place. You can use them to access your account if you lose access to your "
                                             "authenticator app."),
                              "secondary", codes));
        for (const QString &code : _recoveryCodes) {
            QLabel *line = label(code, "mono", codes);
            // Lets the user select and copy a code instead of typing it out.
            line->setTextInteractionFlags(Qt::TextSelectableByMouse);
            list->addWidget(line);
        }
        layout->addWidget(codes);
    } else {
        QFrame *actions = card(column);
        auto *rows = new QVBoxLayout(actions);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(0);
        auto *regenerateRow = new ActionRow(QStringLiteral("Regenerate Recovery Codes"), QStringLiteral("Generate new recovery codes. Old codes will no longer work."), actions);
        auto *divider = new QFrame(actions);
        divider->setObjectName(QStringLiteral("rowDivider"));
        auto *disableRow = new ActionRow(QStringLiteral("Disable Two-Step Verification"), QStringLiteral("Turn off two-step verification"), actions);
        connect(regenerateRow, &ActionRow::activated, this, [this] { launchGuarded(regenerate(), QStringLiteral("Two-step recovery codes")); });
        connect(disableRow, &ActionRow::activated, this, [this] { launchGuarded(disable(), QStringLiteral("Two-step disable")); });
        rows->addWidget(regenerateRow);
        rows->addWidget(divider);
        rows->addWidget(disableRow);
        layout->addWidget(actions);
    }
    layout->addStretch(1);
    return scrolling(column, this);
}

QCoro::Task<> TwoFactorScreen::startEnabling()
{
    // Tells after each wait whether the screen still exists. Until stillAlive(self) has said so,
    // neither this nor a member may be used.
    QPointer<TwoFactorScreen> self(this);
    TwoFactorRepository &repository = _deps.repository;
    // Optional because it is assigned inside the try and emptied again before the flow ends.
    std::optional<TwoFactorSetup> setup;
    try {
        setup = co_await repository.setup();
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed to setup: ") + describeException(std::current_exception()));
        co_return;
    }
    // The screen would be the parent of the card, so the flow stops here without a message when it
    // has gone.
    if (!stillAlive(self))
        co_return;
    const std::optional<QString> code = co_await askForCode(setup->secret, setup->qrCodeUrl);
    // Drops this coroutine's copy of the secret once the card has closed; enable() needs only the
    // code. It is a local, so this is fine even before the check for the screen.
    setup.reset();
    // No code means the card was cancelled or went away unanswered. The flow ends quietly and
    // nothing has been turned on.
    if (!stillAlive(self) || !code)
        co_return;
    try {
        const QStringList codes = co_await repository.enable(*code);
        if (!stillAlive(self))
            co_return;
        // Both fields are set before the reload, so the render that follows the new status already
        // shows the codes. In the reverse order a render in between could show the actions
        // instead.
        _recoveryCodes = codes;
        _codesShown = true;
        _deps.status.reload();
        SnackbarHelper::showInfo(this, QStringLiteral("Two-step verification enabled!"));
    } catch (...) {
        // The repository's text already names the cause, so a refusal reads "Failed to enable: "
        // and then the service's own words.
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed to enable: ") + describeException(std::current_exception()));
    }
}

// Shows the set-up card and waits for it to close; the result is the six characters entered, or
// none. The texts are taken by value because the coroutine may outlive the caller's copies.
QCoro::Task<std::optional<QString>> TwoFactorScreen::askForCode(QString secret, QString qrPayload)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Set Up Two-Step Verification"));
    card->setObjectName(QStringLiteral("TwoFactorSetupDialog"));
    card->addText(QStringLiteral("Scan this QR code with your authenticator app (Google Authenticator, Authy, etc.)"));
    auto *qr = new QrCodeView(200, card);
    qr->setText(qrPayload);
    auto *qrRow = new QWidget(card);
    auto *centre = new QHBoxLayout(qrRow);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addWidget(qr);
    centre->addStretch(1);
    card->addWidget(qrRow, 16);
    QLabel *manual = card->addText(QStringLiteral("Or enter this secret manually:"));
    manual->setStyleSheet(QStringLiteral("font-size: 12px;"));
    auto *secretLabel = new QLabel(secret, card);
    secretLabel->setObjectName(QStringLiteral("secret"));
    // The secret can be selected, so it can be copied into an app that cannot scan the code.
    secretLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    secretLabel->setStyleSheet(QStringLiteral("font-family: monospace; font-size: 14px;"));
    card->addWidget(secretLabel, 8);
    card->addWidget(new QLabel(QStringLiteral("Enter 6-digit code"), card), 16);
    auto *field = new QLineEdit(card);
    field->setObjectName(QStringLiteral("codeField"));
    field->setPlaceholderText(QStringLiteral("000000"));
    // Together with the check in submit this means exactly 6 characters. The digits hint below
    // only advises on-screen keyboards and rejects nothing, so the service is what judges the
    // content.
    field->setMaxLength(6);
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    field->setStyleSheet(AccountPage::styleSheet());
    card->addWidget(field, 4);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    QPushButton *verify = card->addButton(QStringLiteral("Verify"), true);
    verify->setObjectName(QStringLiteral("verifyButton"));

    CentredModal *modal = CentredModal::open(this, card);
    // Shared between the submit handler and this coroutine. The handler goes with the modal, yet
    // the value has to be readable after the modal has closed, and a reference to a local could
    // dangle if the coroutine ended first.
    auto entered = std::make_shared<std::optional<QString>>();
    // The numbers given to finish() are not read here; what tells the two buttons apart is whether
    // the text was stored. With the modal as context, the connections end when it does.
    connect(cancel, &QPushButton::clicked, modal, [modal] { modal->finish(0); });
    // Only a full code closes the card; anything shorter leaves it open.
    const auto submit = [modal, field, entered] {
        if (field->text().size() != 6)
            return;
        *entered = field->text();
        modal->finish(1);
    };
    // The button and the Return key share one handler, so the length check applies to both.
    connect(verify, &QPushButton::clicked, modal, submit);
    connect(field, &QLineEdit::returnPressed, modal, submit);
    field->setFocus();
    // Ends too when the modal goes with its window unanswered.
    co_await NextEmission(modal, &CentredModal::finished);
    // Still empty after Cancel or when the modal went away unanswered, which the caller takes as a
    // refusal.
    co_return *entered;
}

QCoro::Task<> TwoFactorScreen::disable()
{
    QPointer<TwoFactorScreen> self(this);
    const std::optional<QString> password =
        co_await askPasswordInModal(this, QStringLiteral("Disable Two-Step Verification"),
                                    QStringLiteral("Are you sure you want to disable two-step verification? Your account will be less secure."),
                                    QStringLiteral("Disable"), true);
    // Without a password the flow stops before any request, so closing the modal changes nothing
    // on the service.
    if (!stillAlive(self) || !password)
        co_return;
    try {
        co_await _deps.repository.disable(*password);
        if (!stillAlive(self))
            co_return;
        // The page is not redrawn directly: the reload changes the cell, and the watch set in the
        // constructor then renders the disabled view.
        _deps.status.reload();
        SnackbarHelper::showInfo(this, QStringLiteral("Two-step verification disabled"));
    } catch (...) {
        // Covers a refused password as well as a failed request. The status was not reloaded, so
        // the page stays as it was.
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<> TwoFactorScreen::regenerate()
{
    QPointer<TwoFactorScreen> self(this);
    const std::optional<QString> password =
        co_await askPasswordInModal(this, QStringLiteral("Regenerate Recovery Codes"),
                                    QStringLiteral("Enter your password to regenerate recovery codes. Old codes will no longer work."),
                                    QStringLiteral("Regenerate"), false);
    if (!stillAlive(self) || !password)
        co_return;
    try {
        const QStringList codes = co_await _deps.repository.regenerateRecoveryCodes(*password);
        if (!stillAlive(self))
            co_return;
        // Reached only after the service has answered, so a failed request leaves the fields and
        // the page untouched.
        _recoveryCodes = codes;
        _codesShown = true;
        // The setting stays on and no reload follows, so the codes appear only through this call.
        // startEnabling() gets its render from the status change instead.
        render();
        SnackbarHelper::showInfo(this, QStringLiteral("Recovery codes regenerated"));
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed: ") + describeException(std::current_exception()));
    }
}

#include "two_factor_screen.moc"
