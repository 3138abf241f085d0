#pragma once

#include "features/updates/app_version_service.h"

#include <QObject>
#include <QPointer>

#include <functional>

class Preferences;
class QWidget;
class UrlOpener;

// Asks once per process, after the first frame, whether this version is still current, and
// brings up the forced-update dialog (which cannot be closed) or the optional one (whose
// "Later" is remembered for that version).
class AppUpdateChecker : public QObject {
    Q_OBJECT
public:
    static inline const QString kDismissedVersionKey = QStringLiteral("dismissed_optional_update_version");

    struct Deps {
        // The check, asked once per process; made only when the first frame is up.
        std::function<FutureCell<AppVersionCheckResult> &()> check;
        Preferences &prefs;
        UrlOpener &urlOpener;
    };
    AppUpdateChecker(Deps deps, QWidget *window);

    // The start-up check; does nothing after the first call in this process.
    [[nodiscard]] QCoro::Task<> checkAfterFirstFrame();
    [[nodiscard]] bool isDialogOpen() const { return _dialogOpen; }

    // For tests that start the check more than once.
    static void resetProcessFlag();

private:
    void showOptionalUpdate(const AppVersionCheckResult &result);
    void showForcedUpdate(const AppVersionCheckResult &result);

    Deps _deps;
    QPointer<QWidget> _window;
    bool _dialogOpen = false;
};

// Opens a release's download link in the browser through `opener`; tells the user in a toast
// over `context` when there is no usable link (`missingLinkText`; only http and https links are
// usable) or the system could not open it.
void openUpdateDownloadLink(UrlOpener &opener, QWidget *context, const std::optional<QString> &link, const QString &missingLinkText);
