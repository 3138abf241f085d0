// In-app notices: what the repository shows of the service's list per account, the dismissed keys
// it keeps, the strip's cards and pager, and an action that opens web links only.
#include "core/session/session_keys.h"
#include "features/notices/in_app_notice_repository.h"
#include "features/notices/ui/in_app_notice_strip.h"
#include "platform/files/fake_url_opener.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "theme_rows.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct NoticeFixture : StandApiFixture {
    std::unique_ptr<InAppNoticeRepository> repository;
    NoticeFixture()
    {
        QVERIFY(start());
        repository = std::make_unique<InAppNoticeRepository>(*api, sandbox.prefs());
        await(api->saveToken(server.world().issueToken(1)));
    }
    // Fixes the reply for every later fetch. Since that reply does not react to dismissals, a key
    // missing from the result must have been filtered on the device.
    void answer(const QByteArray &body)
    {
        server.overrideRoute("GET", "/api/v1/in-app-notices", [body](const StandRequest &) { return StandResponse{200, body, "application/json", {}}; });
    }
    // Fetches afresh on each call and keeps the repository's order, so comparing the result checks
    // order as well as membership.
    QStringList visibleKeys()
    {
        QStringList keys;
        for (const InAppNotice &notice : await(repository->fetchVisible()))
            keys.append(notice.noticeKey);
        return keys;
    }
};

} // namespace

class InAppNoticesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noticeIsReadThroughTextForms()
    {
        // The numeric key 42 is read as the text "42", an absent style becomes "info", and the
        // unknown field is ignored.
        const InAppNotice notice = InAppNotice::fromJson(QJsonObject{{"notice_key", 42}, {"body", "b"}, {"action_url", "https://x.example"}, {"extra", 1}});
        QCOMPARE(notice.noticeKey, QStringLiteral("42"));
        QCOMPARE(notice.style, QStringLiteral("info"));
        QVERIFY(!notice.title);
        QVERIFY(!notice.hasAction()); // a URL without a label
        // An action needs both its URL and its label; either one alone gives no button.
        QVERIFY(InAppNotice::fromJson(QJsonObject{{"action_url", "https://x.example"}, {"action_label", "Go"}}).hasAction());
        QVERIFY(!InAppNotice::fromJson(QJsonObject{{"action_label", "Go"}}).hasAction());
    }

    void serviceListIsFiltered_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("keys");
        // Of four entries only the last has a usable key. A missing, null or empty key drops the
        // entry, even when it has a body to show.
        QTest::newRow("keys missing, null or empty") << QByteArray(R"({"data":[{"body":"a"},{"notice_key":null},{"notice_key":""},{"notice_key":"k"}]})")
                                                   << QStringList{"k"};
        // The list may also arrive without the data wrapper. Entries that are not objects are
        // skipped without losing their neighbours.
        QTest::newRow("a bare list") << QByteArray(R"([{"notice_key":"a"},5,"x",{"notice_key":"b"}])") << QStringList{"a", "b"};
        // A single notice object under data is not taken as a list of one.
        QTest::newRow("data not a list") << QByteArray(R"({"data":{"notice_key":"a"}})") << QStringList{};
        // The status is 200 here, so the body alone is at fault; the fetch still completes and
        // gives an empty list.
        QTest::newRow("not JSON") << QByteArray("<html>") << QStringList{};
    }
    void serviceListIsFiltered()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, keys);
        NoticeFixture f;
        f.answer(body);
        QCOMPARE(f.visibleKeys(), keys);
    }

    void failuresGiveNoNotices()
    {
        NoticeFixture f;
        // A failed request looks to the caller just like an empty list, so the strip has no error
        // state to handle.
        f.server.failWith("GET", "/api/v1/in-app-notices", 500);
        QCOMPARE(f.visibleKeys(), QStringList());
    }

    // Dismissed keys belong to the account on this device; the service's own memory aside.
    void dismissalsArePerAccount()
    {
        NoticeFixture f;
        f.answer(R"({"data":[{"notice_key":"a"},{"notice_key":"b"}]})");
        // No account stored: account 1.
        await(f.repository->dismiss(QStringLiteral("a")));
        // The dismissed keys are stored as the text of a JSON array, under a preference name
        // ending in the account id.
        QCOMPARE(f.sandbox.prefs().getString(QStringLiteral("in_app_notice_dismissed_1")), QStringLiteral(R"(["a"])"));
        QCOMPARE(f.visibleKeys(), QStringList{"b"});
        // The extra parentheses keep the commas inside the braces from being read as separators of
        // the macro's arguments.
        QCOMPARE(f.server.requestsTo("POST", "/api/v1/in-app-notices/dismiss").last().json(), (QJsonObject{{"notice_key", "a"}}));
        // Account 7 has no stored keys and sees both notices. Going back to account 1 hides "a"
        // again, so switching does not clear the first account's store.
        f.sandbox.prefs().setInt(SessionKeys::currentAccountId, 7);
        QCOMPARE(f.visibleKeys(), (QStringList{"a", "b"}));
        f.sandbox.prefs().setInt(SessionKeys::currentAccountId, 1);
        QCOMPARE(f.visibleKeys(), QStringList{"b"});
    }

    void damagedStoreReadsEmptyAndIsOverwritten()
    {
        NoticeFixture f;
        f.answer(R"({"data":[{"notice_key":"a"},{"notice_key":"b"}]})");
        // Valid JSON of the wrong shape: an object where an array is expected. It counts as no
        // dismissals, so both notices show, and the next dismissal writes ["b"] in its place with
        // nothing carried over from the old value.
        f.sandbox.prefs().setString(QStringLiteral("in_app_notice_dismissed_1"), QStringLiteral(R"({"a":1})"));
        QCOMPARE(f.visibleKeys(), (QStringList{"a", "b"}));
        await(f.repository->dismiss(QStringLiteral("b")));
        QCOMPARE(f.sandbox.prefs().getString(QStringLiteral("in_app_notice_dismissed_1")), QStringLiteral(R"(["b"])"));
    }

    void rejectedDismissalStillHides()
    {
        NoticeFixture f;
        f.answer(R"({"data":[{"notice_key":"a"}]})");
        // The service rejects the dismissal, so the notice is hidden by the stored key alone. The
        // await also shows that the error does not reach the caller.
        f.server.failWith("POST", "/api/v1/in-app-notices/dismiss", 500);
        await(f.repository->dismiss(QStringLiteral("a")));
        QCOMPARE(f.visibleKeys(), QStringList());
    }

    // The stand-in's own three notices, each gone for good once dismissed.
    void standKeepsDismissals()
    {
        NoticeFixture f;
        QCOMPARE(f.visibleKeys(), (QStringList{"welcome-desktop", "security-check", "coins-weekend"}));
        await(f.repository->dismiss(QStringLiteral("security-check")));
        // Removing the device's own record leaves the service as the one place that remembers. The
        // notice stays away, so the dismissal did reach the server.
        f.sandbox.prefs().remove(QStringLiteral("in_app_notice_dismissed_1"));
        QCOMPARE(f.visibleKeys(), (QStringList{"welcome-desktop", "coins-weekend"}));
    }

    void actionOpensWebLinksOnly_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << "https://corvessa.example/security" << true;
        QTest::newRow("http") << "http://corvessa.example/a?b=c" << true;
        // Opening is limited to http and https. These rows cover a local file, a custom scheme
        // that could start another program, and a mail address.
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("local handler") << "corvessa-helper://run" << false;
        QTest::newRow("mail") << "mailto:someone@example.com" << false;
        QTest::newRow("relative") << "/security" << false;
        // The scheme is accepted here but the host is empty, so the link is refused. The relative
        // row above fails earlier, as it has no scheme at all.
        QTest::newRow("no host") << "https:///x" << false;
    }
    void actionOpensWebLinksOnly()
    {
        QFETCH(QString, url);
        QFETCH(bool, opened);
        FakeUrlOpener opener;
        // The check is a static function that takes the opener, so it can be tested without
        // building a strip.
        InAppNoticeStrip::openAction(opener, url);
        QCOMPARE(opener.opened().size(), opened ? 1 : 0);
    }

    void stripShowsCardsAndPager()
    {
        FakeUrlOpener opener;
        InAppNoticeStrip strip(opener, false);
        QVERIFY(strip.isHidden());
        InAppNotice action;
        action.noticeKey = QStringLiteral("a");
        action.body = QStringLiteral("Body");
        action.actionLabel = QStringLiteral("Open");
        // The URL is one that must be refused, so the click below shows that the button goes
        // through the same check as openAction.
        action.actionUrl = QStringLiteral("file:///etc/passwd");
        strip.setNotices({action});
        QVERIFY(!strip.isHidden());
        // One notice is shown directly as a card; the stacked pages appear only from two notices
        // on.
        QVERIFY(!strip.findChild<QStackedWidget *>());
        strip.findChild<QPushButton *>(QStringLiteral("noticeAction"))->click();
        QVERIFY(opener.opened().isEmpty());
        InAppNotice second = action;
        second.noticeKey = QStringLiteral("b");
        // Setting a new list on the same strip rebuilds it as a pager, whose height is the
        // constant kPagerHeight.
        strip.setNotices({action, second});
        auto *pages = strip.findChild<QStackedWidget *>();
        QVERIFY(pages);
        QCOMPARE(pages->count(), 2);
        QCOMPARE(pages->height(), InAppNoticeStrip::kPagerHeight);
        strip.setCurrentPage(1);
        QCOMPARE(pages->currentIndex(), 1);
        QSignalSpy dismiss(&strip, &InAppNoticeStrip::dismissRequested);
        // The button is looked up inside the current page rather than in the whole strip, so the
        // signal has to carry the second page's key, "b".
        pages->currentWidget()->findChild<QToolButton *>(QStringLiteral("noticeDismiss"))->click();
        QCOMPARE(dismiss.takeFirst().first().toString(), QStringLiteral("b"));
        // An empty list hides the strip again, as it was before the first notices were set.
        strip.setNotices({});
        QVERIFY(strip.isHidden());
    }

    void pictures_data()
    {
        addThemeRows();
    }
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        NoticeFixture f;
        const QList<InAppNotice> notices = await(f.repository->fetchVisible());
        // Declared before the host so that it outlives the strips, which are constructed with it
        // and are destroyed together with the host.
        FakeUrlOpener opener;
        QWidget host;
        host.setAutoFillBackground(true);
        auto *column = new QVBoxLayout(&host);
        // Each card on its own, then the pager over all three.
        for (const InAppNotice &notice : notices) {
            auto *single = new InAppNoticeStrip(opener, theme.dark);
            single->setNotices({notice});
            // Adding the strip to the layout makes the host its parent, which then deletes it.
            column->addWidget(single);
        }
        auto *pager = new InAppNoticeStrip(opener, theme.dark);
        pager->setNotices(notices);
        column->addWidget(pager);
        host.resize(380, 620);
        host.show();
        // Gives the shown window time to lay out and paint before the picture is taken.
        QTest::qWait(250);
        saveScreenshot(&host, theme.picture(QStringLiteral("notice_strip")));
    }
};

CORVESSA_TEST(InAppNoticesTest)
#include "tst_in_app_notices.moc"
