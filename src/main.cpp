#include "app/root_window.h"
#include "core/config/env_config.h"
#include "core/providers/provider_container.h"

#include <QApplication>
#include <QDebug>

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

    ProviderContainer container;
    ProviderContainer::setApp(&container);
    const int code = QApplication::exec();
    ProviderContainer::setApp(nullptr);
    return code;
}
