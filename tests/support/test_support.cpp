#include "test_support.h"

#include "core/config/env_config.h"
#include "core/providers/provider_container.h"
#include "core/secure/secure_store.h"

#include <QDir>
#include <QWidget>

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
}

TestSandbox::~TestSandbox() = default;

AppContainerScope::AppContainerScope(ProviderContainer &container)
{
    ProviderContainer::setApp(&container);
}

AppContainerScope::~AppContainerScope()
{
    ProviderContainer::setApp(nullptr);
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
    QDir().mkpath(dir);
    image.save(dir + u'/' + name + QStringLiteral(".png"));
    return image;
}
