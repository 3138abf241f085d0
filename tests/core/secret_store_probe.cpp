// One start of the program as far as its secrets go: builds the program's secure store from its
// provider (Secret Service, private file, the remembered place) and writes or reads one secret.
//   secret_store_probe write <key> <value>     secret_store_probe read <key>
// Prints what it read; its log goes to stderr.
#include "core/providers/provider_container.h"
#include "core/secure/secure_store.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTextStream>
#include <QTimer>

namespace {
QCoro::Task<> run(SecureStore *store, QStringList args, int *exitCode)
{
    try {
        if (args.value(0) == QStringLiteral("write") && args.size() == 3) {
            co_await store->write(args.at(1), args.at(2));
            *exitCode = 0;
        } else if (args.value(0) == QStringLiteral("read") && args.size() == 2) {
            const std::optional<QString> value = co_await store->read(args.at(1));
            QTextStream(stdout) << (value ? *value : QStringLiteral("(none)")) << Qt::endl;
            *exitCode = 0;
        }
    } catch (const std::exception &e) {
        QTextStream(stderr) << "failed: " << e.what() << Qt::endl;
    }
    QCoreApplication::exit(*exitCode);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("corvessa"));
    QCoreApplication::setApplicationName(QStringLiteral("corvessa"));
    ProviderContainer container;
    int exitCode = 2;
    QTimer::singleShot(0, &app, [&] { run(&container.read(secureStoreProvider), app.arguments().mid(1), &exitCode); });
    return app.exec();
}
