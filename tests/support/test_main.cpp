/*
 * Runs the registered test classes in one process and folds their failures into one exit status.
 */
#include "corvessa_version.h"
#include "test_registry.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <vector>

namespace {
std::vector<std::pair<const char *, std::function<QObject *()>>> &registry()
{
    // Built on first use, so registrations made during static initialisation work whatever order
    // the files initialise in.
    static std::vector<std::pair<const char *, std::function<QObject *()>>> list;
    return list;
}
} // namespace

void TestRegistry::add(const char *name, std::function<QObject *()> make)
{
    registry().emplace_back(name, std::move(make));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("corvessa-tests"));
    QApplication::setApplicationVersion(QStringLiteral(CORVESSA_VERSION));
    QStandardPaths::setTestModeEnabled(true);
    int failures = 0;
    for (auto &[name, make] : registry()) {
        std::unique_ptr<QObject> test(make());
        failures += QTest::qExec(test.get(), argc, argv);
    }
    // Not the raw sum: Unix keeps eight bits of an exit status, so 256 failures would read as 0.
    return failures == 0 ? 0 : 1;
}
