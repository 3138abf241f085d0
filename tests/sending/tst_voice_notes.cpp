#include "send_host_fixture.h"
#include "theme_rows.h"

#include "data/chats/conversation_message_list.h"
#include "features/chats/ui/chat_view/chat_voice_recorder.h"
#include "features/chats/ui/chat_view/desktop_composer_trailing_action.h"
#include "features/chats/ui/chat_view/desktop_voice_recording.h"
#include "features/chats/voice_note_files.h"
#include "platform/audio/fake_audio_recorder.h"
#include "platform/audio/qt_audio_recorder.h"
#include "platform/media/fake_audio_player.h"
#include "platform/microphone/fake_microphone_permission.h"
#include "platform/multimedia/multimedia.h"
#include "test_registry.h"
#include "utils/platform_media_providers.h"
#include "widgets/desktop_microphone_permission.h"
#include "widgets/desktop_typography.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

namespace {


// The caller owns the recorder; the factory keeps a plain pointer to the newest one, so a test can
// script it and read back what it was told. That pointer is good only while the owner keeps the
// recorder alive.
class OneRecorderFactory final : public AudioRecorderFactory {
public:
    std::unique_ptr<AudioRecorder> create() override
    {
        auto recorder = std::make_unique<FakeAudioRecorder>();
        made = recorder.get();
        // Runs before the recorder is handed out, so a scripted refusal or file ending is in place
        // before the first start.
        configure(*recorder);
        return recorder;
    }
    // Does nothing by default, because calling an empty std::function would throw. A test that
    // replaces it has to do so before it starts recording.
    std::function<void(FakeAudioRecorder &)> configure = [](FakeAudioRecorder &) {};
    // Null until a recorder is asked for, which microphoneDenied() uses to tell that recording
    // never got that far.
    FakeAudioRecorder *made = nullptr;
};

// Same arrangement for playback: ownership goes to the caller, and made stays null until create()
// has run.
class FakePlayerFactory final : public AudioPlayerFactory {
public:
    std::unique_ptr<AudioPlayer> create() override
    {
        auto player = std::make_unique<FakeAudioPlayer>();
        made = player.get();
        return player;
    }
    FakeAudioPlayer *made = nullptr;
};

// Reads one plain field of a multipart upload: the name, a blank line, then everything up to the
// next carriage return. A body with name="is_voicenote", a blank line and 1 gives "1". A missing
// field gives an empty string, just like an empty one, and a part with more headers after its name
// does not match.
QString partValue(const StandRequest &upload, const QString &name)
{
    const QRegularExpression part(QStringLiteral("name=\"%1\"\\r\\n\\r\\n([^\\r]*)\\r\\n").arg(name));
    return part.match(QString::fromUtf8(upload.body)).captured(1);
}

// A chat whose recorder, player and microphone are fakes.
struct VoiceChat {
    // The fakes go into the dependencies before the view is opened, so that whatever the view
    // takes from them while it is built is already fake.
    explicit VoiceChat(MicrophonePermissionStatus microphone = MicrophonePermissionStatus::granted) : permission(microphone)
    {
        f.deps().audioRecorders = &recorders;
        f.deps().audioPlayers = &players;
        f.deps().microphone = &permission;
        chat = &f.emptyConversation(ChatViewFixture::kPeer);
        view = &f.open(*chat, ChatViewFixture::kPeer);
        QTRY_VERIFY(!view->state().isLoading);
        // The active toast is shared by the whole process; one left from an earlier test would be
        // read by toast() as this chat's.
        SnackbarHelper::removeCurrent();
    }
    ~VoiceChat() { SnackbarHelper::removeCurrent(); }

    // recordAudio() toggles: it stops a recording that is already running, so call this only while
    // nothing records. The start is asynchronous, hence the wait for the state.
    void startRecording()
    {
        view->voiceRecorder().recordAudio();
        QTRY_VERIFY(view->state().isRecording);
    }
    // The stop waits for its indicator request, then 80 ms of the virtual clock; keeps the clock
    // going until `done`.
    template <typename Done>
    [[nodiscard]] bool settle(Done done)
    {
        // One advance would not do, because the 80 ms begin only after the indicator request is
        // answered, some rounds later. 250 rounds of 80 ms allow 20,000 ms of virtual time. The
        // condition is asked again after the loop, so success in the last round still counts.
        for (int i = 0; i < 250 && !done(); ++i) {
            f.sandbox.clock().advance(ChatVoiceRecorder::kSettleMs);
            f.settled();
        }
        return done();
    }
    [[nodiscard]] bool settleToSheet()
    {
        return settle([this] { return sheet() != nullptr; });
    }
    // Searched for anew on each call, and null when no sheet exists. A closed sheet may live on
    // until it is deleted, so tests poll for its absence.
    [[nodiscard]] QWidget *sheet() const { return f.window.findChild<QWidget *>(QStringLiteral("VoicePreviewSheet")); }
    // POST announces the recording to the conversation and DELETE takes it back. The count covers
    // the chat's whole life, not just the latest recording.
    [[nodiscard]] int indicator(const QString &method) { return static_cast<int>(f.requests(method, QStringLiteral("/conversations/%1/recording").arg(chat->id)).size()); }
    [[nodiscard]] static QString toast() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }

