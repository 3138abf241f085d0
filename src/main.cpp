#include "app/app_composition.h"
#include "corvessa_version.h"
#include "platform/ui/startup_warm_ups.h"
#include "utils/local_time_zone.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    LocalTimeZone::pin();
    WarmUpThread fontConfig = warmUpFontConfig();
    QApplication app(argc, argv);
    const WarmUpThread sessionBus = warmUpSessionBus();
    fontConfig.wait();
    QApplication::setApplicationName(QStringLiteral("corvessa"));
    QApplication::setOrganizationName(QStringLiteral("corvessa"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvessa"));
    QApplication::setApplicationVersion(QStringLiteral(CORVESSA_VERSION));
    // Closing the window sends it to the tray; the program ends through quitApp() (the tray's
    // "Quit Corvessa", Ctrl+Q, or closing while no tray icon is shown).
    QApplication::setQuitOnLastWindowClosed(false);

    auto composition = std::make_unique<AppComposition>(QApplication::arguments());
    if (!composition->claimInstance())
        return 0;
    composition->start();
    const int code = QApplication::exec();
    composition.reset();
    return code;
}
