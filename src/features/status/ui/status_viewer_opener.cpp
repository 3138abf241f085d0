#include "features/status/ui/status_viewer_opener.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"

#include <QPushButton>

void PlaceholderStatusViewerOpener::showDesktopStatusViewer(QWidget *context, const StatusSummary &summary, bool)
{
    auto *card = new DesktopAlertCard(summary.userName);
    card->setObjectName(QStringLiteral("StatusViewerPlaceholder"));
    if (!summary.updates.isEmpty() && !summary.updates.first().text.isEmpty())
        card->addText(summary.updates.first().text);
    QPushButton *dismiss = card->addButton(QStringLiteral("Close"), false);
    dismiss->setAccessibleName(QStringLiteral("Dismiss status viewer"));
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(dismiss, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
}

const Provider<StatusViewerOpener> statusViewerOpenerProvider("statusViewerOpenerProvider", [](ProviderContainer &) -> std::unique_ptr<StatusViewerOpener> {
    return std::make_unique<PlaceholderStatusViewerOpener>();
});
