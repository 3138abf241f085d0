#include "app/root_window.h"
#include "core/config/env_config.h"
#include "core/providers/provider_container.h"

#include <QApplication>
#include <QDebug>
#include <QScreen>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvessa"));
    QApplication::setOrganizationName(QStringLiteral("corvessa"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvessa"));

    RootWindow window;
    window.centreOnScreen();
    window.show();

    if (!EnvConfig::instance().load(EnvConfig::defaultPath()))
        qDebug().noquote() << QStringLiteral("Warning: Could not load .env file");

    // --screenshot <file>: grab the screen once the window has painted, then quit (checks under Xvfb).
    const QStringList args = QApplication::arguments();
    if (const qsizetype at = args.indexOf(QStringLiteral("--screenshot")); at >= 0 && at + 1 < args.size()) {
        const QString file = args.at(at + 1);
        QTimer::singleShot(800, &window, [&window, file] {
            window.screen()->grabWindow(0).save(file);
            QApplication::quit();
        });
    }

    ProviderContainer container;
    ProviderContainer::setApp(&container);
    const int code = QApplication::exec();
    ProviderContainer::setApp(nullptr);
    return code;
}
