#pragma once

#include "features/updates/app_version_service.h"

#include <QPointer>
#include <QWidget>

class DesktopAlertCard;
class QLabel;
class QProgressBar;
class QPushButton;
class UrlOpener;

// The about card: the installed version and what the service said about it, with an "Update"
// button when there is something to install. It shares the process's one version check.
class AppAboutDialog : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        FutureCell<AppVersionCheckResult> &check; // asked once per process
        UrlOpener &urlOpener;
    };
    explicit AppAboutDialog(Deps deps, QWidget *parent = nullptr);

    // The line under the version: none while loading or without an answer.
    [[nodiscard]] static std::optional<QString> statusLine(const std::optional<AppVersionCheckResult> &result);

Q_SIGNALS:
    void closeRequested();

private:
    [[nodiscard]] QCoro::Task<> load();
    void render();
    void openUpdate();

    Deps _deps;
    std::optional<QString> _versionLabel;
    std::optional<AppVersionCheckResult> _result;
    bool _loading = false;
    std::optional<QString> _error;

    DesktopAlertCard *_card;
    QLabel *_version;
    QProgressBar *_progress;
    QLabel *_status;
    QLabel *_errorLine;
    QPushButton *_update;
};

// Opens the about card over the window of `context`.
void showAppAboutDialog(QWidget *context, AppAboutDialog::Deps deps);
