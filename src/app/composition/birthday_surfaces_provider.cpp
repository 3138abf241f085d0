// The birthday panels, with the wallet's gift sheet and the user's own cache folder for stickers.
#include "app/composition/wallet_providers.h"
#include "features/birthdays/ui/birthday_surfaces.h"

#include <QStandardPaths>

const Provider<BirthdaySurfaces> birthdaySurfacesProvider("birthdaySurfacesProvider", [](ProviderContainer &c) -> std::unique_ptr<BirthdaySurfaces> {
    DesktopBirthdaySurfaces::Deps deps;
    deps.openGift = [&c](QWidget *context, qint64 userId, const QString &name) { VekoWalletSheetOpener(vekoSheetDeps(c)).openGift(context, userId, name); };
    deps.stickerDirectory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/birthday_stickers");
    return std::make_unique<DesktopBirthdaySurfaces>(std::move(deps));
});
