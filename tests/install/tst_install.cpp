#include "core/prefs/preferences.h"
#include "core/secure/secret_location_record.h"
#include "core/session/session_keys.h"
#include "corvessa_version.h"
#include "private_session_bus.h"
#include "test_registry.h"

#include <QDBusConnection>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QMap>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>

namespace {

struct Finished {
    int exitCode = -1;
    QByteArray output; // standard output and error together
};

Finished run(const QString &program, const QStringList &arguments, const QProcessEnvironment &env, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {-1, process.readAll() + "\n<timed out>"};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAll()};
}

Finished run(const QString &program, const QStringList &arguments)
{
    return run(program, arguments, QProcessEnvironment::systemEnvironment(), 120000);
}

// Mean difference per channel (0-255) of two same-sized images, over colour and alpha.
double meanDifference(const QImage &a, const QImage &b)
{
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            total += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue())
                + std::abs(p.alpha() - q.alpha());
        }
    return total / (4.0 * a.width() * a.height());
}

} // namespace

class InstallTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(_prefix.isValid());
        const Finished install = run(qEnvironmentVariable("CORVESSA_CMAKE"),
                                     {QStringLiteral("--install"), qEnvironmentVariable("CORVESSA_BUILD_DIR"),
                                      QStringLiteral("--prefix"), _prefix.path()});
        QVERIFY2(install.exitCode == 0, install.output.constData());
    }

    void installsTheDesktopTree_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << "bin/corvessa";
        QTest::newRow("PDF module") << "lib/corvessa/libcorvessa_pdf.so";
        QTest::newRow("location module") << "lib/corvessa/libcorvessa_location.so";
        QTest::newRow("multimedia module") << "lib/corvessa/libcorvessa_multimedia.so";
        QTest::newRow("keychain module") << "lib/corvessa/libcorvessa_keychain.so";
        QTest::newRow("hashing module") << "lib/corvessa/libcorvessa_sodium.so";
        QTest::newRow("QR module") << "lib/corvessa/libcorvessa_qrencode.so";
#ifdef CORVESSA_REAL_MEDIA_BUILT
        QTest::newRow("media module") << "lib/corvessa/libcorvessa_media.so";
