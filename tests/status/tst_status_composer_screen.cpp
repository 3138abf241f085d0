#include "core/session/session_keys.h"
#include "features/status/ui/create_status_screen.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The composer over a repository signed in as user 1 at the stand-in, with scripted video
// length, trimmer, people and mention steps.
struct ComposerFixture : StandApiFixture {
    ComposerFixture()
    {
        server.world().statuses.clock = [this] { return sandbox.clock().now(); };
        if (!start())
            return;
        await(api->saveToken(server.world().issueToken(1)));
        repository = std::make_unique<StatusRepository>(*api, sandbox.clock(), [](QString path, qint64, qint64) -> QCoro::Task<QString> { co_return path; });
        window.resize(900, 760);
        window.show();
    }
    ~ComposerFixture() { delete screen; }

    CreateStatusScreen::Deps deps()
    {
        CreateStatusScreen::Deps d;
        d.repository = repository.get();
        d.uploadLimits = [this]() -> QCoro::Task<QJsonValue> {
            const ApiResponse response = co_await api->getUploadLimits();
            co_return response.data;
        };
        d.videoDurationSeconds = [this](QString) -> QCoro::Task<double> { co_return videoSeconds; };
        d.trimVideo = [this](QWidget *, QString path, int maxSeconds) -> QCoro::Task<std::optional<QString>> {
            trims.append(QStringLiteral("%1 %2").arg(ApiService::fileNameOf(path)).arg(maxSeconds));
            co_return std::nullopt;
        };
        d.registeredContacts = []() -> QCoro::Task<QList<StatusPickerEntry>> { co_return QList<StatusPickerEntry>{{2, "Ben Sample"}, {3, "Chidi Test"}}; };
        d.startConversation = [this](qint64 userId) -> QCoro::Task<QJsonValue> {
            if (userId == 3)
                throw CorvessaException(QStringLiteral("Failed to start conversation"));
            co_return QJsonObject{{"data", QJsonObject{{"id", userId + 10}}}};
        };
        d.sendMessage = [this](qint64 conversationId, QString, qint64 statusId) -> QCoro::Task<> {
            alerts.append(QStringLiteral("%1 %2").arg(conversationId).arg(statusId));
            co_return;
        };
        return d;
    }
    CreateStatusScreen &open(bool modal, bool dark = false)
    {
        screen = new CreateStatusScreen(deps(), modal, dark, &window);
        screen->resize(640, 700);
        screen->show();
        return *screen;
    }
    QByteArray lastPost() const
    {
        const QList<StandRequest> posts = server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/statuses"));
        return posts.isEmpty() ? QByteArray() : posts.last().body;
    }

    std::unique_ptr<StatusRepository> repository;
    QWidget window;
    CreateStatusScreen *screen = nullptr;
    double videoSeconds = 10;
    QStringList trims;
    QStringList alerts;
};

} // namespace

class StatusComposerScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // 700 characters fit and show at 18; the 701st is refused; the ninth colour goes as #0984e3.
    void textStatusIsCutAt700AndPostsItsColour()
    {
        ComposerFixture f;
        CreateStatusScreen &screen = f.open(true);
        QSignalSpy posted(&screen, &CreateStatusScreen::posted);
        screen.textField()->setPlainText(QString(701, u'a'));
        QCOMPARE(screen.textField()->toPlainText().size(), 700);
        QCOMPARE(screen.previewFontSize(), 18.0);
        screen.selectColour(8);
        screen.share();
        QTRY_COMPARE(posted.size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(f.lastPost()).object();
        QCOMPARE(body.value("background_color").toString(), QStringLiteral("#0984e3"));
        QCOMPARE(body.value("font_size").toInt(), 18);
        QCOMPARE(body.value("privacy").toString(), QStringLiteral("contacts"));
        QCOMPARE(shownToast(), QStringLiteral("Status posted successfully"));
    }

    void nothingToPostIsRefused()
    {
        ComposerFixture f;
        CreateStatusScreen &screen = f.open(true);
        screen.textField()->setPlainText(QStringLiteral("   "));
        screen.share();
        QCOMPARE(shownToast(), QStringLiteral("Please add text or select media"));
        QVERIFY(f.lastPost().isEmpty());
    }

    // The stand's limit for statuses is 60 s; without limits the default is 180 s.
    void longVideosGoToTheTrimmer_data()
    {
        QTest::addColumn<bool>("limits");
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("trim");
        QTest::newRow("180.9 s, default limit") << false << 180.9 << "";
        QTest::newRow("181 s, default limit") << false << 181.0 << "clip.mp4 180";
        QTest::newRow("61 s, the service's 60") << true << 61.0 << "clip.mp4 60";
    }
    void longVideosGoToTheTrimmer()
    {
        QFETCH(bool, limits);
        QFETCH(double, seconds);
        QFETCH(QString, trim);
        ComposerFixture f;
        if (!limits)
            f.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/upload-limits"), 500);
        f.videoSeconds = seconds;
        CreateStatusScreen &screen = f.open(true);
        QTRY_VERIFY(!f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/upload-limits")).isEmpty());
        QTest::qWait(50); // the limits' answer lands
        await(screen.takeMedia(QStringLiteral("/videos/clip.mp4")));
        QCOMPARE(f.trims, trim.isEmpty() ? QStringList() : QStringList{trim});
        QCOMPARE(screen.media().has_value(), trim.isEmpty());
    }

    // The page form alerts each target; the second failing, the toast counts the two sent.
    void mentionAlertsCountThoseSent()
    {
        ComposerFixture f;
        CreateStatusScreen &screen = f.open(false);
        QSignalSpy posted(&screen, &CreateStatusScreen::posted);
        QTest::ignoreMessage(QtWarningMsg, "Failed to send status mention alert to 3: Failed to start conversation");
        screen.setMentionTargets({{2, QStringLiteral("Ben Sample"), {}}, {3, QStringLiteral("Chidi Test"), {}}, {4, QStringLiteral("Dede"), {}}});
        screen.textField()->setPlainText(QStringLiteral("Hello"));
        screen.share();
        QTRY_COMPARE(posted.size(), 1);
        QCOMPARE(f.alerts.size(), 2);
        QCOMPARE(shownToast(), QStringLiteral("Status posted. Mention alerts sent to 2 of 3 contact(s)."));
    }

    // A preset that arrives after the user saved a choice leaves that choice.
    void aLatePresetDoesNotWidenTheAudience()
    {
        ComposerFixture f;
        f.server.world().statuses.presets.insert(1, QJsonObject{{"privacy", "everyone"}});
        f.server.delay(QStringLiteral("GET"), QStringLiteral("/api/v1/statuses/privacy"), 300);
        CreateStatusScreen &screen = f.open(true);
        screen.setAudience({QStringLiteral("only_share_with"), {2}, {}});
        QTRY_VERIFY(!f.server.requestsTo(QStringLiteral("GET"), QStringLiteral("/api/v1/statuses/privacy")).isEmpty());
        QTest::qWait(500); // the delayed answer arrives and must change nothing
        QCOMPARE(screen.audienceSummary(), QStringLiteral("Only 1 contact(s)"));
        ComposerFixture g;
        g.server.world().statuses.presets.insert(1, QJsonObject{{"privacy", "my_contacts_except"}, {"excluded_user_ids", QJsonArray{3}}});
        CreateStatusScreen &fresh = g.open(true);
        QTRY_COMPARE(fresh.audienceSummary(), QStringLiteral("All contacts except 1"));
    }

    // Both forms in the theme of the row: the modal (text on a colour) as the window shows it,
    // the page (a photo with a caption and a person to alert), and the audience editor over it.
    void composerLooks_data() { addThemeRows(); }
    void composerLooks()
    {
        const ThemeRow theme = useThemeRow();
        ComposerFixture f;
        QCoro::Task<bool> modal = CreateStatusScreen::showModal(&f.window, f.deps(), theme.dark);
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        auto *text = CentredModal::topOf(&f.window)->findChild<CreateStatusScreen *>();
        QVERIFY(text);
        text->textField()->setPlainText(QStringLiteral("Good morning from Accra"));
        text->selectColour(1);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("status_composer_text")));
        CentredModal::topOf(&f.window)->dismiss();
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
        QVERIFY(!await(std::move(modal)));

        QTemporaryDir folder;
        QImage photo(640, 360, QImage::Format_RGB32);
        photo.fill(QColor(0x74, 0xb9, 0xff));
        const QString path = folder.filePath(QStringLiteral("beach.png"));
        photo.save(path);
        CreateStatusScreen &media = f.open(false, theme.dark);
        media.resize(f.window.size());
        await(media.takeMedia(path));
        media.textField()->setPlainText(QStringLiteral("At the beach"));
        media.setMentionTargets({{2, QStringLiteral("Ben Sample"), {}}});
        saveScreenshot(&f.window, theme.picture(QStringLiteral("status_composer_media")));
        media.openAudienceEditor();
        QTRY_VERIFY(CentredModal::topOf(&f.window));
        auto *only = CentredModal::topOf(&f.window)->findChild<QRadioButton *>();
        QVERIFY(only);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("status_audience_dialog")));
        CentredModal::topOf(&f.window)->dismiss();
        QTRY_VERIFY(!CentredModal::topOf(&f.window));
        QTest::qWait(50); // the editor's wait ends with its modal before the window goes
    }
};

CORVESSA_TEST(StatusComposerScreenTest)
#include "tst_status_composer_screen.moc"
