/*
 * Drives the search page from typing to the opened chat, against a local server and a virtual
 * clock. Text in the field waits for a pause on the virtual clock, a request goes to the server,
 * and the answer decides which body the page shows; a tap on a row then ends in one of the
 * fixture's callbacks, which record it. Two kinds of time are at work: the typing pause moves only
 * when a test advances the clock, while answers travel in real time and are awaited with QTRY
 * macros. Route overrides and the lists of chats must be in place before the step that reads them.
 */
#include "core/session/session_keys.h"
#include "features/search/search_repository.h"
#include "features/search/ui/picker_row_list.h"
#include "features/search/ui/search_screen.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "utils/search_history_manager.h"
#include "widgets/snackbar_helper.h"

#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// The value is a parameter, so the coroutine keeps its own copy and the lambda that calls it does
// not have to outlive the task.
QCoro::Task<bool> answerNow(bool value)
{
    co_return value;
}

// The search page over the stand-in, signed in as Ada, with the ways out recorded.
struct SearchScreenFixture : StandApiFixture {
    SearchScreenFixture()
    {
        QVERIFY(start());
        await(sandbox.secrets().write(SessionKeys::authToken, server.world().issueToken(1)));
        // Built here and not as plain members, because they need the api and the preferences that
        // exist once start() has run.
        repository.emplace(*api);
        history.emplace(sandbox.prefs());
        window.resize(720, 640);
    }
    // Deletes the page while the lists, the history and the repository its callbacks refer to
    // still exist. Left to the window, it would go after the lists declared below the window.
    // Deleting a child also removes it from its parent, so the window does not delete it again,
    // and if open() was not called the pointer is null and nothing happens.
    ~SearchScreenFixture()
    {
        SnackbarHelper::removeCurrent();
        delete screen;
    }

    SearchScreen &open(bool dark = false, std::optional<QString> initial = std::nullopt)
    {
        // The callbacks hold a pointer to the fixture and read its lists when they are called, so
        // a test may still change those lists after open().
        SearchScreen::Deps deps{.clock = sandbox.clock(),
                                .repository = *repository,
                                .history = *history,
                                // Copies: a coroutine's return would move from the member.
                                .hiddenConversationIds = [this]() -> QCoro::Task<QList<qint64>> { co_return QList<qint64>(hidden); },
                                .isHidden = [this](qint64 id) { return answerNow(hidden.contains(id)); },
                                .openVault = [this](QWidget *) -> QCoro::Task<> {
                                    // Counts the request and opens nothing, so a test can see that
                                    // the vault was asked for in place of the chat.
                                    ++vaults;
                                    co_return;
                                },
                                .conversations = [this]() -> QCoro::Task<QList<ConversationSummary>> { co_return QList<ConversationSummary>(conversations); },
                                .startConversation = [this](qint64 userId) -> QCoro::Task<qint64> {
                                    started.append(userId);
                                    // Derives the new chat's id from the person, so a started chat
                                    // can be told from a listed one: person 6 gives 506, while the
                                    // tests list 40 and 50.
                                    co_return 500 + userId;
                                },
                                .openConversation = [this](qint64 id) { opened.append(QStringLiteral("conversation %1").arg(id)); },
                                .openGroup = [this](qint64 id) { opened.append(QStringLiteral("group %1").arg(id)); }};
        screen = new SearchScreen(deps, std::move(initial), dark, &window);
        screen->resize(window.size());
        window.show();
        // Waits up to five seconds of real time for the first loading to end. A timeout gives a
        // warning, and the page is returned all the same.
        if (!QTest::qWaitFor([this] { return screen->body() != SearchScreen::Body::loading; }, 5000))
            qWarning("the search page stayed loading");
        return *screen;
    }

    // The query strings in the order the server logged them, still encoded, so that spaces can be
    // checked.
    [[nodiscard]] QStringList sentQueries() const
    {
        QStringList sent;
        for (const StandRequest &r : server.requestsTo("GET", "/api/v1/search"))
            sent.append(r.query.toString(QUrl::FullyEncoded));
        return sent;
    }

    // Types `text` after what the field holds, then lets `ms` of virtual time pass.
    void type(const QString &text, qint64 ms)
    {
        // The letters go in as key presses with no virtual time between them; the clock moves
        // once, after the last one.
        QTest::keyClicks(screen->field(), text);
        sandbox.clock().advance(ms);
    }