#endif
        QTest::newRow("configuration") << "share/corvessa/.env";
        QTest::newRow("packaged icon") << "share/corvessa/icons/gold_no_text/256x256.png";
        QTest::newRow("desktop entry") << "share/applications/corvessa.desktop";
        QTest::newRow("metainfo") << "share/metainfo/com.corvessa.Corvessa.metainfo.xml";
        QTest::newRow("theme icon 256") << "share/icons/hicolor/256x256/apps/corvessa.png";
        QTest::newRow("theme icon scalable") << "share/icons/hicolor/scalable/apps/corvessa.svg";
    }
    void installsTheDesktopTree()
    {
        QFETCH(QString, path);
        const QFileInfo file(_prefix.filePath(path));
        QVERIFY2(file.isFile(), qPrintable(path));
        QVERIFY(file.size() > 0);
        if (path.startsWith(QLatin1String("bin/")))
            QVERIFY(file.isExecutable());
    }

    // The program announces itself to notification servers and the launcher as "corvessa.desktop";
    // the entry must carry that name and start the installed program with its themed icon.
    void desktopEntryStartsTheInstalledProgram()
    {
        QSettings entry(_prefix.filePath(QStringLiteral("share/applications/corvessa.desktop")), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString().section(u' ', 0, 0), QStringLiteral("corvessa"));
        QVERIFY(QFileInfo(_prefix.filePath(QStringLiteral("bin/corvessa"))).isExecutable());
        const QString icon = entry.value(QStringLiteral("Icon")).toString();
        QVERIFY(QFileInfo::exists(_prefix.filePath(QStringLiteral("share/icons/hicolor/256x256/apps/%1.png").arg(icon))));
        QVERIFY(QFileInfo::exists(_prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(icon))));
    }

    // The desktop starts the program with a "corvessa://" link as its argument, so the entry
    // must take a URL (%u) and claim the scheme; the install refreshes the database that maps
    // the scheme to the entry.
    void desktopEntryHandlesTheLinkScheme()
    {
        QFile file(_prefix.filePath(QStringLiteral("share/applications/corvessa.desktop")));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QMap<QString, QString> keys;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n'))
            if (const qsizetype at = line.indexOf(u'='); at > 0)
                keys.insert(line.left(at).trimmed(), line.mid(at + 1).trimmed());
        QCOMPARE(keys.value(QStringLiteral("Exec")), QStringLiteral("corvessa %u"));
        QVERIFY2(keys.value(QStringLiteral("MimeType")).split(u';').contains(QStringLiteral("x-scheme-handler/corvessa")),
                 qPrintable(keys.value(QStringLiteral("MimeType"))));
        if (QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty())
            QSKIP("update-desktop-database is not installed");
        QFile cache(_prefix.filePath(QStringLiteral("share/applications/mimeinfo.cache")));
        QVERIFY2(cache.open(QIODevice::ReadOnly | QIODevice::Text), "the install did not refresh the desktop database");
        QVERIFY2(cache.readAll().contains("x-scheme-handler/corvessa=corvessa.desktop;"), "the scheme is not in the desktop database");
    }

    // A new version needs its release in the metainfo, or software centres show the old one.
    void metainfoLaunchesTheEntryAndNamesThisRelease()
    {
        QFile file(_prefix.filePath(QStringLiteral("share/metainfo/com.corvessa.Corvessa.metainfo.xml")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString launchable;
        QString newestRelease;
        QXmlStreamReader xml(&file);
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            if (xml.name() == QLatin1String("launchable"))
                launchable = xml.readElementText();
            else if (xml.name() == QLatin1String("release") && newestRelease.isEmpty())
                newestRelease = xml.attributes().value(QLatin1String("version")).toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(launchable, QStringLiteral("corvessa.desktop"));
        QCOMPARE(newestRelease, QStringLiteral(CORVESSA_VERSION));
    }

    void validatorsAccept_data()
    {
        QTest::addColumn<QString>("validator");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("desktop entry") << "desktop-file-validate" << QStringList{QStringLiteral("share/applications/corvessa.desktop")};
        QTest::newRow("metainfo") << "appstreamcli"
                                  << QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"),
                                                 QStringLiteral("share/metainfo/com.corvessa.Corvessa.metainfo.xml")};
    }
    void validatorsAccept()
    {
        QFETCH(QString, validator);
        QFETCH(QStringList, arguments);
        const QString program = QStandardPaths::findExecutable(validator);
        if (program.isEmpty())
            QSKIP(qPrintable(validator + QStringLiteral(" is not installed")));
        QStringList absolute;
        for (const QString &argument : arguments)
            absolute << (argument.startsWith(QLatin1String("share/")) ? _prefix.filePath(argument) : argument);
        const Finished check = run(program, absolute);
        QVERIFY2(check.exitCode == 0, check.output.constData());
        // desktop-file-validate exits 0 on warnings too; it prints nothing for a clean entry.
        if (validator == QLatin1String("desktop-file-validate"))
            QVERIFY2(check.output.trimmed().isEmpty(), check.output.constData());
    }

    // The scalable icon is drawn after the 256 px one: rendered at that size they look alike.
    void scalableIconMatchesTheBitmap()
    {
        const QImage bitmap = QImage(_prefix.filePath(QStringLiteral("share/icons/hicolor/256x256/apps/corvessa.png")))
                                  .convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(bitmap.size(), QSize(256, 256));
        QSvgRenderer svg(_prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/corvessa.svg")));
        QVERIFY(svg.isValid());
        QImage drawn(bitmap.size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        QPainter painter(&drawn);
        svg.render(&painter);
        painter.end();
        drawn.save(qEnvironmentVariable("CORVESSA_SCREENSHOT_DIR") + QStringLiteral("/install_scalable_icon.png"));
        QVERIFY2(meanDifference(bitmap, drawn) < 8, qPrintable(QString::number(meanDifference(bitmap, drawn))));
    }

    // Started from the build tree or from the installed tree, the program reads its packaged
    // ".env" and paints its first frame. A fresh home's start is the sign-in screen's alone: no
    // local store appears in the home and nothing that needs an account is asked of the service
    // (the client names each request it sends without a token); only the update check goes out.
    void programFindsItsPackagedFiles_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("build tree") << qEnvironmentVariable("CORVESSA_BUILT_PROGRAM");
        QTest::newRow("installed") << _prefix.filePath(QStringLiteral("bin/corvessa"));
    }
    void programFindsItsPackagedFiles()
    {
        QFETCH(QString, program);
        QTemporaryDir home;
        const Finished started = run(program, {QStringLiteral("--startup-probe")}, probeEnvironment(home), 90000);
        QVERIFY2(started.exitCode == 0, started.output.constData());
        QVERIFY2(started.output.contains("first-frame"), started.output.constData());
        QVERIFY2(!started.output.contains("Could not load .env file"), started.output.constData());
        QStringList stores;
        for (QDirIterator files(home.path(), QDir::Files, QDirIterator::Subdirectories); files.hasNext();)
            if (const QString file = files.next(); file.contains(QStringLiteral(".db")))
                stores << file;
        QVERIFY2(stores.isEmpty(), qPrintable(stores.join(u' ')));
        const QByteArray unsignedRequest("No auth token found for request to ");
        for (const QByteArray &line : started.output.split('\n'))
            if (const qsizetype at = line.indexOf(unsignedRequest); at >= 0)
                QCOMPARE(line.mid(at + unsignedRequest.size()).trimmed(), QByteArray("/app/version"));
    }

    // Document previews, a shared location, sound and video, real media rooms, the Secret Service's
    // client, the secret code's hash and the QR sign-in's code load their libraries on first use,
    // the network information backend after the first frame, image format plugins when a picture
    // needs one, and the built-in glyphs are drawn without an SVG library: the sign-in screen's
    // start must not map them (the dynamic loader names every object it loads, a module by its
    // path; the probe prints "first-frame" as it comes).
    void startupLeavesOnDemandLibrariesUnloaded_data()
    {
        QTest::addColumn<QByteArray>("library");
        QTest::addColumn<bool>("onlyBeforeTheFirstFrame");
        QTest::newRow("Qt Pdf") << QByteArray("file=libQt6Pdf.so") << false;
        QTest::newRow("Qt Positioning") << QByteArray("file=libQt6Positioning.so") << false;
        QTest::newRow("Qt Multimedia") << QByteArray("file=libQt6Multimedia.so") << false;
        QTest::newRow("multimedia module") << QByteArray("/libcorvessa_multimedia.so") << false;
        QTest::newRow("PulseAudio client") << QByteArray("file=libpulse.so") << false;
        QTest::newRow("QtKeychain") << QByteArray("file=libqt6keychain.so") << false;
        QTest::newRow("keychain module") << QByteArray("/libcorvessa_keychain.so") << false;
        QTest::newRow("libsodium") << QByteArray("file=libsodium.so") << false;
        QTest::newRow("hashing module") << QByteArray("/libcorvessa_sodium.so") << false;
        QTest::newRow("libqrencode") << QByteArray("file=libqrencode.so") << false;
        QTest::newRow("QR module") << QByteArray("/libcorvessa_qrencode.so") << false;
        QTest::newRow("Qt Svg") << QByteArray("file=libQt6Svg.so") << false;
#ifdef CORVESSA_REAL_MEDIA_BUILT
        QTest::newRow("media module") << QByteArray("/libcorvessa_media.so") << false;
        QTest::newRow("GStreamer WebRTC") << QByteArray("file=libgstwebrtc-1.0.so") << false;
        QTest::newRow("libnice") << QByteArray("file=libnice.so") << false;
        QTest::newRow("protobuf") << QByteArray("file=libprotobuf-lite.so") << false;
#endif
        QTest::newRow("network information backend") << QByteArray("/networkinformation/") << true;
        QTest::newRow("image format plugins") << QByteArray("/imageformats/") << true;
    }
    void startupLeavesOnDemandLibrariesUnloaded()
    {
        QFETCH(QByteArray, library);
        QFETCH(bool, onlyBeforeTheFirstFrame);
        const Finished &started = freshStartWithLoaderLog();
        QVERIFY2(started.exitCode == 0, started.output.right(4000).constData());
        QVERIFY2(started.output.contains("file=libQt6Widgets.so"), "the loader named no objects");
        const qsizetype firstFrame = started.output.indexOf("first-frame");
        QVERIFY2(firstFrame > 0, "no first frame");
        const QByteArray loaded = onlyBeforeTheFirstFrame ? started.output.left(firstFrame) : started.output;
        QVERIFY2(!loaded.contains(library), library.constData());
    }

    // Qt's network information backend follows NetworkManager on the system bus: where it runs,
    // the backend's plugins load once the first frame is on screen; where it does not, the backend
    // could not start, and neither its plugins nor GLib's I/O libraries that one of them brings
    // are loaded.
    void networkInformationBackendLoadsWhereNetworkManagerRuns_data()
    {
        QTest::addColumn<bool>("networkManagerRuns");
        QTest::newRow("no NetworkManager") << false;
        QTest::newRow("NetworkManager on the system bus") << true;
    }
    void networkInformationBackendLoadsWhereNetworkManagerRuns()
    {
        QFETCH(bool, networkManagerRuns);
        QTemporaryDir home;
        QTemporaryDir busDir;
        PrivateSessionBus systemBus(busDir.path());
        QVERIFY(!systemBus.address().isEmpty());
        const QString standIn = QStringLiteral("network manager stand-in");
        QDBusConnection networkManager = QDBusConnection::connectToBus(systemBus.address(), standIn);
        QVERIFY(networkManager.isConnected());
        if (networkManagerRuns)
            QVERIFY(networkManager.registerService(QStringLiteral("org.freedesktop.NetworkManager")));
        QProcessEnvironment env = probeEnvironment(home);
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        const Finished started = run(qEnvironmentVariable("CORVESSA_BUILT_PROGRAM"), {QStringLiteral("--startup-probe")}, env, 90000);
        QDBusConnection::disconnectFromBus(standIn);
        QVERIFY2(started.exitCode == 0, started.output.right(4000).constData());
        const qsizetype firstFrame = started.output.indexOf("first-frame");
        QVERIFY2(firstFrame > 0, "no first frame");
        QVERIFY(!started.output.left(firstFrame).contains("/networkinformation/"));
        QCOMPARE(started.output.mid(firstFrame).contains("/networkinformation/"), networkManagerRuns);
        QCOMPARE(started.output.contains("file=libgio-2.0.so"), networkManagerRuns);
    }

    // The secure store's client (its module, QtKeychain, libsecret with GLib's object and I/O
    // libraries, and a bus connection) is not the first screen's work: a fresh home never asks the
    // store, and a home with a saved session loads it to read its token once the first frame is on
    // screen.
    void secureStoreWaitsForTheFirstFrame_data()
    {
        QTest::addColumn<bool>("sessionSaved");
        QTest::newRow("fresh home") << false;
        QTest::newRow("saved session") << true;
    }
    void secureStoreWaitsForTheFirstFrame()
    {
        QFETCH(bool, sessionSaved);
        QTemporaryDir home;
        if (sessionSaved) {
            // What a sign-in on a desktop with a keyring left behind.
            Preferences(home.filePath(QStringLiteral("config/corvessa/corvessa/preferences.json"))).setBool(SessionKeys::hasSavedSession, true);
            SecretLocationRecord(home.filePath(QStringLiteral("data/corvessa/corvessa/private/secrets-location")))
                .save(SecretLocationRecord::Place::SecretService);
        }
        const Finished started = sessionSaved ? startWithLoaderLog(home) : freshStartWithLoaderLog();
        QVERIFY2(started.exitCode == 0, started.output.right(4000).constData());
        const qsizetype firstFrame = started.output.indexOf("first-frame");
        QVERIFY2(firstFrame > 0, "no first frame");
        for (const QByteArray &library : {QByteArray("/libcorvessa_keychain.so"), QByteArray("file=libsecret-1.so")}) {
            QVERIFY2(!started.output.left(firstFrame).contains(library), library.constData());
            QCOMPARE(started.output.mid(firstFrame).contains(library), sessionSaved);
        }
    }

    // The sign-in screen's country flag is an emoji drawn off the UI thread once the first frame
    // is up: the colour emoji font (10 MB, its bitmap tables read and the flag's PNG decoded) is
    // not opened before the frame, and is opened after it, when the flag is drawn (the files the
    // process opens, in order with what it writes, as strace sees them).
    void emojiFontWaitsForTheFirstFrame()
    {
        const QString strace = QStandardPaths::findExecutable(QStringLiteral("strace"));
        if (strace.isEmpty())
            QSKIP("strace is not installed");
        QTemporaryDir home;
        const QString trace = home.filePath(QStringLiteral("trace"));
        const Finished started = run(strace,
                                     {QStringLiteral("-f"), QStringLiteral("-e"), QStringLiteral("trace=open,openat,write"), QStringLiteral("-o"),
                                      trace, qEnvironmentVariable("CORVESSA_BUILT_PROGRAM"), QStringLiteral("--startup-probe")},
                                     probeEnvironment(home), 90000);
        QVERIFY2(started.exitCode == 0, started.output.right(4000).constData());
        QFile file(trace);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> calls = file.readAll().split('\n');
        const auto firstFrame = std::find_if(calls.begin(), calls.end(), [](const QByteArray &call) { return call.contains("\"first-frame\\n\""); });
        QVERIFY2(firstFrame != calls.end(), "no first frame");
        const auto opensEmojiFont = [](const QByteArray &call) { return call.contains("open") && call.toLower().contains("emoji"); };
        const auto before = std::find_if(calls.begin(), firstFrame, opensEmojiFont);
        QVERIFY2(before == firstFrame, before->constData());
        const QStringList emojiFamilies{QStringLiteral("Noto Color Emoji"), QStringLiteral("Twemoji"), QStringLiteral("EmojiOne Color")};
        if (std::none_of(emojiFamilies.begin(), emojiFamilies.end(), [](const QString &family) { return QFontDatabase::hasFamily(family); }))
            QSKIP("no colour emoji font to draw the flag with");
        QVERIFY2(std::any_of(firstFrame, calls.end(), opensEmojiFont), "the flag was not drawn after the first frame");
    }

private:
    // The built program's start in `home` with the dynamic loader naming every object it maps.
    static Finished startWithLoaderLog(const QTemporaryDir &home)
    {
        QProcessEnvironment env = probeEnvironment(home);
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        return run(qEnvironmentVariable("CORVESSA_BUILT_PROGRAM"), {QStringLiteral("--startup-probe")}, env, 90000);
    }
    // The same in a fresh home, made once: every check of what a fresh start loads reads the
    // one log (a start of the sanitizer build takes seconds).
    const Finished &freshStartWithLoaderLog()
    {
        if (!_freshStart) {
            const QTemporaryDir home;
            _freshStart = startWithLoaderLog(home);
        }
        return *_freshStart;
    }

    static QProcessEnvironment probeEnvironment(const QTemporaryDir &home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("CORVESSA_ENV_FILE"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        // Only what the program loads matters here; what it leaves at exit does not.
        env.insert(QStringLiteral("ASAN_OPTIONS"), env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":detect_leaks=0"));
        return env;
    }

    QTemporaryDir _prefix;
    std::optional<Finished> _freshStart;
};

CORVESSA_TEST(InstallTest)
#include "tst_install.moc"
