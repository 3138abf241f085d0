#include "app/my_app.h"
#include "app/root_window.h"
#include "core/async/launch.h"
#include "core/config/env_config.h"
#include "core/logging/log_categories.h"
#include "core/providers/provider_container.h"
#include "core/theme/theme_service.h"
#include "features/bootstrap/post_sign_in_bootstrap.h"
#include "platform/local_socket_single_instance.h"
#include "platform/ui/linux_taskbar_overlay.h"
#include "platform/ui/linux_tray_icon.h"
#include "platform/ui/widget_window_control.h"
#include "services/deep_link_service.h"
#include "services/desktop_window_service.h"
#include "services/shell_providers.h"
#include "widgets/desktop_typography.h"
#include "corvessa_version.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QScreen>
#include <QTimer>

#include <cstdio>

namespace {

// What start-up builds and the process keeps until it ends.
struct Program {
    QStringList arguments;
    ProviderContainer container;
    DeepLinkService deepLinks;
    LocalSocketSingleInstance instance;
    std::unique_ptr<RootWindow> window;
    std::unique_ptr<MyApp> root;
};

// --screenshot <file>: grab the screen once the window has painted, then quit (checks under Xvfb).
void scheduleScreenshot(Program &program)
{
    const qsizetype at = program.arguments.indexOf(QStringLiteral("--screenshot"));
    if (at < 0 || at + 1 >= program.arguments.size())
        return;
    const QString file = program.arguments.at(at + 1);
    QTimer::singleShot(800, program.window.get(), [&program, file] {
        program.window->screen()->grabWindow(0).save(file);
        // The window refuses plain closes (they send it to the tray): end the way the tray's quit does.
        program.container.read(windowControlProvider).destroy();
    });
}

// --startup-probe: reports the first frame at once and the resident memory after a few idle
// seconds, then quits (read by bench/bench_startup).
void scheduleStartupProbe(Program &program)
{
    if (!program.arguments.contains(QStringLiteral("--startup-probe")))
        return;
    QObject::connect(program.window.get(), &RootWindow::firstFramePainted, program.window.get(), [&program] {
        std::printf("first-frame\n");
        std::fflush(stdout);
        QTimer::singleShot(3000, program.window.get(), [&program] {
            QFile status(QStringLiteral("/proc/self/status"));
            QByteArray rss = "unknown";
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        rss = line.mid(6).simplified().split(' ').value(0);
            std::printf("idle-rss-kib=%s\n", rss.constData());
            std::fflush(stdout);
            program.container.read(windowControlProvider).destroy();
        });
    }, Qt::SingleShotConnection);
}

QCoro::Task<> startUp(Program &program)
{
    co_await DesktopTypography::preload();
    // The window takes the saved theme's colour before anything is drawn.
    const bool dark = (co_await ThemeService().getThemeMode()).isDark();
    const QColor colour = ThemeService::windowColor(dark);
    program.window = std::make_unique<RootWindow>(colour);
    RootWindow *window = program.window.get();
    ProviderContainer &c = program.container;
    c.overrideWith(windowControlProvider, [window](ProviderContainer &) { return std::make_unique<WidgetWindowControl>(window); });
    c.overrideWith(trayIconProvider, [](ProviderContainer &) { return std::make_unique<LinuxTrayIcon>(); });
    c.overrideWith(taskbarOverlayProvider, [window](ProviderContainer &) {
        return std::make_unique<LinuxTaskbarOverlay>(window, QStringLiteral("corvessa.desktop"));
    });
    window->centreOnScreen();
    QMetaObject::invokeMethod(window, [&c, dark, colour] {
        DesktopWindowService &windows = c.read(desktopWindowServiceProvider);
        windows.syncTitleBarTheme(dark, colour);
        windows.window().show();
        windows.window().focus();
    }, Qt::QueuedConnection);
    c.read(windowControlProvider).setPreventClose(true);

    if (!EnvConfig::instance().load(EnvConfig::defaultPath()))
        qCDebug(lcShell).noquote() << QStringLiteral("Warning: Could not load .env file");

    program.deepLinks.initialize(program.arguments);
    // A later launch hands its command line over: its link is followed and the window comes forward.
    QObject::connect(&program.instance, &SingleInstance::argumentsReceived, window, [&program](const QStringList &arguments) {
        program.container.read(desktopWindowServiceProvider).showMainWindow();
        for (const QString &argument : arguments)
            program.deepLinks.handleIncomingLink(argument);
    });

    // Every sign-in, and a confirmed stored login, starts the signed-in services.
    installPostSignInBootstrap(c);
    installBootstrapServices(c);
    program.root = std::make_unique<MyApp>(program.deepLinks, c, *window, ShellHooks::fromContainer(c));
    program.root->initState();
    program.root->build();
    scheduleScreenshot(program);
    scheduleStartupProbe(program);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvessa"));
    QApplication::setOrganizationName(QStringLiteral("corvessa"));
    QApplication::setApplicationDisplayName(QStringLiteral("Corvessa"));
    QApplication::setApplicationVersion(QStringLiteral(CORVESSA_VERSION));
    // Closing the window sends it to the tray; only the tray's "Quit Corvessa" ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    auto program = std::make_unique<Program>();
    program->arguments = QApplication::arguments();
    if (!program->instance.claim() && program->instance.handOver(program->arguments))
        return 0;

    ProviderContainer::setApp(&program->container);
    launchGuarded(startUp(*program), QStringLiteral("Start-up"));
    const int code = QApplication::exec();
    program->root.reset();
    ProviderContainer::setApp(nullptr);
    return code;
}
