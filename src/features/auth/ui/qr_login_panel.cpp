/*
 * Shows one QR sign-in session as a stack of four views: loading, error, expired and code. The
 * controller owns the state and the panel only mirrors it: each changed() signal leads to
 * refresh(), which picks the view and fills in its text or code. The buttons of the error and
 * expired views lead back to the controller's generateQrCode(), the same call that starts the
 * first session. The controller is a child of the panel and goes away with it.
 */
#include "features/auth/ui/qr_login_panel.h"

#include "core/async/clock.h"
#include "core/prefs/preferences.h"
#include "features/auth/auth_notifier.h"
#include "features/auth/qr_login_controller.h"
#include "features/auth/ui/sign_in_parts.h"
#include "widgets/desktop_theme.h"
#include "widgets/progress_ring.h"
#include "widgets/qr_code_view.h"
#include "widgets/wrapped_label.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The stack gives its pages one common size, so a short view has height to spare. Aligning the
// layout to the top keeps its rows together there instead of spreading them out. Widgets narrower
// than the column are centred by the alignment given when they are added.
QVBoxLayout *centredColumn(QWidget *view)
{
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

// `objectName` is also the style key: SignInStyle::follow uses it to choose the label's font and
// colour, so it should be one of the names in that table.
QLabel *centredLabel(const QString &text, const char *objectName, QWidget *parent)
{
    auto *label = new WrappedLabel(text, parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// _views is declared before the pages and so exists when they take it as their parent. The signals
// are connected before the first generateQrCode(), so no change it makes is missed.
QrLoginPanel::QrLoginPanel(const Deps &deps, QWidget *parent)
    : QWidget(parent), _controller(new QrLoginController(deps.api, deps.auth, deps.clock, deps.prefs, this)),
      _views(new QStackedWidget(this)), _loadingView(new QWidget(_views)), _errorView(new QWidget(_views)), _expiredView(new QWidget(_views)),
      _codeView(new QWidget(_views)), _errorText(centredLabel(QString(), "qrError", _errorView)),
      _tryAgain(new SignInButton(SignInButton::Kind::filled, QStringLiteral("Try again"), _errorView)),
      _refresh(new SignInButton(SignInButton::Kind::filled, QStringLiteral("Refresh QR code"), _expiredView)), _code(new QrCodeView(220, _codeView)),
      _waiting(centredLabel(QStringLiteral("Waiting for scan…"), "subtitle", _codeView))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(12);
    layout->addWidget(centredLabel(QStringLiteral("Log in with QR code"), "dialogTitle", this));
    layout->addWidget(centredLabel(QStringLiteral("Open Corvessa on your phone, go to Linked Devices, tap Scan QR code, then scan this code to log in."),
                                   "subtitle", this));
    layout->addSpacing(8);
    layout->addWidget(_views);

    auto *ring = new ProgressRing(36, _loadingView);
    centredColumn(_loadingView)->addWidget(ring, 0, Qt::AlignHCenter);
    _loadingView->setMinimumHeight(120);

    auto *errorColumn = centredColumn(_errorView);
    errorColumn->addWidget(_errorText);
    _tryAgain->setMinimumWidth(160);
    errorColumn->addWidget(_tryAgain, 0, Qt::AlignHCenter);
    connect(_tryAgain, &QPushButton::clicked, _controller, &QrLoginController::generateQrCode);

    auto *expiredColumn = centredColumn(_expiredView);
    auto *timerOff = new QLabel(_expiredView);
    timerOff->setObjectName(QStringLiteral("timerOffIcon"));
    expiredColumn->addWidget(timerOff, 0, Qt::AlignHCenter);
    expiredColumn->addWidget(centredLabel(QStringLiteral("QR code expired"), "expiredTitle", _expiredView));
    expiredColumn->addWidget(centredLabel(QStringLiteral("Generate a new code and scan again."), "subtitle", _expiredView));
    _refresh->setMinimumWidth(180);
    expiredColumn->addWidget(_refresh, 0, Qt::AlignHCenter);
    connect(_refresh, &QPushButton::clicked, _controller, &QrLoginController::generateQrCode);

    auto *codeColumn = centredColumn(_codeView);
    codeColumn->addWidget(_code, 0, Qt::AlignHCenter);
    codeColumn->addWidget(_waiting);

    // The first page added becomes the current one, so the loading view shows until refresh()
    // chooses another.
    for (QWidget *view : {_loadingView, _errorView, _expiredView, _codeView})
        _views->addWidget(view);

    // Has to come after the labels are created and named, since fonts are given only to the
    // widgets found now.
    SignInStyle::follow(deps.theme, this);
    // The icon's colour is part of its pixmap, so it is drawn anew on every theme change.
    const auto restyle = [timerOff] { timerOff->setPixmap(signInIcon(SignInIcon::timerOff, 48, DesktopTheme::current().colors.secondaryText)); };
    connect(&deps.theme, &DesktopTheme::changed, this, restyle);
    restyle();

    connect(_controller, &QrLoginController::changed, this, &QrLoginPanel::refresh);
    connect(_controller, &QrLoginController::signedIn, this, &QrLoginPanel::signedIn);
    _controller->generateQrCode();
    // Brings the views in line with the state as it is now, whether or not the call above emitted
    // changed().
    refresh();
}

// The order of the tests is the priority: a reload shows the ring even if an old error or expiry
// is still set. When none of the four applies, the view stays as it was.
void QrLoginPanel::refresh()
{
    const QrLoginController::State &s = _controller->state();
    if (s.loading) {
        _views->setCurrentWidget(_loadingView);
    } else if (s.error) {
        _errorText->setText(*s.error);
        _views->setCurrentWidget(_errorView);
    } else if (s.expired) {
        _views->setCurrentWidget(_expiredView);
    } else if (s.qrUrl) {
        // The state can change while the URL stays the same, and then the code is left alone.
        if (_code->text() != *s.qrUrl)
            _code->setText(*s.qrUrl);
        _views->setCurrentWidget(_codeView);
    }
    // Set whatever view is up, but seen only in the code view, which is the label's parent.
    _waiting->setVisible(s.hasSession);
}

// Reads the stack and not the controller's state, so it tells what is really on screen, also when
// refresh() has kept the earlier view.
QString QrLoginPanel::currentView() const
{
    QWidget *shown = _views->currentWidget();
    if (shown == _loadingView)
        return QStringLiteral("loading");
    if (shown == _errorView)
        return QStringLiteral("error");
    if (shown == _expiredView)
        return QStringLiteral("expired");
    return QStringLiteral("code");
}
