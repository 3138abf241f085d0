#pragma once

#include "features/updates/app_version_service.h"

#include <QObject>
#include <QPointer>

class UrlOpener;
class ProviderContainer;
class QWidget;

// Asks once per process, after the first frame, whether this version is still current, and
// brings up the forced-update dialog (which cannot be closed) or the optional one (whose
// "Later" is remembered for that version).
class AppUpdateChecker : public QObject {
    Q_OBJECT
public:
    static inline const QString kDismissedVersionKey = QStringLiteral("dismissed_optional_update_version");

    AppUpdateChecker(ProviderContainer &container, QWidget *window);

    // The start-up check; does nothing after the first call in this process.
    [[nodiscard]] QCoro::Task<> checkAfterFirstFrame();
    [[nodiscard]] bool isDialogOpen() const { return _dialogOpen; }

    // For tests that start the check more than once.
    static void resetProcessFlag();

private:
    void showOptionalUpdate(const AppVersionCheckResult &result);
    void showForcedUpdate(const AppVersionCheckResult &result);

    ProviderContainer &_container;
    QPointer<QWidget> _window;
    bool _dialogOpen = false;
};

// Opens a release's download link in the browser through `opener`; tells the user in a toast
// over `context` when there is no usable link (`missingLinkText`; only http and https links are
// usable) or the system could not open it.
void openUpdateDownloadLink(UrlOpener &opener, QWidget *context, const std::optional<QString> &link, const QString &missingLinkText);
