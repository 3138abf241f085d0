/*
 * Checks the calls tab from single values up to the whole screen. The first tests feed hand-made
 * call records to the day grouping and to the row builder, with a fixed "now" and zone. The later
 * ones open the tab as the shell does, against a test server, and read its rows back as text,
 * retry a failed load or click "Call back". The history is loaded when the tab first opens and is
 * kept outside it, so server state, whether seeded calls, failures or a finished call, has to be
 * in place before open().
 */
#include "call_screens_fixture.h"
#include "test_registry.h"
#include "theme_rows.h"

#include "features/calls/call_log_days.h"
#include "features/calls/call_logs_provider.h"
#include "features/calls/ui/calls_screen.h"
#include "features/calls/ui/video_upgrade_banner.h"
#include "features/contacts/contact_display_service.h"
#include "shell/calls_deps.h"

#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The user lives three hours east of UTC: a call at 00:10 there is 21:10 UTC the day before.
const QTimeZone kEastOfUtc(3 * 3600);

// Ada's calls tab as the shell builds it, in the window, her zone three hours east of UTC.
struct CallsTabFixture : CallScreensFixture {
    // open() adds the tab to this layout, so it must exist first. Without margins the tab fills
    // the window to its edges.
    CallsTabFixture() { (new QVBoxLayout(&window))->setContentsMargins(0, 0, 0, 0); }
    // Returns once the view has left loading, whether it ended as a list, empty or failed. If it
    // never does, a warning is printed and the tab is returned all the same, so the caller's own
    // checks fail. A later use builds a new tab on the same container, which is how kept state is
    // tested.
    CallsScreen *open(bool dark = false)
    {
        CallsScreen::Deps deps = callsScreenDeps(container);
        // Replaces the shell's zone, so day headings and times do not depend on the machine that
        // runs the test.
        deps.zone = kEastOfUtc;
        tab = new CallsScreen(std::move(deps), dark);
        window.layout()->addWidget(tab);
        tab->show();
        if (!QTest::qWaitFor([this] { return tab->view() != CallsScreen::View::loading; }))
            qWarning("the call history never loaded");
        return tab;
    }
    // The rows as the user reads them: a heading alone, a call as "name | direction | trailing".
    [[nodiscard]] QStringList shownRows() const
    {
        // A call without a trailing text still keeps its separator and ends in " | ", which the
        // expected lists have to spell out.
        QStringList rows;
        for (int i = 0; i < tab->model().rowCount(); ++i) {
            const CallLogRow &row = tab->model().rowAt(i);
            rows.append(row.heading ? row.title : QStringList{row.title, row.direction, row.trailing}.join(u" | "));
        }
        return rows;
    }
    // The window owns the tab through its layout. If a test deletes the tab, this pointer is stale
    // until open() sets it again.
    CallsScreen *tab = nullptr;
};

// Builds a one-to-one record with Chidi, which tests then alter. Its time, 21:05 UTC on 15
// December, is 00:05 on the 16th in the user's zone, so a mix-up of the two zones changes both the
// day and the time shown.
CallLog callLogOf(bool outgoing, bool missed, std::optional<qint64> duration, const QString &type = QStringLiteral("voice"))
{
    CallLog log;
    log.type = type;
    log.isOutgoing = outgoing;
    log.isMissed = missed;
    log.duration = duration;
    log.otherUser = CallUser{.id = 3, .name = QStringLiteral("Chidi Test"), .phone = QStringLiteral("+233244123456"), .avatarUrl = std::nullopt};
    log.createdAt = QDateTime(QDate(2026, 12, 15), QTime(21, 5), QTimeZone::utc());
    return log;
}

// Takes the place of the contact lookup in the row builder. It ignores the id and the optional
// text, so a title depends on the record's own name alone.
QString savedName(const QString &fallback, qint64, const std::optional<QString> &)
{
    return ContactDisplayService::fallbackName(fallback);
}

} // namespace

