// The host's stream tools over the stand-in: the recording switch, the encoder ingress with its
// masked stream key, the restream, one request at a time, and answers that come after the sheet
// closed; drawn as it opens over the host's page.
#include "features/live/live_broadcast_repository.h"
#include "features/live/ui/host_stream_tools_sheet.h"
#include "log_capture.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// User 1 hosts a live; the tools open over a window of the host's size.
struct LiveToolsFixture : StandApiFixture {
    LiveToolsFixture()
    {
        if (!start())
            return;
        repository = std::make_unique<LiveBroadcastRepository>(*api);
        await(api->saveToken(server.world().issueToken(1)));
        broadcastId = await(repository->startBroadcast(QStringLiteral("ada is live"))).value("broadcast_id").toInteger();
        // The helper's clock is static and outlives the fixture, so the destructor has to take the
        // sandbox's clock away again.
        SnackbarHelper::setClock(&sandbox.clock());
        window.resize(760, 700);
        QPalette palette = window.palette();
        // A fixed window colour keeps the page behind the sheet the same whatever palette the
        // desktop has.
        palette.setColor(QPalette::Window, QColor(0x22, 0x22, 0x33));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        window.show();
    }
    // The sheet refers to the repository, and its callbacks write into this fixture's lists, so it
    // is dismissed while all of them still exist. The toast is removed before its clock is.
    ~LiveToolsFixture()
    {
        if (CentredModal *modal = CentredModal::topOf(&window))
            modal->dismiss();
        SnackbarHelper::removeCurrent();
        SnackbarHelper::setClock(nullptr);
    }
    // The defaults open the sheet as for a new live: not recording and with no ingress held. The
    // callbacks only write down what the host would be told, so a test can also check that it was
    // told nothing.
    HostStreamToolsSheet &open(bool recording = false, LiveIngress ingress = {})
    {
        sheet = showLiveBroadcastHostToolsSheet(&window, *repository,
                                                {.broadcastId = broadcastId,
                                                 .recording = recording,
                                                 .ingress = std::move(ingress),
                                                 .onRecording = [this](bool on) { recordingTold.append(on); },
                                                 .onIngress = [this](const LiveIngress &in) { ingressTold.append(in); }});
        return *sheet;
    }
    // The tail is the part after the broadcast id: for live 7, "egress/rtmp" counts the POSTs to
    // /api/v1/live/7/egress/rtmp.
    [[nodiscard]] int requests(const QString &tail) const
    {
        return server.requestsTo("POST", QStringLiteral("/api/v1/live/%1/%2").arg(broadcastId).arg(tail)).size();
    }
    // With no toast up this is an empty string, so a comparison can be polled before the toast
    // appears.
    [[nodiscard]] static QString toast() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }

    std::unique_ptr<LiveBroadcastRepository> repository;
    qint64 broadcastId = 0;
    // Declared after the repository, the window and the widgets it owns are destroyed before it.
    QWidget window;
    QPointer<HostStreamToolsSheet> sheet;
    QList<bool> recordingTold;
    QList<LiveIngress> ingressTold;
};

QStringList toolsLabels(const HostStreamToolsSheet &sheet)
{
    QStringList labels;
    for (const auto &row : sheet.copyRows())
        labels.append(row.first);
    return labels;
}

} // namespace

class LiveToolsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Up to 8 characters a key is shown whole. From 9 on, the first four and last four stay with
    // "…" between them: "abcd12345" hides only its "1", while the 18 characters of
    // "sk_live_0123456789" lose ten.
    void streamKeyMasking_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("8 shown whole") << "abcd1234" << "abcd1234";
        QTest::newRow("9 masked") << "abcd12345" << "abcd…2345";
        QTest::newRow("long") << "sk_live_0123456789" << "sk_l…6789";
        QTest::newRow("empty") << "" << "";
    }
    void streamKeyMasking()
    {
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QCOMPARE(HostStreamToolsSheet::masked(key), shown);
    }

    void encoderIngress()
    {
        LiveToolsFixture f;
        // The capture starts before the sheet opens, so the check for the key below covers the
        // request, its answer and the copy.
        LogCapture log;
        HostStreamToolsSheet &sheet = f.open();
        QVERIFY(sheet.copyRows().isEmpty());
        QTest::mouseClick(sheet.encoderRow(), Qt::LeftButton);
        QTRY_COMPARE(f.ingressTold.size(), 1);
        // The expected key is read from the stand's own record, not from the sheet under test.
        const QString key = f.server.world().live.broadcasts.value(f.broadcastId).streamKey;
        QCOMPARE(toolsLabels(sheet), (QStringList{"RTMP URL", "Stream key", "WHIP URL"}));
        // Row 1 is the stream key, as the label order just checked shows. The row holds the masked
        // form, while the callback below gets the whole key.
        QCOMPARE(sheet.copyRows().at(1).second, HostStreamToolsSheet::masked(key));
        QCOMPARE(*f.ingressTold.constFirst().streamKey, key);
        QVERIFY(!sheet.isBusy());
        QCoreApplication::processEvents();
        QVERIFY(!saveScreenshot(&f.window, "live_tools_sheet").isNull());
        // The copy is the whole key, and the key is in no log line.
        sheet.copy(QStringLiteral("Stream key"));
        QCOMPARE(QGuiApplication::clipboard()->text(), key);
        QCOMPARE(f.toast(), QStringLiteral("Stream key copied"));
        QVERIFY(!log.mentions(key));

        // An answer without a key keeps the one held; an empty WHIP address has no row; an empty
        // RTMP address still has its row, whose copy does nothing.
        f.server.overrideRoute("POST", "/api/v1/live/{id}/ingress", [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"rtmp_url", ""}, {"whip_url", ""}});
        });
        QTest::mouseClick(sheet.encoderRow(), Qt::LeftButton);
        // Waiting for the second callback matters: until then the rows are still those of the
        // first answer.
        QTRY_COMPARE(f.ingressTold.size(), 2);
        QCOMPARE(toolsLabels(sheet), (QStringList{"RTMP URL", "Stream key"}));
        QCOMPARE(*sheet.ingress().streamKey, key);
        // The clipboard still holds the key from the first copy. Emptied first, it shows
        // afterwards whether the copy wrote anything.
        QGuiApplication::clipboard()->clear();
        sheet.copy(QStringLiteral("RTMP URL"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());

        f.server.failWith("POST", "/api/v1/live/{id}/ingress", 500, QJsonObject{{"message", "Server Error"}});
        QTest::mouseClick(sheet.encoderRow(), Qt::LeftButton);
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("OBS setup failed: ")));
        // A failed request tells the host nothing and leaves the held ingress as it was.
        QCOMPARE(f.ingressTold.size(), 2);
        QCOMPARE(*sheet.ingress().streamKey, key);
    }

    void recordingSwitch()
    {
        LiveToolsFixture f;
        HostStreamToolsSheet &sheet = f.open();
        QCOMPARE(sheet.recordTitle(), QStringLiteral("Record this live"));
        QTest::mouseClick(sheet.recordRow(), Qt::LeftButton);
        // The title, the flag and the callback are checked only after this toast, because they
        // change when the answer comes and not on the click.
        QTRY_COMPARE(f.toast(), QStringLiteral("Recording started"));
        QCOMPARE(sheet.recordTitle(), QStringLiteral("Stop recording"));
        QVERIFY(sheet.recording());
        QCOMPARE(f.recordingTold, QList<bool>{true});
        QVERIFY(f.server.world().live.broadcasts.value(f.broadcastId).recording);
        f.server.failWith("POST", "/api/v1/live/{id}/egress/stop", 500, QJsonObject{{"message", "Server Error"}});
        QTest::mouseClick(sheet.recordRow(), Qt::LeftButton);
        QTRY_VERIFY(f.toast().startsWith(QStringLiteral("Recording failed: ")));
        // A failed stop leaves the recording on: the switch follows the service's answer, and the
        // host's list keeps its single entry.
        QVERIFY(sheet.recording());
        QCOMPARE(sheet.recordTitle(), QStringLiteral("Stop recording"));
        QCOMPARE(f.recordingTold, QList<bool>{true});
    }

    void restream()
    {
        LiveToolsFixture f;
        HostStreamToolsSheet &sheet = f.open();
        sheet.restreamField()->setText(QStringLiteral("   "));
        sheet.restreamButton()->click();
        // The field is trimmed before it is tested, so three spaces count as empty. The refusal
        // comes at once, without a request.
        QCOMPARE(f.toast(), QStringLiteral("Enter an RTMP URL"));
        QCOMPARE(f.requests("egress/rtmp"), 0);
        sheet.restreamField()->setText(QStringLiteral("  rtmp://a.rtmp.example/live2/key-1  "));
        sheet.restreamButton()->click();
        // The button is off from the click until the answer, which keeps a second click from
        // starting another restream.
        QVERIFY(!sheet.restreamButton()->isEnabled());
        QTRY_COMPARE(f.toast(), QStringLiteral("RTMP stream started"));
        QVERIFY(sheet.restreamButton()->isEnabled());
        QCOMPARE(f.server.world().live.broadcasts.value(f.broadcastId).rtmpOut, QStringLiteral("rtmp://a.rtmp.example/live2/key-1"));
        // Trimming applies to what is sent; the text in the field stays as the user typed it.
        QCOMPARE(sheet.restreamField()->text(), QStringLiteral("  rtmp://a.rtmp.example/live2/key-1  "));
    }

    void oneRequestAtATimeAndNoneAfterClosing()
    {
        LiveToolsFixture f;
        HostStreamToolsSheet &sheet = f.open();
        // The delay holds the recording request open long enough for the other two actions to be
        // tried while the sheet is busy.
        f.server.delay("POST", "/api/v1/live/{id}/egress/record", 300);
        QTest::mouseClick(sheet.recordRow(), Qt::LeftButton);
        QVERIFY(sheet.isBusy());
        QTest::mouseClick(sheet.encoderRow(), Qt::LeftButton);
        sheet.restreamField()->setText(QStringLiteral("rtmp://x/y"));
        // Called directly and not through the button, so that the busy check is seen to be in the
        // method itself and not only in a disabled button.
        sheet.startRtmpOut();
        // Closed while the recording starts: the host hears nothing of it.
        CentredModal::topOf(&f.window)->dismiss();
        QTRY_VERIFY(f.server.world().live.broadcasts.value(f.broadcastId).recording);
        // The stand sets its recording flag before the client has the answer; these 50 ms let the
        // answer arrive, so an empty recordingTold means it was ignored.
        QTest::qWait(50);
        QCOMPARE(f.requests("ingress"), 0);
        QCOMPARE(f.requests("egress/rtmp"), 0);
        QVERIFY(f.recordingTold.isEmpty());

        // The next opening starts from what the host holds.
        HostStreamToolsSheet &again = f.open(true, {QStringLiteral("rtmp://in"), QStringLiteral("abcd12345"), std::nullopt});
        // The sheet keeps no state of its own between openings: the title follows the recording
        // flag passed in, and the address passed as nullopt has no row.
        QCOMPARE(again.recordTitle(), QStringLiteral("Stop recording"));
        QCOMPARE(toolsLabels(again), (QStringList{"RTMP URL", "Stream key"}));
    }
};

CORVESSA_TEST(LiveToolsTest)
#include "tst_live_tools.moc"
