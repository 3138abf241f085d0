/*
 * Helpers that tests share: a sandbox that overrides a container's stores, clock and
 * configuration, stepping of virtual time, screenshots with pixel comparison, and lookups in
 * widgets and the process.
 */
#include "test_support.h"

#include "core/config/env_config.h"
#include "core/providers/provider_container.h"
#include "core/secure/secure_store.h"
#include "app/composition/data_providers.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <cstdlib>

TestSandbox::TestSandbox()
    : _prefs(std::make_unique<Preferences>(_dir.filePath(QStringLiteral("preferences.json"))))
{
}

void TestSandbox::install(ProviderContainer &container)
{
    container.overrideWithValue(clockProvider, _clock);
    container.overrideWithValue(secureStoreProvider, _secrets);
    container.overrideWithValue(preferencesProvider, *_prefs);
    container.overrideWithValue(envConfigProvider, _env);
    // Messages handed over by features below the chat session reach its sender, as in the app.
    installSendingRoad(container);
}

TestSandbox::~TestSandbox() = default;

// With the default arguments, 600 steps of 500 ms cover at most 300 seconds of virtual time.
bool advanceUntil(FakeClock &clock, const std::function<bool()> &done, const std::function<bool()> &settled, qint64 stepMs, int steps)
{
    for (int i = 0; i < steps && !done(); ++i) {
        QCoreApplication::processEvents();
        // processEvents() alone may leave objects awaiting deleteLater() alive, so their deletion
        // is forced here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Checked again because the events just delivered may have fulfilled it, and then the
        // clock must not move.
        if (done())
            break;
        // Giving up here still leaves the final say to done() below.
        if (!QTest::qWaitFor(settled, kSettleMs))
            break;
        clock.advance(stepMs);
    }
    return done();
}

QImage saveScreenshot(QWidget *widget, const QString &name)
{
    return saveScreenshot(widget->grab().toImage(), name);
}

QImage saveScreenshot(const QImage &image, const QString &name)
{
    QString dir = qEnvironmentVariable("CORVESSA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath();
    // QImage::save() does not create missing folders.
    QDir().mkpath(dir);
    image.save(dir + u'/' + name + QStringLiteral(".png"));
    return image;
}

int pixelsApart(const QImage &a, const QImage &b, int tolerance)
{
    // The bounds come from `a`, so `b` must be at least as large. With a tolerance of 10, red 100
    // against 110 is not counted, against 111 it is; alpha is ignored.
    int apart = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++apart;
        }
    return apart;
}

QString shownToast()
{
    ToastPill *toast = SnackbarHelper::activeToast();
    return toast ? toast->message() : QString();
}

QPushButton *buttonIn(QWidget *root, const QString &text)
{
    if (!root)
        return nullptr;
    // The search covers all descendants, hidden ones included, so with duplicate texts the first
    // found wins.
    const QList<QPushButton *> buttons = root->findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        if (button->text() == text)
            return button;
    return nullptr;
}

bool nearColour(QRgb a, QRgb b, int tolerance)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

qint64 freshId()
{
    // The first call returns 1000000, the next 1000001.
    static qint64 next = 1'000'000;
    return next++;
}

bool isMapped(const QByteArray &name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // The slash ties `name` to the start of a path component, so a library with a longer prefix
    // does not match. False also when the maps cannot be opened.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/" + name);
}
