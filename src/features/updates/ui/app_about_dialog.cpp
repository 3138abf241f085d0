/*
 * Builds the about card and fills it from the process's shared version check. The constructor
 * creates the widgets, renders the loading state and starts load(), which stores either a result
 * or an error text and renders again. render() derives texts and visibility from those fields
 * alone, so a changed field shows only after another render(). showAppAboutDialog puts the card in
 * a modal and lets closeRequested end it.
 */
#include "features/updates/ui/app_about_dialog.h"

#include "features/updates/ui/app_update_checker.h"
#include "utils/platform_file_providers.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr QRgb kStatusColour = 0xFF008069;
constexpr QRgb kErrorColour = 0xFFEF5350;

QLabel *line(QWidget *parent, const QString &style)
{
    auto *label = new QLabel(parent);
    // Version text from the service ends up in such a label, so markup in it must stay literal.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(style);
    return label;
}

} // namespace

std::optional<QString> AppAboutDialog::statusLine(const std::optional<AppVersionCheckResult> &result)
{
    // The order decides when several flags are set: required and available both true with latest
    // "2.0.0" gives "Update required — please install 2.0.0". When no flag is true the line is
    // left out, so silence from the service is not shown as being up to date.
    if (!result)
        return std::nullopt;
    if (result->requiresForceUpdate())
        return QStringLiteral("Update required — please install ") + result->info.latestVersion;
    if (result->info.updateAvailable.value_or(false))
        return QStringLiteral("Update available — latest is ") + result->info.latestVersion;
    if (result->info.isLatest.value_or(false))
        return QStringLiteral("You’re up to date");
    return std::nullopt;
}

AppAboutDialog::AppAboutDialog(Deps deps, QWidget *parent) : QWidget(parent), _deps(deps)
{
    setObjectName(QStringLiteral("aboutDialog"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _card = new DesktopAlertCard(QStringLiteral("About"), this);
    column->addWidget(_card);
    setMaximumWidth(_card->maximumWidth());

    const QString secondary = QStringLiteral("color: %1;").arg(DesktopAlertCard::secondaryColor().name(QColor::HexArgb));
    auto *name = line(_card, QStringLiteral("color: %1; font-size: 18px; font-weight: 700;")
                                 .arg(DesktopAlertCard::titleColor().name(QColor::HexArgb)));
    name->setText(QStringLiteral("Corvessa Desktop"));
    _card->addWidget(name);
    _version = line(_card, secondary);
    _version->setObjectName(QStringLiteral("aboutVersion"));
    _card->addWidget(_version, 8);
    _progress = new QProgressBar(_card);
    // An equal minimum and maximum put the bar in its busy state, as the check reports no
    // percentage.
    _progress->setRange(0, 0);
    _progress->setTextVisible(false);
    _progress->setFixedHeight(2);
    _card->addWidget(_progress, 12);
    _status = line(_card, QString());
    _status->setObjectName(QStringLiteral("aboutStatus"));
    _card->addWidget(_status, 12);
    _errorLine = line(_card, QStringLiteral("color: %1; font-size: 13px;").arg(QColor::fromRgba(kErrorColour).name()));
    _errorLine->setObjectName(QStringLiteral("aboutError"));
    _card->addWidget(_errorLine, 8);
    auto *description = line(_card, secondary);
    description->setText(QStringLiteral("A modern chat application for desktop platforms."));
    _card->addWidget(description, 16);

    _update = _card->addButton(QStringLiteral("Update"), false);
    connect(_update, &QPushButton::clicked, this, &AppAboutDialog::openUpdate);
    QPushButton *close = _card->addButton(QStringLiteral("Close"), false);
    connect(close, &QPushButton::clicked, this, &AppAboutDialog::closeRequested);

    // Set before the first render() so that the busy bar shows. Both calls come last because
    // render() dereferences the labels, the bar and the update button.
    _loading = true;
    render();
    launchGuarded(load(), QStringLiteral("About dialog"));
}

QCoro::Task<> AppAboutDialog::load()
{
    // The dialog can be closed while the check is pending, so this guard is tested after the wait,
    // on success and on failure, before a member is touched.
    QPointer<AppAboutDialog> self(this);
    try {
        _versionLabel = AppVersionService::installedVersionLabel();
        render();
        AppVersionCheckResult result = co_await _deps.check.result();
        if (!stillAlive(self))
            co_return;
        _result = std::move(result);
        _loading = false;
    } catch (...) {
        if (!stillAlive(self))
            co_return;
        _loading = false;
        // _result stays empty here, which also keeps the status line and the update button hidden.
        _error = QStringLiteral("Could not check for updates");
        _versionLabel = AppVersionService::installedVersionLabel();
    }
    render();
}

void AppAboutDialog::render()
{
    _version->setText(_versionLabel ? QStringLiteral("Version ") + *_versionLabel : QStringLiteral("Loading version…"));
    _progress->setVisible(_loading);
    const std::optional<QString> status = _loading ? std::nullopt : statusLine(_result);
    _status->setVisible(status.has_value());
    _status->setText(status.value_or(QString()));
    const bool required = _result && _result->requiresForceUpdate();
    _status->setStyleSheet(QStringLiteral("color: %1; font-weight: 500;").arg(QColor::fromRgba(required ? kErrorColour : kStatusColour).name()));
    _errorLine->setVisible(_error.has_value());
    _errorLine->setText(_error.value_or(QString()));
    // hasOptionalUpdate() is false for a required update, so both have to be asked.
    _update->setVisible(_result && (_result->hasOptionalUpdate() || _result->requiresForceUpdate()));
}

void AppAboutDialog::openUpdate()
{
    // A result without a download link is still passed on; openUpdateDownloadLink then shows the
    // given text instead.
    if (_result)
        openUpdateDownloadLink(_deps.urlOpener, this, _result->info.downloadUrl, QStringLiteral("No download link configured."));
}

void showAppAboutDialog(QWidget *context, AppAboutDialog::Deps deps)
{
    auto *dialog = new AppAboutDialog(deps);
    CentredModal *modal = CentredModal::open(context, dialog);
    // With the modal as context object the connection ends when the modal is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(dialog, &AppAboutDialog::closeRequested, modal, [modal] { modal->finish(CentredModal::kNoAnswer); });
}