    // Answers every search with the hits of `json`.
    void answerWith(const char *json)
    {
        // Parsed once and captured by value, so the route keeps its own copy and `json` need not
        // outlive this call.
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray(json)).object();
        server.overrideRoute("GET", "/api/v1/search", [answer](const StandRequest &) { return StandResponse::json(answer); });
    }

    std::optional<SearchRepository> repository;
    std::optional<SearchHistoryManager> history;
    QWidget window;
    // Becomes null by itself if the page is deleted elsewhere, so the destructor cannot delete it
    // twice.
    QPointer<SearchScreen> screen;
    QList<qint64> hidden;
    QList<ConversationSummary> conversations;
    QList<qint64> started;
    // Chats and groups share one list, so a test sees the order and also notices when both kinds
    // were opened.
    QStringList opened;
    int vaults = 0;
};

} // namespace

class SearchScreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // a, ab and abc within the pause send one search; Enter sends at once and the pending check
    // a second time.
    void typingPause()
    {
        SearchScreenFixture f;
        SearchScreen &s = f.open();
        // The pause starts again with each letter. By the check below 200 + 200 + 499 = 899 ms
        // have passed since "a", but 499 since "c", one short of the 500 that send the search.
        f.type(QStringLiteral("a"), 200);
        f.type(QStringLiteral("b"), 200);
        f.type(QStringLiteral("c"), 499);
        QCOMPARE(f.sentQueries(), QStringList());
        f.sandbox.clock().advance(1);
        QTRY_COMPARE(f.sentQueries(), QStringList{"q=abc&limit=50"});
        QTRY_VERIFY(s.body() != SearchScreen::Body::loading);

        // Starts the second half from an empty field and an empty request log, so the counts below
        // belong to "xyz" alone.
        s.field()->clear();
        f.server.clearRequests();
        QTest::keyClicks(s.field(), QStringLiteral("xyz"));
        // The virtual clock stands still here, so the request that follows comes from Enter and
        // not from the pause.
        QTest::keyClick(s.field(), Qt::Key_Return);
        QTRY_COMPARE(f.sentQueries(), QStringList{"q=xyz&limit=50"});
        // Enter does not cancel the check that the typing started. When its 500 ms are over, the
        // same query goes out again, which makes two entries.
        f.sandbox.clock().advance(500);
        QTRY_COMPARE(f.sentQueries(), (QStringList{"q=xyz&limit=50", "q=xyz&limit=50"}));
    }

    // Spaces are sent and kept as typed; the history keeps the newest 10.
    void historyKeepsTen()
    {
        SearchScreenFixture f;
        SearchScreen &s = f.open();
        // Eleven searches, one more than the history keeps, so the first, " q0 ", has to give way.
        for (int i = 0; i < 11; ++i) {
            s.field()->setText(QStringLiteral(" q%1 ").arg(i));
            s.searchNow(s.field()->text());
            // Lets each search finish before the next one begins, so that none is overtaken and
            // the order of the history is certain.
            QTRY_VERIFY(s.body() != SearchScreen::Body::loading);
        }
        QCOMPARE(f.sentQueries().last(), QStringLiteral("q=%20q10%20&limit=50"));
        // Reads the stored list directly from the preferences, to check what was saved and not
        // just what the page shows.
        const QStringList stored = f.sandbox.prefs().getStringList(QStringLiteral("search_history")).value_or(QStringList());
        QCOMPARE(stored.size(), 10);
        QCOMPARE(stored.first(), QStringLiteral(" q10 "));
        QCOMPARE(s.recentSearches(), stored);
        // An empty field brings back the history without another search.
        s.field()->clear();
        QCOMPARE(s.body(), SearchScreen::Body::history);
    }

    // The dialog keeps a quick filter's key it does not offer; Apply with nothing ticked sends none.
    void filters()
    {
        SearchScreenFixture f;
        SearchScreen &s = f.open();
        QSignalSpy opened(&s, &SearchScreen::filterDialogOpened);
        // Selects "media" outside the dialog. The dialog has no box for it, so it must survive the
        // round trip through accept().
        s.chip(QStringLiteral("media"))->click();
        s.field()->setText(QStringLiteral("abc"));
        s.openFilterDialog();
        // The dialog is announced by a signal that may come later, so the test waits for it and
        // takes the widget from the signal's argument.
        QTRY_COMPARE(opened.size(), 1);
        auto *dialog = qobject_cast<QDialog *>(opened.takeFirst().first().value<QWidget *>());
        dialog->findChild<QCheckBox *>(QStringLiteral("filter:groups"))->setChecked(true);
        // Empties the log just before Apply, so that what is compared below was sent by the
        // dialog's acceptance.
        f.server.clearRequests();
        dialog->accept();
        QTRY_COMPARE(f.sentQueries(), QStringList{"q=abc&filters=media&filters=groups&limit=50"});
        QTRY_VERIFY(s.body() != SearchScreen::Body::loading);

        // A second click takes "media" away again, which leaves "groups" as the one selected
        // filter.
        s.chip(QStringLiteral("media"))->click();
        s.openFilterDialog();
        // takeFirst() emptied the spy above, so a count of 1 here means the second dialog.
        QTRY_COMPARE(opened.size(), 1);
        dialog = qobject_cast<QDialog *>(opened.takeFirst().first().value<QWidget *>());
        // The new dialog starts from the current selection, so the box ticked in the first one is
        // ticked again.
        QVERIFY(dialog->findChild<QCheckBox *>(QStringLiteral("filter:groups"))->isChecked());
        dialog->findChild<QCheckBox *>(QStringLiteral("filter:groups"))->setChecked(false);
        f.server.clearRequests();
        dialog->accept();
        QTRY_COMPARE(f.sentQueries(), QStringList{"q=abc&limit=50"});
        QCOMPARE(s.selectedFilters(), QStringList());
    }

    // What a tap opens: the group of a message hit, a person's chat from the list (no start), a
    // locked chat's vault instead of the chat.
    void taps_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QList<qint64>>("started");
        QTest::addColumn<int>("vaults");
        // The hit names both a group and a conversation, and the group wins. The page opens the
        // group without the message's position.
        QTest::newRow("message with a group") << QByteArray(R"({"results":[{"type":"message","id":9,"group_id":3,"conversation_id":7,"name":"M"}]})")
                                              << "M" << "group 3" << QList<qint64>() << 0;
        // Person 4 is the other user of listed chat 40, so that chat opens and none is started.
        QTest::newRow("person with a chat") << QByteArray(R"({"results":[{"type":"user","id":4,"name":"Ben"}]})") << "Ben" << "conversation 40"
                                            << QList<qint64>() << 0;
        // Nobody in the list is person 6, so a chat is started, and its id is 500 + 6 = 506.
        QTest::newRow("person without one") << QByteArray(R"({"results":[{"type":"user","id":6,"name":"Eve"}]})") << "Eve" << "conversation 506"
                                            << QList<qint64>{6} << 0;
        // Person 5 has chat 50, which is among the hidden ids: the vault is asked for once and no
        // chat opens.
        QTest::newRow("person in a locked chat") << QByteArray(R"({"results":[{"type":"user","id":5,"name":"Kofi"}]})") << "Kofi" << ""
                                                 << QList<qint64>() << 1;
    }
    void taps()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, title);
        QFETCH(QString, opened);
        QFETCH(QList<qint64>, started);
        QFETCH(int, vaults);
        SearchScreenFixture f;
        ConversationSummary withBen, withKofi;
        withBen.id = 40;
        withBen.otherUser.id = 4;
        withKofi.id = 50;
        withKofi.otherUser.id = 5;
        f.conversations = {withBen, withKofi};
        // 50 is the chat with person 5; 77 belongs to no listed chat, so the hidden list does not
        // simply mirror the conversations.
        f.hidden = {77, 50};
        const QJsonObject json = QJsonDocument::fromJson(answer).object();
        f.server.overrideRoute("GET", "/api/v1/search", [json](const StandRequest &) { return StandResponse::json(json); });
        SearchScreen &s = f.open();
        QSignalSpy closed(&s, &SearchScreen::closeRequested);
        s.field()->setText(QStringLiteral("q"));
        s.searchNow(QStringLiteral("q"));
        QTRY_COMPARE(s.body(), SearchScreen::Body::results);
        s.tapResult(s.rowOf(title));
        // A tap ends either in an opened chat or in the vault. Waiting for the sum covers both,
        // and the lines below tell which it was.
        QTRY_COMPARE(f.vaults + f.opened.size(), 1);
        QCOMPARE(f.opened.join(u','), opened);
        QCOMPARE(f.started, started);
        QCOMPARE(f.vaults, vaults);
        // The page asks to be closed when it opens a chat, but stays when the tap led to the
        // vault.
        QCOMPARE(closed.size(), opened.isEmpty() ? 0 : 1);
    }

    // A slow answer for "ab" arriving after the one for "abc" is dropped.
    void overtakenAnswerIsDropped()
    {
        SearchScreenFixture f;
        // Builds the hit from the query, so a row shows which request it answers: "ab" gives id 2
        // named "AB", "abc" gives id 3 named "ABC".
        f.server.overrideRoute("GET", "/api/v1/search", [](const StandRequest &r) {
            const QString q = r.query.queryItemValue(QStringLiteral("q"));
            return StandResponse::json(QJsonObject{{"results", QJsonArray{QJsonObject{{"type", "user"}, {"id", q.size()}, {"name", q.toUpper()}}}}});
        });
        SearchScreen &s = f.open();
        f.server.delay("GET", "/api/v1/search", 400);
        f.type(QStringLiteral("ab"), 500);
        // The first request has to reach the server before the delay is lifted below, or it would
        // not be the slow one.
        QTRY_COMPARE(f.sentQueries().size(), 1);
        f.server.delay("GET", "/api/v1/search", 0);
        f.type(QStringLiteral("c"), 500);
        QTRY_COMPARE(s.rowOf(QStringLiteral("ABC")), 1);
        // Longer than the 400 ms delay, so the late answer has had time to arrive when the rows
        // are checked.
        QTest::qWait(600); // the slow answer arrives from the real server meanwhile
        QCOMPARE(f.sentQueries().size(), 2);
        // rowOf gives -1 for a title that is not shown.
        QCOMPARE(s.rowOf(QStringLiteral("AB")), -1);
        QCOMPARE(s.rowOf(QStringLiteral("ABC")), 1);
        QCOMPARE(s.body(), SearchScreen::Body::results);
    }

    void looks_data() { addThemeRows(); }
    void looks()
    {
        const ThemeRow theme = themeRow();
        SearchScreenFixture f;
        // Stored before the page is opened; the newest entry is the one added last, "ama".
        await(f.history->addSearchQuery(QStringLiteral("station")));
        await(f.history->addSearchQuery(QStringLiteral("Trip planners")));
        await(f.history->addSearchQuery(QStringLiteral("ama")));
        SearchScreen &s = f.open(theme.dark);
        s.field()->setFocus();
        // Setting and then clearing the text makes the field change, which brings up the history.
        s.field()->setText(QStringLiteral("x"));
        s.field()->clear();
        QCOMPARE(s.body(), SearchScreen::Body::history);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("search_screen_history")));
        f.answerWith(R"({"results":{"conversations":[{"id":"conversation_11","name":"Ama Owusu","last_message":"See you at the station"}],
            "users":[{"id":4,"name":"Amaka Obi","phone":"0241112233"}],"groups":[{"id":31,"name":"Amazing hikers"}],
            "messages":[{"id":8,"conversation_id":11,"name":"Ama Owusu","body":"I am at the station now"}]}})");
        s.field()->setText(QStringLiteral("ama"));
        s.searchNow(QStringLiteral("ama"));
        QTRY_COMPARE(s.body(), SearchScreen::Body::results);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("search_screen_results")));
        f.answerWith(R"({"results":[]})");
        // A filter is selected first, because the button to clear the filters is expected beside
        // the empty result.
        s.chip(QStringLiteral("groups"))->click();
        s.field()->setText(QStringLiteral("zzz"));
        s.searchNow(QStringLiteral("zzz"));
        QTRY_COMPARE(s.body(), SearchScreen::Body::noResults);
        QVERIFY(s.clearFiltersButton()->isVisible());
        saveScreenshot(&f.window, theme.picture(QStringLiteral("search_screen_none")));
    }
};

CORVESSA_TEST(SearchScreenTest)
#include "tst_search_screen.moc"
