// The sound search against the stand-in: what a card shows for the service's varied entries, the
// answers a search and a trending load may bring (and the ones overtaken by a newer request),
// blank searches, the tabs, previews on a fake player and the fake clock, and the pick.
#include "audio_search_fixture.h"
#include "log_capture.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/constrained_slide_right_route.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

// Compact JSON bytes, so that built objects and raw bodies such as a bare list or a piece of HTML
// can share one QByteArray column in the data tables.
QByteArray doc(const QJsonObject &o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The trending answer, where `data` is the list itself. A search answer built by found() carries
// an object there instead, and each load treats the other's shape as a failure.
QJsonObject listOf(const QJsonArray &entries)
{
    return {{"success", true}, {"data", entries}};
}

// A search answer with its two lists. Passing Undefined leaves a key out, while Null is written as
// a JSON null, so the rows can tell a missing list from a null one.
QJsonObject found(const QJsonValue &cached, const QJsonValue &freesound)
{
    QJsonObject data;
    if (!cached.isUndefined())
        data.insert("cached", cached);
    if (!freesound.isUndefined())
        data.insert("freesound", freesound);
    return {{"success", true}, {"data", data}};
}

// The smallest entry that can be both shown and previewed: sound(7) is named "Sound 7", lasts 10
// seconds and has a preview URL ending in 7.wav. Tests take keys away or add some to get their
// variants.
QJsonObject sound(qint64 id)
{
    return {{"id", id}, {"name", QStringLiteral("Sound %1").arg(id)}, {"duration", 10}, {"preview_url", QStringLiteral("http://127.0.0.1:1/%1.wav").arg(id)}};
}

// Gives "-" when the tile has no such label, so that a missing label fails the comparison with a
// readable value and no null pointer is followed.
QString labelText(QWidget *tile, const char *name)
{
    auto *label = tile->findChild<QLabel *>(QString::fromLatin1(name));
    return label ? label->text() : QStringLiteral("-");
}

// Runs a pick the way the post composer does and keeps its outcome.
struct PickOutcome {
    // Tells a pick that is still open from one that ended with nothing, since `entry` is empty in
    // both cases.
    bool done = false;
    std::optional<QVariantMap> entry;
};

// The deps and the outcome come by value because the coroutine keeps its own copies while it is
// suspended, long after the caller's expression has ended. The context is a bare pointer and has
// to outlive the pick. The caller may drop the returned task: a QCoro task starts at once and runs
// on without it.
QCoro::Task<> runPick(QWidget *context, AudioSearchScreen::Deps deps, std::shared_ptr<PickOutcome> outcome)
{
    outcome->entry = co_await AudioSearchScreen::pick(context, deps);
    // Set last, so whoever sees `done` can already read the entry.
    outcome->done = true;
}

// The ids, in order, that the stand lists as trending when no test overrides the route. Many tests
// also use them as the sign that the list on screen was left alone.
const QList<qint64> kTrendingIds{101, 102, 103, 104};

} // namespace