// The calls tab: the user's calls by local day with what each row says, loaded once, a failed
// load retried by hand, and "Call back" placing the call again.
class CallsScreenTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // "Now" is 15:00 on 16 December for the user, whose day began at 21:00 UTC on the 15th. So
    // 21:10 UTC on the 15th is today, while 20:50 UTC, twenty minutes earlier, is 23:50 yesterday.
    // Yesterday in turn reaches back to 21:00 UTC on the 14th, which takes in 21:30 but not 20:00.
    void dayHeadingsUseTheUsersLocalDate_data()
    {
        QTest::addColumn<QDateTime>("createdAt");
        QTest::addColumn<QString>("label");
        QTest::newRow("00:10 local is today, though UTC says yesterday") << QDateTime(QDate(2026, 12, 15), QTime(21, 10), QTimeZone::utc()) << QStringLiteral("Today");
        QTest::newRow("23:50 local yesterday") << QDateTime(QDate(2026, 12, 15), QTime(20, 50), QTimeZone::utc()) << QStringLiteral("Yesterday");
        QTest::newRow("00:30 local yesterday") << QDateTime(QDate(2026, 12, 14), QTime(21, 30), QTimeZone::utc()) << QStringLiteral("Yesterday");
        // The expected text goes through the default locale, so the row also holds on a machine
        // whose day and month names are not English.
        QTest::newRow("two days back: weekday, month, day")
            << QDateTime(QDate(2026, 12, 14), QTime(20, 0), QTimeZone::utc()) << QLocale().toString(QDate(2026, 12, 14), QStringLiteral("dddd, MMMM d"));
    }
    void dayHeadingsUseTheUsersLocalDate()
    {
        QFETCH(QDateTime, createdAt);
        QFETCH(QString, label);
        const QDateTime now(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc()); // 15:00 local
        QCOMPARE(callLogDayLabel(createdAt, now, kEastOfUtc), label);
    }

    // Records of one day share a heading even when another day's record lies between them; a
    // record naming nobody takes no row.
    void recordsOfADayShareOneHeading()
    {
        const QDateTime now(QDate(2026, 12, 16), QTime(12, 0), QTimeZone::utc());
        CallLog today = callLogOf(false, false, 30);
        today.createdAt = now.addSecs(-3600);
        CallLog older = callLogOf(true, false, 30);
        older.createdAt = now.addDays(-3);
        // This record keeps the time callLogOf() gives it, 00:05 local on the 16th, which is
        // today. Were it not dropped, today's group would hold three calls instead of two.
        CallLog nobody = callLogOf(false, true, std::nullopt);
        nobody.otherUser.reset();
        // The older call stands between the two of today on purpose: grouping only neighbouring
        // records would give three headings.
        const QList<CallLogDay> days = groupCallLogsByDay({today, older, today, nobody}, now, kEastOfUtc);
        QCOMPARE(days.size(), 2);
        QCOMPARE(days[0].label, QStringLiteral("Today"));
        QCOMPARE(days[0].logs.size(), 2);
        QCOMPARE(days[1].logs.size(), 1);
    }

    void aRowSaysDirectionAndLength_data()
    {
        QTest::addColumn<bool>("outgoing");
        QTest::addColumn<bool>("missed");
        QTest::addColumn<int>("duration"); // -1: none
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("trailing");
        QTest::addColumn<bool>("isDuration");
        const QString time = QStringLiteral("12:05 AM"); // 21:05 UTC, three hours east
        // Below a minute the length is in seconds with an "s"; from there on it is minutes and
        // two-digit seconds, as 125 = 2 × 60 + 5 gives 2:05.
        QTest::newRow("incoming, 45 s") << false << false << 45 << QStringLiteral("Incoming call") << QStringLiteral("45s") << true;
        QTest::newRow("outgoing, 125 s") << true << false << 125 << QStringLiteral("Outgoing call") << QStringLiteral("2:05") << true;
        // A length of 0 is still a length: the text is empty but marked as a duration. Only a
        // missing length falls back to the time of the call.
        QTest::newRow("outgoing, 0 s: an empty length") << true << false << 0 << QStringLiteral("Outgoing call") << QString() << true;
        QTest::newRow("no length: the time") << false << false << -1 << QStringLiteral("Incoming call") << time << false;
        QTest::newRow("missed: the time, even with a length") << false << true << 45 << QStringLiteral("Missed call") << time << false;
        QTest::newRow("missed outgoing") << true << true << -1 << QStringLiteral("Missed outgoing call") << time << false;
    }
    void aRowSaysDirectionAndLength()
    {
        QFETCH(bool, outgoing);
        QFETCH(bool, missed);
        QFETCH(int, duration);
        QFETCH(QString, direction);
        QFETCH(QString, trailing);
        QFETCH(bool, isDuration);
        // The int column cannot hold "none", so -1 is turned into an empty optional here.
        const CallLogRow row = CallLogListModel::rowOf(callLogOf(outgoing, missed, duration < 0 ? std::nullopt : std::optional<qint64>(duration)), savedName,
                                                       kEastOfUtc);
        QCOMPARE(row.direction, direction);
        QCOMPARE(row.trailing, trailing);
        QCOMPARE(row.trailingIsDuration, isDuration);
        QCOMPARE(row.title, QStringLiteral("Chidi Test"));
        // The stored number has no spaces; the row groups its digits for reading.
        QCOMPARE(row.phone, QStringLiteral("+233 24 412 3456"));
    }

    void theNameAndPhoneLine_data()
    {
        QTest::addColumn<bool>("withUser");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("phoneLine");
        QTest::addColumn<QString>("initial");
        QTest::newRow("no phone: no phone line") << true << QString() << QStringLiteral("Chidi Test") << QString() << QStringLiteral("C");
        // Here the phone field holds the same text as the name, and repeating it on a second line
        // would tell the user nothing.
        QTest::newRow("the name is the phone: no phone line") << true << QStringLiteral("Chidi Test") << QStringLiteral("Chidi Test") << QString() << QStringLiteral("C");
        // A record with a group id keeps its row although it names no person. The record dropped
        // in recordsOfADayShareOneHeading has neither.
        QTest::newRow("a group id alone: Unknown") << false << QString() << QStringLiteral("Unknown") << QString() << QStringLiteral("U");
    }
    void theNameAndPhoneLine()
    {
        QFETCH(bool, withUser);
        QFETCH(QString, phone);
        QFETCH(QString, title);
        QFETCH(QString, phoneLine);
        QFETCH(QString, initial);
        CallLog log = callLogOf(false, false, 10);
        // Done before the user is reset below, because the phone lives inside otherUser and cannot
        // be set once that is empty.
        log.otherUser->phone = phone.isEmpty() ? std::nullopt : std::optional<QString>(phone);
        if (!withUser) {
            log.otherUser.reset();
            log.groupId = 31;
        }
        const CallLogRow row = CallLogListModel::rowOf(log, savedName, kEastOfUtc);
        QCOMPARE(row.title, title);
        QCOMPARE(row.phone, phoneLine);
        QCOMPARE(CallLogRowDelegate::initial(row.title), initial);
    }

    // The stand-in's calls around the user's midnight, under the right local days, in the
    // service's order; the tab keeps them when it is opened again.
    void theHistoryListsCallsByLocalDay_data() { addThemeRows(); }
    void theHistoryListsCallsByLocalDay()
    {
        const ThemeRow theme = useThemeRow();
        CallsTabFixture f;
        // The calls are seeded before the tab opens, since it loads its list just once. The reply
        // is checked so that a command that failed shows up here and not as a puzzling list.
        QVERIFY(f.control(QStringLiteral("call-history 1 180")).contains(u"4 past calls"));
        f.window.resize(720, 560);
        CallsScreen *tab = f.open(theme.dark);
        QCOMPARE(tab->view(), CallsScreen::View::list);
        // Taken from the sandbox clock in the user's zone, so that the expected date agrees with
        // the one the tab works from.
        const QDate today = f.sandbox.clock().now().toTimeZone(kEastOfUtc).date();
        const QString older = QLocale().toString(today.addDays(-2), QStringLiteral("dddd, MMMM d"));
        // Seven rows: three headings and four calls. The group's title is read back from the
        // model, so for row 4 only the direction and the length are really compared. The last row
        // ends in a bare separator because its length text is empty.
        QCOMPARE(f.shownRows(), (QStringList{
                                    QStringLiteral("Today"),
                                    QStringLiteral("Chidi Test | Missed call | 12:10 AM"),
                                    QStringLiteral("Yesterday"),
                                    QStringLiteral("Ben Sample | Outgoing call | 45s"),
                                    f.tab->model().rowAt(4).title + QStringLiteral(" | Incoming call | 2:05"),
                                    older,
                                    QStringLiteral("Chidi Test | Outgoing call | "),
                                }));
        // Row 4 being a group and row 3 a video call is also what callBackPlacesTheCallAgain
        // counts on when it picks its rows.
        QVERIFY(f.tab->model().rowAt(4).log.groupId.has_value());
        QVERIFY(f.tab->model().rowAt(3).video);
        // The flag is on and Ada has a username: the live section stands above the history, with
        // nothing to list and no "Go Live" while the program has no host page.
        QTRY_VERIFY(tab->showsLiveSection());
        // The label is looked up on every poll because it may not exist yet when the section first
        // shows.
        QTRY_VERIFY(tab->findChild<QLabel *>(QStringLiteral("callsNoBroadcasts")) && tab->findChild<QLabel *>(QStringLiteral("callsNoBroadcasts"))->isVisible());
        QVERIFY(!buttonIn(tab, QStringLiteral("Go Live")));
        saveScreenshot(&f.window, theme.picture(QStringLiteral("calls_tab")));

        // Opened again: the same list, not asked for again.
        delete tab;
        // The new tab comes from the same container, so it can only show all seven rows without a
        // second GET if the list was kept outside the deleted tab.
        f.open(theme.dark);
        QCOMPARE(f.shownRows().size(), 7);
        QCOMPARE(f.requests("GET", QStringLiteral("/calls")).size(), 1);
    }

    // A call made here, answered, switched to video and hung up after 2:05 is listed afterwards
    // with its length and the camera of a video call.
    void aFinishedCallShowsItsLengthAndWhetherItBecameVideo()
    {
        CallsTabFixture f;
        const QString room = f.callFromChat();
        f.peerAnswers(room);
        LiveKitCallScreen *screen = f.screen();
        const qint64 session = screen->inputs().sessionId;
        f.control(QStringLiteral("video-request Chidi"));
        QTRY_VERIFY(screen->videoUpgradeBanner()->isVisible());
        QTest::mouseClick(screen->videoUpgradeBanner()->acceptButton(), Qt::LeftButton);
        // Asks for the requests again on each poll and accepts a match in any of them, since other
        // signals may be posted to the same path. The payload is itself a string, so it is
        // searched as text.
        const auto accepted = [&f, session] {
            const QList<StandRequest> sent = f.requests("POST", QStringLiteral("/calls/%1/signal").arg(session));
            return std::any_of(sent.begin(), sent.end(), [](const StandRequest &r) { return r.json().value("payload").toString().contains(u"video-upgrade-accepted"); });
        };
        // The acceptance has to reach the service before the call is hung up, or the call might
        // end as a voice call.
        QTRY_VERIFY(accepted());
        QPointer<LiveKitCallScreen> shown(screen);
        QTest::mouseClick(screen->control(QStringLiteral("hangUp")), Qt::LeftButton);
        QTRY_VERIFY(!shown);
        // The end must be in before the length is set below; otherwise the server could still
        // record its own measured length over it.
        QTRY_COMPARE(f.requests("POST", QStringLiteral("/calls/%1/end").arg(session)).size(), 1);
        // The stand-in measures calls by the wall clock: the length it recorded is set to 2:05
        // instead of waiting that long.
        f.server.world().calls.sessions[session].insert("duration", 125);

        // Opened only now, because a tab opened before the call would have loaded a history
        // without it.
        f.open();
        QCOMPARE(f.shownRows().mid(0, 2), (QStringList{QStringLiteral("Today"), QStringLiteral("Chidi Test | Outgoing call | 2:05")}));
        QVERIFY(f.tab->model().rowAt(1).video);
    }

    void aFailedLoadIsRetriedByHand()
    {
        CallsTabFixture f;
        // Set before the tab opens, so that its very first load is the one that fails.
        f.server.failWith("GET", "/api/v1/calls", 500);
        CallsScreen *tab = f.open();
        QCOMPARE(tab->view(), CallsScreen::View::failed);
        QPushButton *retry = buttonIn(tab, QStringLiteral("Retry"));
        QVERIFY(retry && retry->isVisible());
        f.server.clearOverrides();
        // Set after the overrides are cleared, so the clearing cannot take it away. The delay
        // leaves time to see the view between the click and the answer.
        f.server.delay("GET", "/api/v1/calls", 200);
        QTest::mouseClick(retry, Qt::LeftButton);
        // The error stays until the new answer comes.
        QCOMPARE(tab->view(), CallsScreen::View::failed);
        // No history was seeded here, so a load that succeeds ends in the empty view, not in a
        // list.
        QTRY_COMPARE(tab->view(), CallsScreen::View::empty);
        QCOMPARE(f.requests("GET", QStringLiteral("/calls")).size(), 2);
    }

    // "Call back" on a row places the call with the same group or person and opens the in-call
    // screen under the row's name, its room asked for under the user's own name (the one the
    // others see); a click beside the button does nothing.
    void callBackPlacesTheCallAgain_data()
    {
        // Rows are counted with the headings, as in the list checked by
        // theHistoryListsCallsByLocalDay. A startId of -1 stands for an id not known in advance,
        // which is then read from the row's own record.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("startKey");
        QTest::addColumn<qint64>("startId");
        QTest::addColumn<bool>("video");
        QTest::newRow("a person, video") << 3 << QStringLiteral("callee_id") << qint64(2) << true;
        QTest::newRow("a group") << 4 << QStringLiteral("group_id") << qint64(-1) << false;
    }
    void callBackPlacesTheCallAgain()
    {
        QFETCH(int, row);
        QFETCH(QString, startKey);
        QFETCH(qint64, startId);
        QFETCH(bool, video);
        CallsTabFixture f;
        f.control(QStringLiteral("call-history 1 180"));
        CallsScreen *tab = f.open();
        const CallLogRow &shown = tab->model().rowAt(row);
        // Copied before the clicks, so the later comparison does not lean on a reference into the
        // model.
        const QString name = shown.title;
        if (startId < 0)
            startId = *shown.log.groupId;
        const QRect rowRect = tab->list()->visualRect(tab->model().index(row));
        // The middle of the row lies beside the button. This click comes first, while no start
        // request exists that could hide its effect.
        QTest::mouseClick(tab->list()->viewport(), Qt::LeftButton, {}, rowRect.center());
        QVERIFY(f.requests("POST", QStringLiteral("/calls/start")).isEmpty());

        // The click goes to the list's viewport at the point the tab gives for the button in that
        // row.
        QTest::mouseClick(tab->list()->viewport(), Qt::LeftButton, {}, tab->callBackButtonCentre(row));
        QTRY_VERIFY(f.screen());
        const QList<StandRequest> starts = f.requests("POST", QStringLiteral("/calls/start"));
        // Exactly one start, so neither of the two clicks placed a call too many.
        QCOMPARE(starts.size(), 1);
        QCOMPARE(starts.first().json().value(startKey).toInteger(), startId);
        QCOMPARE(starts.first().json().value("type").toString(), video ? QStringLiteral("video") : QStringLiteral("voice"));
        QCOMPARE(f.screen()->inputs().peerName.value_or(QString()), name);
        QCOMPARE(f.screen()->inputs().isVideoCall, video);
        // The room name is built from the session id: session 12 would give call_12. The token
        // below has to be asked for under this same name.
        QCOMPARE(f.screen()->inputs().roomName, QStringLiteral("call_%1").arg(f.manager().currentSession()->id));
        const QList<StandRequest> tokens = f.requests("GET", QStringLiteral("/calls/livekit-token"));
        QCOMPARE(tokens.size(), 1);
        QCOMPARE(tokens.first().query.queryItemValue(QStringLiteral("room"), QUrl::FullyDecoded), f.screen()->inputs().roomName);
        // Fully decoded, so an escaped space in the address still compares equal. It is Ada's own
        // name, whereas the screen carries the name of the row.
        QCOMPARE(tokens.first().query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("Ada Demo"));
    }

    void aRefusedCallBackIsToldInAToast()
    {
        CallsTabFixture f;
        f.control(QStringLiteral("call-history 1 180"));
        // Only the start of a call is refused; the history itself still loads, so there is a row
        // to click.
        f.server.failWith("POST", "/api/v1/calls/start", 409, QJsonObject{{"message", "User is busy on another call."}});
        CallsScreen *tab = f.open();
        QTest::mouseClick(tab->list()->viewport(), Qt::LeftButton, {}, tab->callBackButtonCentre(1));
        // The toast joins the service's own message with the advice to try later. Row 1 is the
        // first call, just under the "Today" heading.
        QTRY_COMPARE(shownToast(), QStringLiteral("User is busy on another call. Try again later."));
        QVERIFY(!f.screen());
    }
};

CORVESSA_TEST(CallsScreenTest)

#include "tst_calls_screen.moc"
