/*
 * Drives the call screen's audio output and screen-share buttons with real mouse clicks and checks
 * what follows in three places: the picker's rows, the state of the media room and the toast. The
 * fixture's hub plays the system's devices and windows, so a test sets its outputs or sources
 * first, then gets into a call, then opens a picker. Toasts are reached through static functions
 * and so outlive a single fixture, which is why they are cleared before each test.
 */
#include "call_screens_fixture.h"
#include "features/calls/ui/audio_output_picker.h"
#include "features/calls/ui/screen_share_picker.h"
#include "platform/media_room/system_media_devices.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QAbstractButton>
#include <QPushButton>

namespace {

constexpr qint64 kHikers = 31; // a group Ada is in

// Ada in a call from Chidi's chat (answered), or a group call, with the pickers' rows at hand.
struct PickerFixture : CallScreensFixture {
    // callFromChat returns the room of the new call and peerAnswers puts the other side into it;
    // the screen-share control stays hidden in a one-to-one call until that has happened.
    LiveKitCallScreen *inCallWithChidi()
    {
        peerAnswers(callFromChat());
        return screen();
    }
    // Finds the picker through the topmost modal of the window. Null stands for no modal, one
    // already closed, or one whose content holds no such picker, so the same call serves to wait
    // for opening and for closing.
    template<typename Picker>
    [[nodiscard]] Picker *picker() const
    {
        // topOf wants a mutable widget while this method is const, hence the cast; nothing is
        // changed through it.
        CentredModal *modal = CentredModal::topOf(const_cast<QWidget *>(static_cast<const QWidget *>(&window)));
        return modal && !modal->isClosed() && modal->content() ? modal->content()->findChild<Picker *>() : nullptr;
    }
    // Waits up to two seconds for the picker and returns null after a warning if it did not come,
    // so callers verify the pointer before using it.
    template<typename Picker>
    Picker *open(const QString &control)
    {
        QTest::mouseClick(screen()->control(control), Qt::LeftButton);
        if (!QTest::qWaitFor([this] { return picker<Picker>() != nullptr; }, 2000))
            qWarning("no picker opened");
        return picker<Picker>();
    }
    // The row is an index into choices(), turned into a click at the middle of that row's
    // rectangle.
    void pick(CallChoiceList *list, int row) { QTest::mouseClick(list, Qt::LeftButton, {}, list->rowRect(row).center()); }
    // The Cancel button is looked up from the enclosing modal, not from the list, because it is
    // found among the modal's children.
    void cancel(CallChoiceList *list) { QTest::mouseClick(CentredModal::enclosing(list)->findChild<QPushButton *>(QStringLiteral("callChoiceCancel")), Qt::LeftButton); }
    // No toast reads as an empty string, which lets a data row expect silence with QString().
    [[nodiscard]] static QString toast() { return SnackbarHelper::activeToast() ? SnackbarHelper::activeToast()->message() : QString(); }
    // Asks the room for a published screen track, independently of what the screen says about
    // itself; the tests compare the two.
    [[nodiscard]] bool sharesScreen() const { return screen()->room()->localParticipant().publication(MediaTrackSource::ScreenShare).has_value(); }
};

} // namespace

