/*
 * Runs the start-up version check and brings up a forced card, an optional card or nothing.
 * checkAfterFirstFrame claims a process-wide flag, awaits the shared check and picks the card. The
 * update buttons of both cards go through openUpdateDownloadLink, which vets the link before the
 * opener gets it. _dialogOpen is set when a card opens and cleared when the optional one finishes.
 */
#include "features/updates/ui/app_update_checker.h"

#include "core/prefs/preferences.h"
#include "platform/files/url_opener.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/snackbar_helper.h"

#include <QPushButton>
#include <QUrl>

namespace {

bool g_updateCheckStarted = false;

// Passed to the modal's finish(). The finished handler ignores other values, so they neither open
// the link nor store a dismissal.
enum Answer { Later = 1, Update = 2 };

} // namespace

void openUpdateDownloadLink(UrlOpener &opener, QWidget *context, const std::optional<QString> &link, const QString &missingLinkText)
{
    // Strict mode makes a malformed link invalid instead of repairing it; an absent link becomes
    // an empty one.
    const QUrl url(link.value_or(QString()), QUrl::StrictMode);
    // The link comes from the network: only a web page may open, never a local file, a share or
    // another program's scheme.
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == u"https" || scheme == u"http";
    if (!link || link->isEmpty() || !url.isValid() || !web || url.host().isEmpty()) {
        if (context)
            SnackbarHelper::showError(context, missingLinkText);
        return;
    }
    // The link is opened even without a context widget; only the error toast needs one.
    if (!opener.openUrl(url) && context)
        SnackbarHelper::showError(context, QStringLiteral("Could not open update link."));
}

AppUpdateChecker::AppUpdateChecker(Deps deps, QWidget *window) : QObject(window), _deps(std::move(deps)), _window(window)
{
}

void AppUpdateChecker::resetProcessFlag()
{
    g_updateCheckStarted = false;
}

QCoro::Task<> AppUpdateChecker::checkAfterFirstFrame()
{
    // A call made without a window returns before the flag is claimed, so a later call can still
    // run the check.
    if (g_updateCheckStarted || !_window)
        co_return;
    // Claimed before the wait, so a second call during the request returns at once. It stays set
    // after a failure too.
    g_updateCheckStarted = true;
    QPointer<AppUpdateChecker> self(this);
    std::optional<AppVersionCheckResult> result;
    try {
        result = co_await _deps.check().result();
    } catch (...) {
        // Without an answer there is nothing to offer; the about dialog shows the failure.
        co_return;
    }
    // The checker or its window may have gone during the wait, or a card may have opened.
    if (!stillAlive(self) || !_window || _dialogOpen)
        co_return;
    // Decided before the dismissed version is looked at, so "Later" cannot silence a required
    // update.
    if (result->requiresForceUpdate()) {
        showForcedUpdate(*result);
        co_return;
    }
    if (!result->hasOptionalUpdate())
        co_return;
    // Only the same version stays silent: after dismissing "1.5.0", an offer of "1.6.0" is shown
    // again.
    if (_deps.prefs.getString(kDismissedVersionKey) == result->info.latestVersion)
        co_return;
    showOptionalUpdate(*result);
}

void AppUpdateChecker::showOptionalUpdate(const AppVersionCheckResult &result)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Update available"));
    card->setObjectName(QStringLiteral("optionalUpdateDialog"));
    card->addText(QStringLiteral("A newer version (%1) is available. You are on %2.\n\n"
                                 "Download the installer, then fully quit Corvessa (right-click the tray icon → Exit) "
                                 "before running the setup. The installer will upgrade your existing install.")
                      .arg(result.info.latestVersion, result.installedVersion));
    QPushButton *later = card->addButton(QStringLiteral("Later"), false);
    QPushButton *update = card->addButton(QStringLiteral("Update"), true);
    CentredModal *modal = CentredModal::open(_window, card);
    connect(later, &QPushButton::clicked, modal, [modal] { modal->finish(Later); });
    connect(update, &QPushButton::clicked, modal, [modal] { modal->finish(Update); });
    _dialogOpen = true;
    // The info is copied because the reference points into the coroutine's result, which is gone
    // once checkAfterFirstFrame ends.
    connect(modal, &CentredModal::finished, this, [this, info = result.info](int answer) {
        _dialogOpen = false;
        if (answer == Update)
            openUpdateDownloadLink(_deps.urlOpener, _window, info.downloadUrl, QStringLiteral("No download link configured yet."));
        else if (answer == Later)
            _deps.prefs.setString(kDismissedVersionKey, info.latestVersion);
    });
}

void AppUpdateChecker::showForcedUpdate(const AppVersionCheckResult &result)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Update required"));
    card->setObjectName(QStringLiteral("forcedUpdateDialog"));
    card->addText(QStringLiteral("This version (%1) is no longer supported. Please update to %2 or newer to continue.\n\n"
                                 "Quit Corvessa from the system tray (Exit) before running the installer.")
                      .arg(result.installedVersion, result.info.latestVersion));
    QPushButton *updateNow = card->addButton(QStringLiteral("Update now"), true);
    // The program stays blocked behind this card until it is quit from the tray.
    CentredModal *modal = CentredModal::open(_window, card, false);
    _dialogOpen = true;
    // The click does not finish the modal, so the card stays up and the link can be opened again.
    connect(updateNow, &QPushButton::clicked, modal, [this, link = result.info.downloadUrl] {
        openUpdateDownloadLink(_deps.urlOpener, _window, link, QStringLiteral("No download link configured yet."));
    });
}
