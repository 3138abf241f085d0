#include "features/wallet/ui/wallet_sheet_opener.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_draggable_sheet.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QLabel>
#include <QVBoxLayout>

void PlaceholderWalletSheetOpener::openVekoWallet(QWidget *context, std::optional<qint64>, const QString &recipientName)
{
    const bool dark = DesktopTheme::isDark();
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("VekoWalletSheet"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 24);
    auto *title = new QLabel(QStringLiteral("Veko wallet"));
    const TextStyle titleStyle = DesktopTypography::sectionTitle(dark);
    title->setFont(titleStyle.font);
    QPalette ink = title->palette();
    ink.setColor(QPalette::WindowText, titleStyle.color);
    title->setPalette(ink);
    column->addWidget(title);
    auto *line = new QLabel(QStringLiteral("Send coins to %1 from the wallet, coming soon to the desktop.").arg(recipientName));
    line->setWordWrap(true);
    const TextStyle body = DesktopTypography::listSubtitle(false, dark);
    line->setFont(body.font);
    QPalette grey = line->palette();
    grey.setColor(QPalette::WindowText, body.color);
    line->setPalette(grey);
    column->addWidget(line);
    column->addStretch(1);
    auto *sheet = new DesktopDraggableSheet(content, dark, context->window());
    CentredModal *modal = CentredModal::open(context, sheet);
    modal->setScrim(QColor(0, 0, 0, 0x52));
    modal->setAnchoredToBottom(true);
}

const Provider<WalletSheetOpener> walletSheetOpenerProvider("walletSheetOpenerProvider", [](ProviderContainer &) -> std::unique_ptr<WalletSheetOpener> {
    return std::make_unique<PlaceholderWalletSheetOpener>();
});