// The call screen's audio output and screen-share controls: their pickers list what the room
// offers, a choice reaches the room, Cancel changes nothing, failures say so.
class CallPickersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before each data row too: a toast left from the previous row could otherwise satisfy or
    // spoil the next comparison.
    void init() { SnackbarHelper::removeCurrent(); }

    void audioOutput_data()
    {
        QTest::addColumn<QList<MediaAudioOutput>>("outputs");
        QTest::addColumn<int>("row"); // -1 cancels
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("toast");
        // The labels are deliberately untidy. "  Headset  " must appear trimmed, and the blank one
        // at index 2 must fall back to its position counted from one, "Audio device 3".
        const QList<MediaAudioOutput> usual{{"default", "Speakers"}, {"headset", "  Headset  "}, {"hdmi", "  "}};
        QTest::newRow("the headset") << usual << 1 << "headset" << "Audio output updated";
        QTest::newRow("a device without a label") << usual << 2 << "hdmi" << "Audio output updated";
        QTest::newRow("cancelled") << usual << -1 << "default" << QString();
        QTest::newRow("no devices") << QList<MediaAudioOutput>{} << -1 << "default" << "No audio output devices found";
    }
    void audioOutput()
    {
        QFETCH(QList<MediaAudioOutput>, outputs);
        QFETCH(int, row);
        QFETCH(QString, output);
        QFETCH(QString, toast);
        PickerFixture f;
        f.hub.setAudioOutputs(outputs);
        LiveKitCallScreen *screen = f.inCallWithChidi();
        QVERIFY(screen->control(QStringLiteral("audioOutput"))->isVisible());
        // With nothing to list, the press is answered by the toast alone, so the picker checks
        // below do not apply.
        if (outputs.isEmpty()) {
            QTest::mouseClick(screen->control(QStringLiteral("audioOutput")), Qt::LeftButton);
            QTRY_COMPARE(PickerFixture::toast(), toast);
            QVERIFY(!f.picker<AudioOutputPicker>());
            return;
        }
        AudioOutputPicker *picker = f.open<AudioOutputPicker>(QStringLiteral("audioOutput"));
        QVERIFY(picker);
        QCOMPARE(picker->choices().size(), outputs.size());
        QCOMPARE(picker->choices().at(1).label, QStringLiteral("Headset"));
        QCOMPARE(picker->choices().at(2).label, QStringLiteral("Audio device 3"));
        // Nothing has been chosen yet, but the default output is already marked as current.
        QVERIFY(picker->choices().at(0).current);
        if (row < 0)
            f.cancel(picker);
        else
            f.pick(picker, row);
        // The picker has to go after a choice as well as after Cancel; the room's output and the
        // toast may follow later, so they are waited for.
        QTRY_VERIFY(!f.picker<AudioOutputPicker>());
        QTRY_COMPARE(screen->room()->audioOutput(), output);
        QTRY_COMPARE(PickerFixture::toast(), toast);
        if (row >= 0) {
            // The screen keeps the chosen id, not the label: for row 2 this is "hdmi".
            QCOMPARE(screen->selectedAudioOutput(), std::optional<QString>(output));
            // The next opening marks the choice as current.
            picker = f.open<AudioOutputPicker>(QStringLiteral("audioOutput"));
            QVERIFY(picker->choices().at(row).current);
            f.cancel(picker);
        }
    }

    void screenShare_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("shares");
        QTest::addColumn<QString>("toast");
        QTest::newRow("a screen") << "screen-1" << true << QString();
        QTest::newRow("a window") << "window-notes" << true << QString();
        QTest::newRow("cancelled") << QString() << false << QString();
        // "gone" names the scenario and is no source id: the test clicks the row of screen-1,
        // which is why the message carries that id.
        QTest::newRow("a screen gone meanwhile") << "gone" << false << "Screen share failed: No screen or window screen-1";
    }
    void screenShare()
    {
        QFETCH(QString, choice);
        QFETCH(bool, shares);
        QFETCH(QString, toast);
        PickerFixture f;
        // The window is listed after the screens, whatever the system's order.
        f.hub.setScreenSources({{"window-notes", "Notes", true}, {"screen-1", "Built-in display", false}});
        LiveKitCallScreen *screen = f.inCallWithChidi();
        QAbstractButton *share = screen->control(QStringLiteral("screenShare"));
        QVERIFY(share->isVisible());
        ScreenSharePicker *picker = f.open<ScreenSharePicker>(QStringLiteral("screenShare"));
        QVERIFY(picker);
        QCOMPARE(picker->choices().size(), 2);
        QCOMPARE(picker->choices().at(0).label, QStringLiteral("Built-in display"));
        QCOMPARE(picker->choices().at(1).detail, QStringLiteral("Window"));
        if (choice.isEmpty()) {
            f.cancel(picker);
        } else if (choice == u"gone") {
            // The sources vanish while the picker is open. Its rows are still the old ones, so the
            // click asks the room for a screen that no longer exists.
            f.hub.setScreenSources({});
            f.pick(picker, 0);
        } else {
            // screen-1 was handed over second but is row 0, since screens are listed before
            // windows.
            f.pick(picker, choice == u"screen-1" ? 0 : 1);
        }
        QTRY_VERIFY(!f.picker<ScreenSharePicker>());
        // The screen's own flag and the room's published track must agree, both after a share and
        // after a cancelled or failed one.
        QTRY_COMPARE(screen->isScreenSharing(), shares);
        QCOMPARE(f.sharesScreen(), shares);
        QTRY_COMPARE(PickerFixture::toast(), toast);
        auto *button = qobject_cast<CallControlButton *>(share);
        QCOMPARE(button->glyph(), shares ? CallControlButton::Glyph::StopShare : CallControlButton::Glyph::Share);
        if (shares) {
            // A second press stops sharing without asking.
            QTest::mouseClick(share, Qt::LeftButton);
            QTRY_VERIFY(!screen->isScreenSharing());
            QVERIFY(!f.sharesScreen());
            QVERIFY(!f.picker<ScreenSharePicker>());
        }
    }

    // The window the call is shown in is not offered (shared, it would mirror itself); windows
    // alike in title are told apart by the program that shows them.
    void theCallWindowIsNotOffered()
    {
        PickerFixture f;
        // Built from the real window handle, because the exclusion has to work by id: another
        // source below has the same title and program and must stay on offer.
        const QString ownWindow = windowScreenSourceId(f.window.winId());
        const QString title = QStringLiteral("Corvessa Desktop — Corvessa");
        f.hub.setScreenSources({{"screen-1", "Built-in display", false},
                                {ownWindow, title, true, "Corvessa"},
                                {"window:0x2a00007", title, true, "Corvessa"},
                                {"window:0x1c00003", "Notes", true, "Text Editor"},
                                {"window:0x1c00009", "Notes", true}});
        f.inCallWithChidi();
        ScreenSharePicker *picker = f.open<ScreenSharePicker>(QStringLiteral("screenShare"));
        QVERIFY(picker);
        QStringList rows;
        for (const CallChoice &choice : picker->choices())
            rows.append(choice.label + QStringLiteral(" | ") + choice.detail);
        // Five sources give four rows. The program follows "Window ·" when the source names one,
        // and the last Notes window, without a program, shows plain "Window".
        QCOMPARE(rows, (QStringList{"Built-in display | Entire screen", title + " | Window · Corvessa", "Notes | Window · Text Editor", "Notes | Window"}));
        // Row 1 is the other window with the same title, so a namesake can be shared as well as
        // listed.
        f.pick(picker, 1);
        QTRY_VERIFY(f.screen()->isScreenSharing());

        // Nothing but the call's own window to share: said without a picker.
        PickerFixture alone;
        alone.hub.setScreenSources({{windowScreenSourceId(alone.window.winId()), title, true, "Corvessa"}});
        alone.inCallWithChidi();
        QTest::mouseClick(alone.screen()->control(QStringLiteral("screenShare")), Qt::LeftButton);
        QTRY_COMPARE(PickerFixture::toast(), QStringLiteral("Screen share failed: No screen or window to share"));
        QVERIFY(!alone.picker<ScreenSharePicker>());
    }

    void nothingToShareIsSaidWithoutAPicker()
    {
        PickerFixture f;
        // An empty source list gives the same message as a list holding only the call's own
        // window.
        f.hub.setScreenSources({});
        LiveKitCallScreen *screen = f.inCallWithChidi();
        QTest::mouseClick(screen->control(QStringLiteral("screenShare")), Qt::LeftButton);
        QTRY_COMPARE(PickerFixture::toast(), QStringLiteral("Screen share failed: No screen or window to share"));
        QVERIFY(!f.picker<ScreenSharePicker>());
        QVERIFY(!screen->isScreenSharing());
        QVERIFY(!f.sharesScreen());
    }

    // In a one-to-one call the control comes and goes with the other participant, while a group
    // call shows it without anybody having answered.
    void screenShareNeedsSomeoneToShareWith()
    {
        PickerFixture f;
        const QString room = f.callFromChat();
        QVERIFY(!f.screen()->control(QStringLiteral("screenShare"))->isVisible());
        f.peerAnswers(room);
        QTRY_VERIFY(f.screen()->control(QStringLiteral("screenShare"))->isVisible());
        // The peer leaves the room without the user ending the call, and the control must hide
        // again.
        f.hub.leave(room, QStringLiteral("3"));
        QTRY_VERIFY(!f.screen()->control(QStringLiteral("screenShare"))->isVisible());

        PickerFixture group;
        group.callFromChat(false, kHikers);
        QVERIFY(group.screen()->control(QStringLiteral("screenShare"))->isVisible());
    }

    void looks_data() { addThemeRows(); }
    void looks()
    {
        const ThemeRow theme = useThemeRow();
        PickerFixture f;
        f.hub.setAudioOutputs({{"default", "Speakers"}, {"headset", "Headset"}, {"hdmi", ""}});
        f.hub.setScreenSources({{"screen-1", "Built-in display (1920 × 1080)", false}, {"window-notes", "Notes — meeting agenda", true}});
        f.inCallWithChidi();
        AudioOutputPicker *outputs = f.open<AudioOutputPicker>(QStringLiteral("audioOutput"));
        QVERIFY(outputs);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("call_audio_output_picker")));
        f.cancel(outputs);
        // Waits for the first modal to go, since picker() only looks into the topmost one.
        QTRY_VERIFY(!f.picker<AudioOutputPicker>());
        ScreenSharePicker *screens = f.open<ScreenSharePicker>(QStringLiteral("screenShare"));
        QVERIFY(screens);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("call_screen_share_picker")));
        f.cancel(screens);
    }
};

CORVESSA_TEST(CallPickersTest)

#include "tst_call_pickers.moc"