// Each test builds its own AudioSearchFixture, so requests, overrides, the fake clock and the
// players start fresh. The toast is reached through a static helper instead and has to be cleared
// between tests.
class AudioSearchTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each data row too. A toast left standing would break the next row that expects
    // toastText() to be empty.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // The Search tab with the trending sounds under the field, loaded once.
    void opensOnSearchWithTrending()
    {
        AudioSearchFixture f;
        AudioSearchScreen &screen = f.open();
        QCOMPARE(screen.tab(), AudioSearchScreen::Tab::search);
        QVERIFY(screen.searchField()->isVisible());
        QCOMPARE(screen.searchField()->placeholderText(), QStringLiteral("Search sounds..."));
        QCOMPARE(f.ids(), kTrendingIds);
        // Exactly one request: opening the page must not load twice, and later tests count their
        // own trending requests from this 1.
        QCOMPARE(f.server.requestsTo("GET", kTrending).size(), 1);
        QCOMPARE(f.server.requestsTo("GET", kSearch).size(), 0);
        QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("pageTitle"))->text(), QStringLiteral("Add Audio"));
    }

    // The rules behind a card: seconds are cut to a whole number and split into minutes and
    // seconds; the byline takes freesound_username, then username, then "Unknown"; the badge is
    // CC0 when the licence text contains exactly those letters and CC BY otherwise; the credit
    // mark needs a boolean true.
    void cardShowsTheEntry_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("byline");
        QTest::addColumn<QString>("badge");
        QTest::addColumn<bool>("creditMark");
        // 75 seconds are one full minute and 15 seconds, hence 1:15.
        QTest::newRow("75 s, CC0 1.0") << QJsonObject{{"id", 1}, {"name", "Dawn"}, {"duration", 75}, {"freesound_username", "ama"}, {"license_type", "CC0 1.0"}}
                                       << "Dawn" << "by ama • 1:15" << "CC0" << false;
        // 59.7 is cut to 59 and shows as 0:59; rounding to the nearest second would give 1:00. The
        // entry has no name, so the card falls back to "Unknown".
        QTest::newRow("59.7 s rounds down") << QJsonObject{{"id", 1}, {"duration", 59.7}, {"username", "kwesi"}, {"license_type", "Attribution"}, {"attribution_required", true}}
                                            << "Unknown" << "by kwesi • 0:59" << "CC BY" << true;
        // Minutes are not carried over into hours: 3600 / 60 gives 60:00.
        QTest::newRow("an hour") << QJsonObject{{"id", 1}, {"duration", 3600}} << "Unknown" << "by Unknown • 60:00" << "CC BY" << false;
        QTest::newRow("no duration") << QJsonObject{{"id", 1}, {"name", "Beat"}} << "Beat" << "by Unknown • 0:00" << "CC BY" << false;
        QTest::newRow("null duration and name") << QJsonObject{{"id", 1}, {"name", QJsonValue::Null}, {"duration", QJsonValue::Null}} << "Unknown"
                                                << "by Unknown • 0:00" << "CC BY" << false;
        QTest::newRow("freesound_username first") << QJsonObject{{"id", 1}, {"duration", 5}, {"freesound_username", "fs"}, {"username", "local"}} << "Unknown"
                                                  << "by fs • 0:05" << "CC BY" << false;
        // A null counts as absent, so the byline moves on to username and does not stop at
        // "Unknown".
        QTest::newRow("null freesound_username") << QJsonObject{{"id", 1}, {"duration", 5}, {"freesound_username", QJsonValue::Null}, {"username", "local"}}
                                                 << "Unknown" << "by local • 0:05" << "CC BY" << false;
        // The search for CC0 in the licence text is case sensitive, so "cc0" gets the default
        // badge.
        QTest::newRow("cc0 in lower case") << QJsonObject{{"id", 1}, {"license_type", "cc0"}} << "Unknown" << "by Unknown • 0:00" << "CC BY" << false;
        QTest::newRow("CC0 inside a longer text") << QJsonObject{{"id", 1}, {"license_type", "Creative Commons 0 (CC0)"}} << "Unknown" << "by Unknown • 0:00"
                                                  << "CC0" << false;
        // A null license_type hands over to the `license` key, just as a null freesound_username
        // hands over to username.
        QTest::newRow("null license_type, license CC0") << QJsonObject{{"id", 1}, {"license_type", QJsonValue::Null}, {"license", "CC0"}} << "Unknown"
                                                        << "by Unknown • 0:00" << "CC0" << false;
        QTest::newRow("other licence text") << QJsonObject{{"id", 1}, {"license_type", "Public domain"}} << "Unknown" << "by Unknown • 0:00" << "CC BY"
                                            << false;
        // The text "true" is not the boolean, so no credit mark appears.
        QTest::newRow("credit flag as text") << QJsonObject{{"id", 1}, {"attribution_required", "true"}} << "Unknown" << "by Unknown • 0:00" << "CC BY"
                                             << false;
    }
    void cardShowsTheEntry()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, name);
        QFETCH(QString, byline);
        QFETCH(QString, badge);
        QFETCH(bool, creditMark);
        AudioSearchFixture f;
        // Has to be set before open(), because opening the page is what loads the trending list.
        f.answer(kTrending, listOf({entry}));
        AudioSearchScreen &screen = f.open();
        QCOMPARE(screen.tiles().size(), 1);
        AudioTile *tile = screen.tiles().first();
        // The name is read from the tooltip, so this check says nothing about the text the label
        // paints.
        QCOMPARE(tile->findChild<QLabel *>(QStringLiteral("audioTileName"))->toolTip(), name);
        QCOMPARE(labelText(tile, "audioTileByline"), byline);
        QCOMPARE(labelText(tile, "audioLicenceBadge"), badge);
        // The mark is judged by whether the icon exists in the tile at all; an icon that was
        // created but hidden would count as shown.
        QCOMPARE(tile->findChild<QLabel *>(QStringLiteral("audioAttributionIcon")) != nullptr, creditMark);
    }

    // Only a `success` of the boolean true changes the list; a body of another shape is a toast
    // and leaves the list as it was.
    void searchAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::addColumn<bool>("failed");
        // This row and the next two carry a readable sound 7, so a screen that ignored the flag
        // would show {7} in place of the trending ids. None of them raises a toast.
        QTest::newRow("success false") << doc({{"success", false}, {"data", QJsonObject{{"cached", QJsonArray{sound(7)}}}}}) << 200 << kTrendingIds << false;
        QTest::newRow("success as text") << doc({{"success", "true"}, {"data", QJsonObject{{"cached", QJsonArray{sound(7)}}}}}) << 200 << kTrendingIds << false;
        QTest::newRow("success missing") << doc({{"data", QJsonObject{{"cached", QJsonArray{sound(7)}}}}}) << 200 << kTrendingIds << false;
        // A null list and a missing one both count as empty, and the other list is still shown.
        QTest::newRow("cached null") << doc(found(QJsonValue::Null, QJsonArray{sound(7), sound(8)})) << 200 << QList<qint64>{7, 8} << false;
        QTest::newRow("cached missing") << doc(found(QJsonValue::Undefined, QJsonArray{sound(8)})) << 200 << QList<qint64>{8} << false;
        QTest::newRow("freesound null") << doc(found(QJsonArray{sound(7)}, QJsonValue::Null)) << 200 << QList<qint64>{7} << false;
        // A successful answer with nothing in it does replace the list, unlike a refused one, and
        // brings up the empty text.
        QTest::newRow("nothing found") << doc(found(QJsonArray{}, QJsonArray{})) << 200 << QList<qint64>{} << false;
        // The cached list 5, 6 is followed by the freesound list 5, giving 5, 6, 5: no sorting and
        // no merging by id.
        QTest::newRow("cached first, duplicates kept") << doc(found(QJsonArray{sound(5), sound(6)}, QJsonArray{sound(5)})) << 200 << QList<qint64>{5, 6, 5}
                                                       << false;
        // A list is the right shape for trending but not for a search, which needs an object in
        // `data`.
        QTest::newRow("data a list") << doc({{"success", true}, {"data", QJsonArray{sound(7)}}}) << 200 << kTrendingIds << true;
        QTest::newRow("data missing") << doc({{"success", true}}) << 200 << kTrendingIds << true;
        // One list of a wrong type fails the whole answer, even though the other list holds a
        // readable sound 8.
        QTest::newRow("cached a text") << doc(found("none", QJsonArray{sound(8)})) << 200 << kTrendingIds << true;
        // A sound that cannot be read is left out; the others show.
        QTest::newRow("an entry a number") << doc(found(QJsonArray{sound(7), 3}, QJsonArray{})) << 200 << QList<qint64>{7} << false;
        QTest::newRow("body a list") << QByteArray("[1, 2]") << 200 << kTrendingIds << true;
        QTest::newRow("server error") << doc({{"message", "Server Error"}}) << 500 << kTrendingIds << true;
    }
    // The page opens with the trending sounds first and only then gets the prepared search answer,
    // so there is a known list for a bad answer to leave in place.
    void searchAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QList<qint64>, ids);
        QFETCH(bool, failed);
        AudioSearchFixture f;
        AudioSearchScreen &screen = f.open();
        f.answer(kSearch, body, status);
        screen.searchField()->setText(QStringLiteral("waves"));
        QTest::keyClick(screen.searchField(), Qt::Key_Return);
        // Wait for the request before waiting for the end of the search: isSearching() is also
        // false before a search begins, so on its own the next line could pass too early.
        QTRY_COMPARE(f.server.requestsTo("GET", kSearch).size(), 1);
        QTRY_VERIFY(!screen.isSearching());
        QCOMPARE(f.ids(), ids);
        // Only the start of the toast is compared, in both directions: a row with `failed` false
        // must not show it either.
        QCOMPARE(toastText().startsWith(QStringLiteral("Search failed: ")), failed);
        if (!failed)
            QCOMPARE(toastText(), QString());
        if (ids.isEmpty())
            QCOMPARE(screen.findChild<QLabel *>(QStringLiteral("audioEmptyText"))->text(), QStringLiteral("Search for sounds to add to your video"));
    }

    void blankSearchSendsNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("spaces") << "    ";
        QTest::newRow("tab and spaces") << " \t  ";
    }
    // Tries both ways of sending, the Return key and the send button, on the same blank text.
    void blankSearchSendsNothing()
    {
        QFETCH(QString, text);
        AudioSearchFixture f;
        AudioSearchScreen &screen = f.open();
        screen.searchField()->setText(text);
        QTest::keyClick(screen.searchField(), Qt::Key_Return);
        screen.findChild<QToolButton *>(QStringLiteral("audioSearchSend"))->click();
        // There is no event to wait for when nothing should happen, so a fixed pause gives a stray
        // request time to reach the server before the count.
        QTest::qWait(100);
        QCOMPARE(f.server.requestsTo("GET", kSearch).size(), 0);
        QVERIFY(!screen.isSearching());
        QCOMPARE(f.ids(), kTrendingIds);
    }

    // The query goes out trimmed with the length limit; while it runs the list stays and the
    // send button gives way to a small ring. The stand leaves out sounds longer than the limit
    // and lists the ones it holds before the ones found outside.
    void searchThroughTheStand()
    {
        AudioSearchFixture f;
        AudioSearchScreen &screen = f.open();
        // Holds the answer back for 300 ms, which keeps the search open long enough to check the
        // ring, the hidden button and the unchanged list.
        f.server.delay("GET", kSearch, 300);
        screen.searchField()->setText(QStringLiteral("  morning "));
        screen.findChild<QToolButton *>(QStringLiteral("audioSearchSend"))->click();
        QTRY_VERIFY(screen.isSearching());
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("audioSearchProgress"))->isVisible());
        QVERIFY(!screen.findChild<QToolButton *>(QStringLiteral("audioSearchSend"))->isVisible());
        QCOMPARE(f.ids(), kTrendingIds);
        QTRY_VERIFY(!screen.isSearching());
        // 101 is in the trending list as well, so it is 202, together with the missing 102 to 104,
        // that shows the list was replaced by the answer.
        QCOMPARE(f.ids(), (QList<qint64>{101, 202}));
        const StandRequest request = f.server.requestsTo("GET", kSearch).first();
        QCOMPARE(request.query.queryItemValue("q"), QStringLiteral("morning"));
        QCOMPARE(request.query.queryItemValue("max_duration"), QStringLiteral("120"));
        QVERIFY(screen.findChild<QToolButton *>(QStringLiteral("audioSearchSend"))->isVisible());

        // A second search by the other way of sending shows that the page is ready again after the
        // first. Requests add up on the server, so the count to wait for is 2.
        screen.searchField()->setText(QStringLiteral("rain"));
        QTest::keyClick(screen.searchField(), Qt::Key_Return);
        QTRY_COMPARE(f.server.requestsTo("GET", kSearch).size(), 2);
        QTRY_VERIFY(!screen.isSearching());
        QCOMPARE(f.ids(), QList<qint64>{102});
    }

    // A slow answer that a newer search or trending load overtook changes nothing when it comes,
    // not even with a toast.
    void overtakenAnswersAreDropped_data()
    {
        // `slow` is started first and held back, `fast` overtakes it, and `ids` is what the fast
        // one brings. With `slowFails` the late answer is an error, which must stay silent too.
        QTest::addColumn<QString>("slow");
        QTest::addColumn<QString>("fast");
        QTest::addColumn<bool>("slowFails");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("search by search") << "search" << "search" << false << QList<qint64>{101, 202};
        QTest::newRow("failing search by search") << "search" << "search" << true << QList<qint64>{101, 202};
        QTest::newRow("search by trending") << "search" << "trending" << false << kTrendingIds;
        QTest::newRow("failing search by trending") << "search" << "trending" << true << kTrendingIds;
        QTest::newRow("trending by search") << "trending" << "search" << false << QList<qint64>{101, 202};
    }
    // The slow request goes out under a delay, the overrides are lifted, and the fast one is then
    // answered normally. After a wait longer than the delay, the list, the toast and both busy
    // flags must show no trace of the late answer.
    void overtakenAnswersAreDropped()
    {
        QFETCH(QString, slow);
        QFETCH(QString, fast);
        QFETCH(bool, slowFails);
        QFETCH(QList<qint64>, ids);
        constexpr int kSlowMs = 600;
        AudioSearchFixture f;
        AudioSearchScreen &screen = f.open();
        // Starts either kind of load the way the page does. The Search tab is selected first
        // because the field is hidden on Trending; the query has no meaning for a trending load,
        // which selecting the tab sets off.
        const auto start = [&](const QString &kind, const QString &query) {
            if (kind == u"search") {
                screen.selectTab(AudioSearchScreen::Tab::search);
                screen.searchField()->setText(query);
                QTest::keyClick(screen.searchField(), Qt::Key_Return);
            } else {
                screen.selectTab(AudioSearchScreen::Tab::trending);
            }
        };
        const QString slowPath = slow == u"search" ? kSearch : kTrending;
        f.server.delay("GET", slowPath, kSlowMs);
        if (slowFails)
            f.server.failWith("GET", slowPath, 500, QJsonObject{{"message", "Server Error"}});
        // Opening the page has already made one trending request, so the wait below counts from
        // here: 1 to 2 for trending, 0 to 1 for a search.
        const qsizetype before = f.server.requestsTo("GET", slowPath).size();
        start(slow, QStringLiteral("rain"));
        QTRY_COMPARE(f.server.requestsTo("GET", slowPath).size(), before + 1);
        // Only after the slow request has arrived. Lifted earlier, the delay would miss it; left
        // in place, it would slow the second request as well when both use the same path.
        f.server.clearOverrides();
        start(fast, QStringLiteral("morning"));
        // Where trending overtakes a search, the expected ids are already on screen and this
        // passes at once. The comparison after the wait is the one that decides there.
        QTRY_COMPARE(f.ids(), ids);
        // 600 + 300 = 900 ms from here, so the answer held back for 600 ms has come in before the
        // final checks.
        QTest::qWait(kSlowMs + 300);
        QCOMPARE(f.ids(), ids);
        QCOMPARE(toastText(), QString());
        // Dropping an answer must not leave the page busy, whichever of the two loads was
        // overtaken.
        QVERIFY(!screen.isSearching());
        QVERIFY(!screen.isLoading());
    }

    // Trending loads on every tap of its tab and hides the field; Search loads nothing and keeps
    // the list on screen. Each tab has its own empty text.
    void tabsKeepTheList()
    {
        AudioSearchFixture f;
        AudioSearchScreen &screen = f.open();
        auto *searchTab = screen.findChild<QPushButton *>(QStringLiteral("audioTabSearch"));
        auto *trendingTab = screen.findChild<QPushButton *>(QStringLiteral("audioTabTrending"));
        QVERIFY(searchTab->property("selected").toBool());
        trendingTab->click();
        // The load on opening was the first, so this tap makes two. The next tap makes three
        // although the tab is already selected.
        QTRY_COMPARE(f.server.requestsTo("GET", kTrending).size(), 2);
        QTRY_VERIFY(!screen.isLoading());
        QVERIFY(trendingTab->property("selected").toBool());
        QVERIFY(!searchTab->property("selected").toBool());
        QVERIFY(!screen.searchField()->isVisible());
        trendingTab->click();
        QTRY_COMPARE(f.server.requestsTo("GET", kTrending).size(), 3);
        QTRY_VERIFY(!screen.isLoading());
        searchTab->click();
        // Gives a load wrongly started by the Search tab time to show up in the count.
        QTest::qWait(50);
        QCOMPARE(f.server.requestsTo("GET", kTrending).size(), 3);
        QVERIFY(screen.searchField()->isVisible());
        QCOMPARE(f.ids(), kTrendingIds);

        f.answer(kTrending, listOf({}));
        trendingTab->click();
        QTRY_COMPARE(f.server.requestsTo("GET", kTrending).size(), 4);
        QTRY_VERIFY(f.ids().isEmpty());
        auto *empty = screen.findChild<QLabel *>(QStringLiteral("audioEmptyText"));
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("No trending sounds yet"));
        searchTab->click();
        // The same label changes its text with the tab alone; the list is still empty from the
        // trending answer.
        QCOMPARE(empty->text(), QStringLiteral("Search for sounds to add to your video"));
    }

    // A failed trending load leaves the list and tells only the log.
    void trendingFailureIsOnlyLogged_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        // An answer whose `success` is not the boolean true is dropped without a word; one that
        // cannot be read, or an error status, is logged.
        QTest::addColumn<bool>("logged");
        QTest::newRow("success false") << doc({{"success", false}, {"data", QJsonArray{}}}) << 200 << false;
        QTest::newRow("success as text") << doc({{"success", "true"}, {"data", QJsonArray{sound(9)}}}) << 200 << false;
        // An object is what a search would want here; trending needs a list and reports this as a
        // failure.
        QTest::newRow("data an object") << doc({{"success", true}, {"data", QJsonObject{}}}) << 200 << true;
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 200 << true;
        QTest::newRow("server error") << doc({{"message", "Server Error"}}) << 503 << true;
    }
    void trendingFailureIsOnlyLogged()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(bool, logged);
        AudioSearchFixture f;
        AudioSearchScreen &screen = f.open();
        // Set after open(), so the page already holds the usual trending ids that the failed
        // reload must leave in place.
        f.answer(kTrending, body, status);
        // Starts listening after the first load, so that only the reload can add lines.
        LogCapture log;
        screen.selectTab(AudioSearchScreen::Tab::trending);
        QTRY_COMPARE(f.server.requestsTo("GET", kTrending).size(), 2);
        QTRY_VERIFY(!screen.isLoading());
        QCOMPARE(f.ids(), kTrendingIds);
        QCOMPARE(toastText(), QString());
        QCOMPARE(log.anyStartsWith(QStringLiteral("Failed to load trending audio: ")), logged);
    }

    // One preview at a time: play marks it, play again stops it, another stops the first.
    void playStopAndSwitch()
    {
        AudioSearchFixture f;
        f.open();
        const QString origin = f.server.origin();
        f.clickPreview(101);
        QCOMPARE(f.screen->previewedId(), 101);
        QCOMPARE(f.previewingTiles(), QList<qint64>{101});
        // The player is told to stop before it plays, even when nothing was playing yet, so each
        // start appears as a pair of calls.
        QCOMPARE(f.player().calls, (QStringList{"stop", "play " + origin + "/storage/audio/previews/101.wav"}));
        QCOMPARE(f.tile(101)->findChild<QToolButton *>(QStringLiteral("audioPreviewButton"))->toolTip(), QStringLiteral("Stop preview"));

        f.clickPreview(101);
        QCOMPARE(f.screen->previewedId(), std::nullopt);
        QCOMPARE(f.previewingTiles(), QList<qint64>{});
        QCOMPARE(f.player().calls.last(), QStringLiteral("stop"));
        QVERIFY(f.player().playing.isEmpty());

        f.clickPreview(101);
        // Forget the earlier calls, so the comparison below sees just the switch from 101 to 102.
        f.player().calls.clear();
        f.clickPreview(102);
        QCOMPARE(f.screen->previewedId(), 102);
        QCOMPARE(f.previewingTiles(), QList<qint64>{102});
        QCOMPARE(f.player().calls, (QStringList{"stop", "play " + origin + "/storage/audio/previews/102.wav"}));
        // Four clicks and two sounds went through one player; the page reuses it and does not make
        // one per preview.
        QCOMPARE(f.players.made.size(), 1);
    }

    // A preview that cannot start stops what played, marks nothing and says why.
    void previewFailures_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        // The error the fake player is told to fail with; empty lets it play, so those rows fail
        // on the entry alone.
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("toast");
        // Each variant changes one key of this playable entry, so a toast can only come from that
        // change.
        const QJsonObject playable = sound(2);
        QJsonObject noUrl = playable;
        noUrl.remove("preview_url");
        QJsonObject nullUrl = playable;
        nullUrl.insert("preview_url", QJsonValue::Null);
        // A numeric text is not taken as an id: the preview is refused, although the card itself
        // is still shown.
        QJsonObject textId = playable;
        textId.insert("id", "2");
        QJsonObject noId = playable;
        noId.remove("id");
        QTest::newRow("no preview_url") << noUrl << "" << "Failed to play preview: No preview URL available";
        QTest::newRow("null preview_url") << nullUrl << "" << "Failed to play preview: No preview URL available";
        QJsonObject localFile = playable;
        localFile.insert("preview_url", "file:///etc/hostname");
        QTest::newRow("a local file") << localFile << "" << "Failed to play preview: The preview URL is not a web address";
        QTest::newRow("id as text") << textId << "" << "Failed to play preview: The sound has no usable id";
        QTest::newRow("no id") << noId << "" << "Failed to play preview: The sound has no usable id";
        QTest::newRow("player refuses") << playable << "Could not open resource" << "Failed to play preview: Could not open resource";
    }
    // Sound 1 plays first so that there is something to stop. The second click must then leave no
    // mark and a silent player, whatever the reason for the failure.
    void previewFailures()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, refusal);
        QFETCH(QString, toast);
        AudioSearchFixture f;
        f.answer(kTrending, listOf({sound(1), entry}));
        AudioSearchScreen &screen = f.open();
        f.clickPreview(1);
        QCOMPARE(screen.previewedId(), 1);
        // Set only after sound 1 has started, or the player would refuse that one too.
        f.player().failWith = refusal;
        // Picked by position, because some of these entries have no id by which to find their
        // tile.
        AudioSearchFixture::clickPreviewOf(screen.tiles().at(1));
        QTRY_COMPARE(toastText(), toast);
        QCOMPARE(screen.previewedId(), std::nullopt);
        QCOMPARE(f.previewingTiles(), QList<qint64>{});
        QVERIFY(f.player().playing.isEmpty());
    }

    // Ten seconds on the clock stop a preview; the timer of a replaced preview does nothing.
    void previewStopsAfterTenSeconds()
    {
        AudioSearchFixture f;
        f.open();
        FakeClock &clock = f.sandbox.clock();
        f.clickPreview(101);
        // One millisecond short of the limit the preview still runs; the next step lands exactly
        // on 10,000 and stops it.
        clock.advance(9'999);
        QCOMPARE(f.screen->previewedId(), 101);
        QVERIFY(!f.player().playing.isEmpty());
        clock.advance(1);
        QCOMPARE(f.screen->previewedId(), std::nullopt);
        QVERIFY(f.player().playing.isEmpty());
        QCOMPARE(f.player().calls.last(), QStringLiteral("stop"));

        f.clickPreview(101);
        // 101 starts at 0 and 102 replaces it at 6,000. At 11,000 the first timer's moment,
        // 10,000, has passed, yet 102 has run only 5,000 and must go on. At 16,000 it reaches its
        // own ten seconds and stops.
        clock.advance(6'000);
        f.clickPreview(102);
        clock.advance(5'000);
        QCOMPARE(f.screen->previewedId(), 102);
        QVERIFY(!f.player().playing.isEmpty());
        clock.advance(5'000);
        QCOMPARE(f.screen->previewedId(), std::nullopt);
        // Running out of time is a normal end, so no toast appears.
        QCOMPARE(toastText(), QString());
    }

    // The end of the sound clears the mark quietly; a break after the start says why.
    void previewEnds_data()
    {
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("toast");
        QTest::newRow("played to its end") << "" << "";
        QTest::newRow("broke off") << "Internal data stream error." << "Failed to play preview: Internal data stream error.";
    }
    void previewEnds()
    {
        QFETCH(QString, error);
        QFETCH(QString, toast);
        AudioSearchFixture f;
        f.open();
        f.clickPreview(102);
        if (error.isEmpty())
            f.player().end();
        else
            f.player().breakOff(error);
        QCOMPARE(f.screen->previewedId(), std::nullopt);
        QCOMPARE(f.previewingTiles(), QList<qint64>{});
        QCOMPARE(toastText(), toast);
        // Its timer is gone with it.
        f.sandbox.clock().advance(10'000);
        // The single stop is the one made before the start. If the timer were still running, ten
        // seconds on the clock would add a second.
        QCOMPARE(f.player().calls.count(QStringLiteral("stop")), 1);
    }

    // A pick, also while another sound previews, stops the preview and hands over the entry with
    // every key the service sent; the back button hands over nothing.
    void pickReturnsTheEntryWhole_data()
    {
        QTest::addColumn<bool>("pick");
        QTest::newRow("pick while previewing") << true;
        QTest::newRow("back") << false;
    }
    // Opens the page through pick() and not through f.open(), so that the result handed back to
    // the caller and the removal of the page can both be checked.
    void pickReturnsTheEntryWhole()
    {
        QFETCH(bool, pick);
        AudioSearchFixture f;
        QJsonObject rich = sound(7);
        rich.insert("attribution_text", "Sound 7 by someone");
        // The null, the mixed list and the nested object are values that would get lost if the
        // entry were rebuilt from the fields a card uses.
        rich.insert("license_type", QJsonValue::Null);
        rich.insert("tags", QJsonArray{"calm", 3});
        rich.insert("meta", QJsonObject{{"bpm", 92.5}, {"loop", true}});
        f.answer(kTrending, listOf({sound(6), rich}));
        f.window.show();
        auto outcome = std::make_shared<PickOutcome>();
        runPick(&f.window, f.deps(), outcome);
        QTRY_VERIFY(f.window.findChild<AudioSearchScreen *>());
        // The fixture did not open this page itself, so its helpers ids() and clickPreview() need
        // to be pointed at it.
        f.screen = f.window.findChild<AudioSearchScreen *>();
        QTRY_COMPARE(f.ids(), (QList<qint64>{6, 7}));
        f.clickPreview(6);
        QCOMPARE(f.screen->previewedId(), 6);
        // A QPointer turns null when its object is destroyed, which lets the end of the test check
        // that the page and its player are gone without touching freed memory.
        const QPointer<AudioSearchScreen> screen = f.screen;
        f.screen = nullptr; // the page owns it
        const QPointer<FakeAudioPreviewPlayer> player = f.players.made.last();
        if (pick) {
            screen->tiles().at(1)->findChild<QToolButton *>(QStringLiteral("audioPickButton"))->click();
            // Checked straight after the click, without waiting: the sound has to stop at the
            // pick, not when the page is finally destroyed.
            QVERIFY(player->playing.isEmpty());
            QCOMPARE(player->calls.last(), QStringLiteral("stop"));
        } else {
            screen->findChild<QToolButton *>(QStringLiteral("backButton"))->click();
        }
        // The page slides out on a real animation, whose frames a loaded machine can starve.
        QTRY_VERIFY_WITH_TIMEOUT(outcome->done, 15000);
        // The outcome can arrive before the page is deleted, so its end gets a wait of its own.
        QTRY_VERIFY(!screen);
        QVERIFY(!f.window.findChild<ConstrainedSlideRightRoute *>());
        if (!pick) {
            // `done` is true here, so the empty entry means the user went back, not that the pick
            // is still open.
            QCOMPARE(outcome->entry, std::nullopt);
            return;
        }
        QVERIFY(outcome->entry);
        QCOMPARE(*outcome->entry, rich.toVariantMap());
        // The page took its player with it.
        QVERIFY(!player);
    }

    // The list while a preview plays, in both themes.
    void screenshots_data() { addThemeRows(); }
    void screenshots()
    {
        // Chosen before the fixture exists, so the window is built with the theme of this row
        // already in force.
        const ThemeRow theme = useThemeRow();
        AudioSearchFixture f;
        f.open();
        f.clickPreview(102);
        QTest::qWait(50);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("audio_search_previewing")));
    }
};

// The .moc include below has to stay: a Q_OBJECT class defined in a source file needs its
// generated code compiled into that same file.
CORVESSA_TEST(AudioSearchTest)
#include "tst_audio_search.moc"