    // The three fakes are declared before the fixture: members are destroyed in reverse order, so
    // the view and its dependencies go first and are not left with pointers to dead fakes.
    OneRecorderFactory recorders;
    FakePlayerFactory players;
    FakeMicrophonePermission permission;
    ChatViewFixture f;
    // Both pointers are borrowed from the fixture and stay null until the constructor body has
    // run.
    StandChatWorld::Chat *chat = nullptr;
    ChatView *view = nullptr;
};

} // namespace

// A slot ending in _data feeds the slot of the same name, which runs once per row. Fixtures are
// built inside the tests, so no recording, file or request carries over from one row to the next.
class VoiceNotesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void durationText_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << qint64(0) << "00:00";
        QTest::newRow("seven") << qint64(7) << "00:07";
        QTest::newRow("ninety") << qint64(90) << "01:30";
        // 3605 s are 60 minutes and 5 seconds. The minutes wrap at 60 and no hour is shown, so the
        // text starts again from 00.
        QTest::newRow("an hour and five") << qint64(3605) << "00:05";
    }
    void durationText()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, text);
        QCOMPARE(VoiceNoteFiles::formatDuration(seconds), text);
    }

    // The mp4 ending is replaced whatever its case, while wav and ogg are kept exactly as written.
    // Other names get .m4a added after the whole name, so rec.flac becomes rec.flac.m4a and not
    // rec.m4a.
    void normalizedPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mp4 becomes m4a") << "rec.mp4" << "rec.m4a";
        QTest::newRow("MP4 in capitals") << "rec.MP4" << "rec.m4a";
        QTest::newRow("wav stays") << "rec.wav" << "rec.wav";
        QTest::newRow("OGG stays") << "rec.OGG" << "rec.OGG";
        QTest::newRow("unknown gets m4a") << "rec.flac" << "rec.flac.m4a";
        QTest::newRow("no ending gets m4a") << "rec" << "rec.m4a";
    }
    void normalizedPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("sound") == 5);
        // Closed before the call, because the function renames the file and Windows can refuse
        // that for an open one.
        file.close();
        const QString result = normalizeRecordedAudioPath(path);
        QCOMPARE(result, dir.filePath(expected));
        QVERIFY(QFileInfo::exists(result));
        // The old name may exist only if it is also the result: both sides are true for rec.wav
        // and false for rec.mp4. A copy left behind under the old name would fail here.
        QCOMPARE(QFileInfo::exists(path), path == result);
        // Nothing at the path: returned as it is.
        QCOMPARE(normalizeRecordedAudioPath(dir.filePath(QStringLiteral("missing.mp4"))), dir.filePath(QStringLiteral("missing.mp4")));
    }

    // Every bar stays within 6..32 px; at equal phase a bar nearer the middle is taller.
    void waveHeights()
    {
        for (int step = 0; step <= 100; ++step) {
            // Covers 0 and 1.0 as well as the steps between. The comparison after the inner loop
            // wraps its phase with fmod: at t = 0.80 bar 0 is asked for 1.25 - 1 = 0.25.
            const double t = step / 100.0;
            for (int i = 0; i < RecordingWave::kBars; ++i) {
                const double h = RecordingWave::barHeight(i, t);
                QVERIFY2(h >= RecordingWave::kMinHeight && h <= RecordingWave::kMaxHeight, qPrintable(QString::number(h)));
            }
            // Bar 0 at t + 0.45 has the phase of bar 3 at t.
            QVERIFY(RecordingWave::barHeight(3, t) > RecordingWave::barHeight(0, std::fmod(t + 0.45, 1.0)));
        }
    }

    // A bar glides to each new height over 100 ms, slow at both ends, from where it stands when
    // the height changes; the first height is taken at once.
    void waveBarsEaseToNewHeights_data()
    {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<double>("height");
        QTest::newRow("the change starts where the bar stood") << qint64(1000) << 6.0;
        // A quarter of the time gives 2 × 0.25² = 0.125 of the way, where a steady glide would
        // already be at 0.25.
        QTest::newRow("slow out of the start") << qint64(1025) << 9.25; // 6 + 26 × 0.125
        QTest::newRow("half way at 50 ms") << qint64(1050) << 19.0;
        // The mirror image of the start: 0.875 of the 26 px is 22.75, and 6 + 22.75 = 28.75.
        QTest::newRow("slow into the end") << qint64(1075) << 28.75;
        QTest::newRow("there at 100 ms") << qint64(1100) << 32.0;
        // Past its 100 ms the glide holds the target and does not run on beyond it.
        QTest::newRow("stays") << qint64(5000) << 32.0;
    }
    void waveBarsEaseToNewHeights()
    {
        QFETCH(qint64, at);
        QFETCH(double, height);
        EasedHeight bar;
        bar.retarget(6, 0);
        QCOMPARE(bar.at(0), 6.0);
        bar.retarget(32, 1000); // the phase wraps round: the bar glides instead of jumping
        // The row's time is on the same scale as the change at 1000, so 1050 is 50 ms into the
        // glide.
        QCOMPARE(bar.at(at), height);
    }

    // The time counts in figures of one width: "11:11" takes the room of "00:00", so nothing
    // beside it moves while it counts.
    void timerUsesTabularFigures()
    {
        DesktopVoiceRecordingBar bar(false);
        QLabel *time = nullptr;
        // The label is found by the text it shows before anything is counted. If that starting
        // text changes, the check after the loop stops the test before the null pointer is used.
        for (QLabel *label : bar.findChildren<QLabel *>())
            if (label->text() == u"00:00")
                time = label;
        QVERIFY(time);
        // QFontInfo tells which font is really in use, not which was asked for. With a fallback
        // font the widths below would say nothing about the intended one.
        QCOMPARE(QFontInfo(time->font()).family(), DesktopTypography::fontFamily());
        const QFontMetricsF metrics(time->font());
        for (char digit = '1'; digit <= '9'; ++digit)
            QCOMPARE(metrics.horizontalAdvance(QChar::fromLatin1(digit)), metrics.horizontalAdvance(QChar::fromLatin1('0')));
    }

    // The bar counts whole seconds (01:15 at 75 s) on one timer: a discard and a new start
    // within a second never count twice. Discarding deletes the file, takes the indicator back
    // and says nothing.
    void elapsedTimeAndDiscard()
    {
        VoiceChat c;
        c.startRecording();
        QVERIFY(c.view->recordingBar()->isVisible());
        QCOMPARE(c.view->trailingAction()->currentKey(), QString());
        QCOMPARE(c.view->recordingBar()->elapsedText(), QStringLiteral("00:00"));
        QTRY_COMPARE(c.indicator("POST"), 1);
        const QString path = c.recorders.made->starts.first();
        QVERIFY(QFileInfo(path).fileName().startsWith(u"recording_") && path.endsWith(u".wav"));
        // Masks the folder's permissions with the read bits of group and others; nothing may
        // remain, so other accounts on the machine cannot list the recordings.
        QCOMPARE(QFileInfo(QFileInfo(path).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        QCOMPARE(c.recorders.made->lastSettings.sampleRate, 44100);
        QCOMPARE(c.recorders.made->lastSettings.channels, 2);

        // The first recording runs for 600 ms and the second for 400 ms before the next reading. A
        // timer surviving from the first would have reached 1000 ms and shown 00:01. Another 600
        // ms bring the second recording to its own full second, and 74 s more to 01:15.
        c.f.sandbox.clock().advance(600);
        c.view->voiceRecorder().cancelRecording();
        QTRY_VERIFY(!c.view->state().isRecording);
        c.startRecording();
        c.f.sandbox.clock().advance(400);
        QCOMPARE(c.view->recordingBar()->elapsedText(), QStringLiteral("00:00"));
        c.f.sandbox.clock().advance(600);
        QCOMPARE(c.view->recordingBar()->elapsedText(), QStringLiteral("00:01"));
        c.f.sandbox.clock().advance(74'000);
        QCOMPARE(c.view->recordingBar()->elapsedText(), QStringLiteral("01:15"));

        c.recorders.made->writtenEnding.reset();
        c.view->recordingBar()->discardButton()->click();
        QTRY_VERIFY(!c.view->state().isRecording);
        // One DELETE belongs to the recording cancelled earlier and one to this discard, since the
        // count is for the whole chat.
        QTRY_COMPARE(c.indicator("DELETE"), 2);
        QVERIFY(!c.view->recordingBar()->isVisible());
        QCOMPARE(c.view->recordingBar()->elapsedText(), QStringLiteral("00:00"));
        // The file goes once the stop indicator is answered, which can be after the stand-in counted it.
        QTRY_VERIFY(!QFileInfo::exists(c.recorders.made->starts.last()));
        QVERIFY(c.toast().isEmpty());
        QVERIFY(!c.sheet());
    }

    // A file under 512 bytes is refused with a toast and no sheet; 512 bytes open the sheet.
    void tooShortRecordings_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("511 bytes") << 511 << false;
        QTest::newRow("512 bytes") << 512 << true;
    }
    void tooShortRecordings()
    {
        QFETCH(int, bytes);
        QFETCH(bool, accepted);
        VoiceChat c;
        c.startRecording();
        c.recorders.made->fileBytes = bytes;
        c.view->recordingBar()->finishButton()->click();
        QTRY_VERIFY(!c.view->state().isRecording);
        // Waits for either outcome, so a wrong one is reported by the checks below instead of as a
        // timeout.
        QVERIFY(c.settle([&c] { return c.sheet() || !c.toast().isEmpty(); }));
        if (accepted) {
            QVERIFY(c.sheet());
            QVERIFY(c.toast().isEmpty());
            // Leaves no sheet open when the chat is torn down.
            QTest::keyClick(c.sheet(), Qt::Key_Escape);
            QTRY_VERIFY(!c.sheet());
        } else {
            QCOMPARE(c.toast(), QStringLiteral("Recording was too short or empty. Try again."));
            QVERIFY(!c.sheet());
        }
    }

    // "Send" in the sheet: one voice-note upload without compression and the message with it;
    // a recorder that wrote ".mp4" has its file sent as ".m4a".
    void sendFromTheSheet()
    {
        VoiceChat c;
        // Has to be set before the recording starts, as the factory applies it while making the
        // recorder.
        c.recorders.configure = [](FakeAudioRecorder &r) { r.writtenEnding = QStringLiteral(".mp4"); };
        c.startRecording();
        c.f.sandbox.clock().advance(3000);
        c.view->voiceRecorder().recordAudio(); // the microphone button again stops
        QTRY_VERIFY(!c.view->state().isRecording);
        QVERIFY(c.settleToSheet());
        auto *preview = c.sheet()->findChild<DesktopAudioPreviewWidget *>();
        QVERIFY(preview);
        QCOMPARE(preview->lengthText(), QStringLiteral("00:03"));
        preview->playButton()->click();
        // The recorder wrote .mp4, yet the player is given .m4a: the file is renamed before the
        // sheet offers it.
        QVERIFY(c.players.made && c.players.made->calls.first().startsWith(u"play file://") && c.players.made->calls.first().endsWith(u".m4a"));
        QVERIFY(preview->isPlaying());
        c.sheet()->findChild<QPushButton *>(QStringLiteral("VoiceSend"))->click();
        QTRY_VERIFY(!c.sheet());
        // Sending while the preview plays has to pause it; otherwise the sound would go on after
        // the sheet has closed.
        QCOMPARE(c.players.made->calls.last(), QStringLiteral("pause"));

        // The message carries the uploaded attachment, so once its request is seen the upload has
        // been made and can be counted without waiting.
        QTRY_COMPARE(c.f.requests(QStringLiteral("POST"), QStringLiteral("/conversations/%1/messages").arg(c.chat->id)).size(), 1);
        const QList<StandRequest> uploads = c.f.requests(QStringLiteral("POST"), QStringLiteral("/attachments"));
        QCOMPARE(uploads.size(), 1);
        QCOMPARE(partValue(uploads.first(), QStringLiteral("is_voicenote")), QStringLiteral("1"));
        QCOMPARE(partValue(uploads.first(), QStringLiteral("compression_level")), QStringLiteral("none"));
        // The closing quote is part of the search, so .m4a has to be the end of the quoted file
        // name and not just occur somewhere in it.
        QVERIFY(QString::fromUtf8(uploads.first().body).contains(QStringLiteral(".m4a\"")));
        QTRY_VERIFY(c.view->state().messages.size() == 1 && c.view->state().messages.first().id > 0);
    }

    // "Discard", a click outside and Escape all delete the file and send nothing.
    void sheetDiscards_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("discard") << "discard";
        QTest::newRow("escape") << "escape";
    }
    void sheetDiscards()
    {
        QFETCH(QString, how);
        VoiceChat c;
        c.startRecording();
        c.view->voiceRecorder().stopRecording();
        QTRY_VERIFY(!c.view->state().isRecording);
        QVERIFY(c.settleToSheet());
        const QString file = c.recorders.made->starts.first();
        // Shows that the file outlives the stop, so its later absence is due to the discard.
        QVERIFY(QFileInfo::exists(file));
        if (how == u"discard")
            c.sheet()->findChild<QPushButton *>(QStringLiteral("VoiceDiscard"))->click();
        else
            QTest::keyClick(c.sheet(), Qt::Key_Escape);
        QTRY_VERIFY(!c.sheet());
        QTRY_VERIFY(!QFileInfo::exists(file));
        // Gives an upload started by mistake time to reach the server; an immediate check would
        // pass too early.
        c.f.settled();
        QVERIFY(c.f.requests(QStringLiteral("POST"), QStringLiteral("/attachments")).isEmpty());
        QVERIFY(c.view->state().messages.isEmpty());
    }

    // A recorder without an input, or one that fails with a missing-device text, opens the
    // "Microphone not found" dialog; another failure is a toast.
    void recorderRefusals_data()
    {
        QTest::addColumn<bool>("permitted");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("dialog");
        // Here the recorder itself reports that it may not record, although the system's
        // permission is granted. An empty failure text means that no start failure is scripted.
        QTest::newRow("no input") << false << "" << true;
        // The start fails with a text about a missing device, and that text alone separates this
        // row's dialog from the toast of the next row.
        QTest::newRow("no device text") << true << "No input device found" << true;
        QTest::newRow("other failure") << true << "Device busy" << false;
    }
    void recorderRefusals()
    {
        QFETCH(bool, permitted);
        QFETCH(QString, failure);
        QFETCH(bool, dialog);
        VoiceChat c;
        c.recorders.configure = [permitted, failure](FakeAudioRecorder &r) {
            r.permitted = permitted;
            if (!failure.isEmpty())
                r.startFailure = failure;
        };
        c.view->voiceRecorder().recordAudio();
        if (dialog) {
            QTRY_VERIFY(c.f.window.findChild<DesktopMicrophoneDialog *>());
            QCOMPARE(c.f.window.findChild<DesktopMicrophoneDialog *>()->kind(), DesktopMicrophoneDialogKind::notFound);
            c.f.window.findChild<DesktopMicrophoneDialog *>()->okButton()->click();
        } else {
            QTRY_COMPARE(c.toast(), QStringLiteral("Failed to start recording: Device busy"));
        }
        QVERIFY(!c.view->state().isRecording);
        // The indicator may be announced only after the recorder has really started, so the other
        // side sees nothing of a failed attempt.
        QCOMPARE(c.indicator("POST"), 0);
    }

    // The microphone refused by the system: its dialogs, and nothing records.
    void microphoneDenied()
    {
        VoiceChat c(MicrophonePermissionStatus::permanentlyDenied);
        c.view->voiceRecorder().recordAudio();
        // The explanation, the system's refusal, then what to do about it.
        for (const DesktopMicrophoneDialogKind kind : {DesktopMicrophoneDialogKind::allowAccess, DesktopMicrophoneDialogKind::denied}) {
            QTRY_VERIFY(c.f.window.findChild<DesktopMicrophoneDialog *>());
            QPointer<DesktopMicrophoneDialog> dialog = c.f.window.findChild<DesktopMicrophoneDialog *>();
            QCOMPARE(dialog->kind(), kind);
            dialog->okButton()->click();
            // The dialog has to be gone before the next round; otherwise findChild could return
            // the same one again. The QPointer turns null when it is deleted.
            QTRY_VERIFY(!dialog);
        }
        c.f.settled();
        QVERIFY(!c.view->state().isRecording);
        // Both outcomes are right: no recorder was ever made, or one was made but never started.
        QVERIFY(!c.recorders.made || c.recorders.made->starts.isEmpty());
    }

    // Voice notes are never queued: offline the entry fails with the full failure text and waits
    // for the user, not for the network. The reply target goes with the note and is cleared at
    // once; the Retry sends it as a voice note.
    void voiceSendOfflineFailsAndCarriesTheReply()
    {
        SendHostFixture s;
        const QString path = s.file(QStringLiteral("note.wav"));
        s.host.state.replyToId = 61;
        s.goOffline();
        s.sender.sendVoiceMessage(path);
        QCOMPARE(s.shown().size(), 1);
        // A copy taken before the failure. Its client id is compared with the retried request at
        // the end.
        const Message entry = s.shown().first();
        QCOMPARE(entry.replyToId, std::optional<qint64>(61));
        QVERIFY(!s.host.state.replyToId);
        QCOMPARE(entry.attachments.size(), 1);
        // The entry is typed audio/mpeg although the file is a .wav, so the type does not follow
        // the file's ending.
        QVERIFY(entry.attachments.first().isAudio && entry.attachments.first().mimeType == u"audio/mpeg");
        QTRY_COMPARE(s.shown().first().sendState, std::optional<SendState>(SendState::Failed));
        QCOMPARE(s.toast(), QStringLiteral("Failed to send voice message: No internet connection"));

        // The network back: nothing sends it by itself.
        s.f.network.change({ConnectionKind::Wifi});
        QTRY_VERIFY(s.f.container.read(connectivityProvider).isOnline());
        // Resumes the sender and lets its longest pause pass, so a retry waiting for the network
        // or for a timer would have gone out before the lists are checked.
        s.session().sender().resume();
        s.f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        s.f.settled();
        QVERIFY(s.messagePosts().isEmpty() && s.uploads().isEmpty());
        QCOMPARE(s.shown().first().sendState, std::optional<SendState>(SendState::Failed));

        s.sender.retryFailedMessage(s.shown().first());
        QTRY_COMPARE(s.messagePosts().size(), 1);
        QTRY_VERIFY(!ConversationMessageList::isUnsent(s.shown().first())); // the service's copy
        // One upload in all: the offline attempt sent no file, and the retry sent it once.
        QCOMPARE(s.uploads().size(), 1);
        QCOMPARE(partValue(s.uploads().first(), QStringLiteral("is_voicenote")), QStringLiteral("1"));
        QCOMPARE(s.messagePosts().first().json().value("reply_to_id").toInteger(), 61);
        // The retry keeps the client id of the first attempt, so both count as the same message
        // and not as a new one.
        QCOMPARE(s.messagePosts().first().json().value("client_uuid").toString(), *entry.clientId);
    }

    // The real recorder where this machine has an input: a WAV with a sound header.
    void realInputWritesAWav()
    {
        if (!multimedia() || !multimedia()->hasAudioInputs())
            QSKIP("no audio input on this machine");
        QTemporaryDir dir;
        QtAudioRecorder recorder;
        QVERIFY(await(recorder.hasPermission()));
        await(recorder.start({}, dir.filePath(QStringLiteral("real.wav"))));
        QTest::qWait(400); // the real device must record for a while: real time is what it captures
        const std::optional<QString> written = await(recorder.stop());
        QVERIFY(written);
        QFile file(*written);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // 44 bytes are the length of a plain PCM WAV header.
        const QByteArray head = file.read(44);
        QCOMPARE(head.left(4), QByteArray("RIFF"));
        QCOMPARE(head.mid(8, 8), QByteArray("WAVEfmt "));
        // The RIFF size at offset 4 is little-endian and leaves out the first 8 bytes: a file of
        // 1044 bytes stores 1036. It can only be right if the header was completed after the last
        // sound was written.
        QCOMPARE(qFromLittleEndian<quint32>(head.constData() + 4), quint32(file.size() - 8));
    }

    void pictures_data()
    {
        addThemeRows();
    }
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        {
            // The inner scope ends the chat while the theme object is still alive.
            VoiceChat c;
            c.startRecording();
            // The picture shows the timer at 75 s, that is 01:15. With the virtual clock it is the
            // same in each run.
            c.f.sandbox.clock().advance(75'000);
            c.f.settled();
            saveScreenshot(&c.f.window, theme.picture(QStringLiteral("chat_voice_recording")));
            c.view->voiceRecorder().stopRecording();
            QTRY_VERIFY(!c.view->state().isRecording);
            QVERIFY(c.settleToSheet());
            c.f.settled();
            saveScreenshot(&c.f.window, theme.picture(QStringLiteral("chat_voice_preview_sheet")));
            QTest::keyClick(c.sheet(), Qt::Key_Escape);
            QTRY_VERIFY(!c.sheet());
        }
    }
};

// The moc file has to be included after this, because a class with Q_OBJECT is defined in a source
// file and not in a header.
CORVESSA_TEST(VoiceNotesTest)
#include "tst_voice_notes.moc"
