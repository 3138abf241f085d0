#include "core/async/fake_clock.h"
#include "features/chats/ui/search/search_in_chat_screen.h"
#include "group_admin_fixture.h"
#include "test_registry.h"

#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>

namespace {

// The search page of one chat of the stand-in, searching through the program's client; the
// debounce runs on the sandbox's clock.
struct SearchFixture : GroupAdminFixture {
    // Seeds three messages a minute apart, so their order is fixed. The texts are picked for the
    // queries below: "meet" finds the first two whatever the case, "blue" only the third, and "e"
    // all three.
    explicit SearchFixture(bool dark = false) : GroupAdminFixture(dark)
    {
        group = &server.world().chats().createGroup(kMe, QStringLiteral("Kente Circle"), "group", {}, {kMe, 2, 3});
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-3600);
        server.world().chats().addMessage(*group, 2, QStringLiteral("Meeting at the loom at 5"), at);
        server.world().chats().addMessage(*group, kMe, QStringLiteral("I will bring the meeting notes"), at.addSecs(60));
        server.world().chats().addMessage(*group, 3, QStringLiteral("Blue thread is sold out"), at.addSecs(120));
    }

    SearchInChatScreen *open(ChatRef chat, const QString &name = QStringLiteral("Kente Circle"))
    {
        window.resize(600, 700);
        // The search callback keeps a reference to this service, so the container has to outlive
        // the page's searches.
        ApiService &api = container.read(apiServiceProvider);
        SearchInChatDeps deps{.clock = sandbox.clock(),
                              .search = [&api](ChatRef where, QString query) -> QCoro::Task<QJsonValue> {
                                  // The arguments are taken by value so that they live in the
                                  // coroutine's frame while it is suspended at co_await.
                                  ApiResponse response;
                                  if (where.isGroup())
                                      response = co_await api.searchInGroup(where.id, std::move(query));
                                  else
                                      response = co_await api.searchInConversation(where.id, std::move(query));
                                  co_return response.data;
                              },
                              .currentUserId = kMe};
        return show(new SearchInChatScreen(std::move(deps), chat, name));
    }

    // Counts only requests on this group's path; a search in a conversation has another path and
    // has to be looked up separately.
    [[nodiscard]] QList<StandRequest> searches() const { return sent("GET", QStringLiteral("/api/v1/groups/%1/search").arg(group->id)); }

    // Types `text` as the user would, one change per character.
    static void type(SearchInChatScreen *screen, const QString &text)
    {
        // setText signals a text change each time, so "meet" reaches the page as "m", "me", "mee"
        // and "meet", all at the same virtual instant.
        for (const QChar c : text)
            screen->field()->setText(screen->field()->text() + c);
    }

    // The page has to be in its searching view by the time advance() returns, otherwise the wait
    // ends at once. A timeout returns from this helper only, and the calling test goes on to its
    // own checks.
    void settle(SearchInChatScreen *screen)
    {
        sandbox.clock().advance(SearchInChatScreen::kDebounceMs);
        QTRY_VERIFY(screen->view() != SearchInChatScreen::View::searching);
    }

    // A hit without a sender gets no prefix, which is how the conversation test sees that names
    // are left out.
    [[nodiscard]] static QStringList hitLines(SearchInChatScreen *screen)
    {
        QStringList lines;
        for (int i = 0; i < screen->hits()->rowCount(); ++i) {
            const QModelIndex hit = screen->hits()->index(i);
            const QString sender = hit.data(SearchHitRows::SenderRole).toString();
            lines.append((sender.isEmpty() ? QString() : sender + QStringLiteral(": ")) + hit.data().toString());
        }
        return lines;
    }

    // Points into the server's world and is not owned here; the constructor sets it, so tests use
    // it without a null check.
    StandChatWorld::Chat *group = nullptr;
};

} // namespace

// Searching one chat's messages: the pause before asking, what is asked, and what is shown.
class TestSearchInChat : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void typingAsksOnceItPauses()
    {
        SearchFixture f;
        SearchInChatScreen *screen = f.open(ChatRef::group(f.group->id));
        QCOMPARE(screen->stateText(), QStringLiteral("Search for messages"));
        SearchFixture::type(screen, QStringLiteral("meet"));
        // One millisecond short of the pause, so a request seen now would have been sent too
        // early.
        f.sandbox.clock().advance(SearchInChatScreen::kDebounceMs - 1);
        // Real time for a request sent by mistake to reach the server; without it the emptiness
        // check could pass too soon.
        QTest::qWait(20);
        QVERIFY(f.searches().isEmpty());
        f.settle(screen);
        QCOMPARE(f.searches().size(), 1);
        QCOMPARE(f.searches().first().query.queryItemValue("q"), QStringLiteral("meet"));
        // Group hits say who wrote them.
        const QString ben = f.server.world().userById(2)->name;
        QCOMPARE(SearchFixture::hitLines(screen), (QStringList{ben + ": Meeting at the loom at 5", "You: I will bring the meeting notes"}));

        // An earlier query comes back from what the page holds; a new one is asked.
        screen->field()->setText(QStringLiteral("meeting"));
        f.settle(screen);
        screen->field()->setText(QStringLiteral("meet"));
        // The clock has not moved since the text changed and nothing is waited for, so the hits
        // have to appear at once. The count stays at 2, for "meet" and "meeting".
        QCOMPARE(screen->view(), SearchInChatScreen::View::hits);
        QCOMPARE(f.searches().size(), 2);
        QCOMPARE(screen->hits()->rowCount(), 2);
    }

    void blanksAndEmptyAskNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("blanks") << "   ";
        QTest::newRow("typed then deleted") << "";
    }
    void blanksAndEmptyAskNothing()
    {
        QFETCH(QString, text);
        SearchFixture f;
        SearchInChatScreen *screen = f.open(ChatRef::group(f.group->id));
        // Leaves a debounce pending that the next change has to call off. It also makes the "" row
        // a real change, since setting "" on an empty field signals nothing.
        screen->field()->setText(QStringLiteral("lo"));
        screen->field()->setText(text);
        f.sandbox.clock().advance(5 * SearchInChatScreen::kDebounceMs);
        // Return must not force a search either when there is nothing to look for.
        QTest::keyClick(screen->field(), Qt::Key_Return);
        QTest::qWait(20);
        QVERIFY(f.searches().isEmpty());
        QCOMPARE(screen->stateText(), QStringLiteral("Search for messages"));
    }

    void aLateAnswerForAnOldQueryIsNotShown()
    {
        SearchFixture f;
        // Keeps the answer for "b" under way while the query changes to "blue".
        f.server.delay("GET", "/api/v1/groups/{id}/search", 400);
        SearchInChatScreen *screen = f.open(ChatRef::group(f.group->id));
        // Counts how often the hit list is replaced. An answer for "b" would bring a second reset,
        // and also the message with "bring" in it.
        QSignalSpy shown(screen->hits(), &QAbstractItemModel::modelReset);
        screen->field()->setText(QStringLiteral("b"));
        f.sandbox.clock().advance(SearchInChatScreen::kDebounceMs);
        // The first request must have reached the server before the text changes, or there would
        // be no late answer to ignore.
        QTRY_COMPARE(f.searches().size(), 1);
        screen->field()->setText(QStringLiteral("blue"));
        f.settle(screen);
        QCOMPARE(f.searches().size(), 2);
        QCOMPARE(shown.size(), 1);
        const QString chidi = f.server.world().userById(3)->name;
        QCOMPARE(SearchFixture::hitLines(screen), QStringList{chidi + ": Blue thread is sold out"});
    }

    void answerShapes_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("shown"); // the state text, or "" for the one hit
        const QJsonObject hit{{"id", 9}, {"group_id", 1}, {"sender_id", 2}, {"body", "loom"}, {"created_at", "2026-12-16T10:00:00Z"}};
        QTest::newRow("data array") << QJsonValue(QJsonObject{{"data", QJsonArray{hit}}}) << 200 << "";
        QTest::newRow("bare array") << QJsonValue(QJsonArray{hit}) << 200 << "";
        QTest::newRow("other shape") << QJsonValue(QJsonObject{{"data", "none"}}) << 200 << "No messages found";
        // One bad element turns the whole answer into an error; the valid hit beside it is not
        // shown.
        QTest::newRow("an element that is no message") << QJsonValue(QJsonArray{hit, 7}) << 200 << "Error searching: A search result is not a message";
        // Only the start of the state text is compared, so the wording after the colon is left
        // open.
        QTest::newRow("refused") << QJsonValue(QJsonObject{{"message", "Search is down"}}) << 503 << "Error searching: ";
    }
    void answerShapes()
    {
        QFETCH(QJsonValue, body);
        QFETCH(int, status);
        QFETCH(QString, shown);
        SearchFixture f;
        // Body and status are captured by copy because the handler runs later, when the request
        // arrives.
        f.server.overrideRoute("GET", "/api/v1/groups/{id}/search", [body, status](const StandRequest &) { return StandResponse::json(body, status); });
        SearchInChatScreen *screen = f.open(ChatRef::group(f.group->id));
        screen->field()->setText(QStringLiteral("loom"));
        f.settle(screen);
        if (shown.isEmpty()) {
            QCOMPARE(screen->hits()->rowCount(), 1);
            QCOMPARE(screen->view(), SearchInChatScreen::View::hits);
        } else {
            QVERIFY2(screen->stateText().startsWith(shown), qPrintable(screen->stateText()));
        }
    }

    void aConversationIsSearchedWithoutSenderNames()
    {
        SearchFixture f;
        StandChatWorld::Chat &chat = f.server.world().chats().conversationBetween(GroupAdminFixture::kMe, 2);
        f.server.world().chats().addMessage(chat, 2, QStringLiteral("Loom repaired"));
        // With an empty name the page is expected to show the plain text "Search".
        SearchInChatScreen *screen = f.open(ChatRef::conversation(chat.id), QString());
        screen->field()->setText(QStringLiteral("loom"));
        f.settle(screen);
        QCOMPARE(f.sent("GET", QStringLiteral("/api/v1/conversations/%1/search").arg(chat.id)).size(), 1);
        QCOMPARE(SearchFixture::hitLines(screen), QStringList{"Loom repaired"});
        QVERIFY(textsOf(screen).contains(QStringLiteral("Search")));
    }

    void looksRight_data() { addThemeRows(); }
    void looksRight()
    {
        const ThemeRow theme = themeRow();
        SearchFixture f(theme.dark);
        SearchInChatScreen *screen = f.open(ChatRef::group(f.group->id));
        // A letter found in all three seeded messages, so the picture shows a filled list.
        screen->field()->setText(QStringLiteral("e"));
        f.settle(screen);
        QTest::qWait(30);
        saveScreenshot(screen, theme.picture(QStringLiteral("group_admin_search_in_chat")));
    }
};

// The test class is declared in a .cpp, so its moc output has to be included after it.
CORVESSA_TEST(TestSearchInChat)
#include "tst_search_in_chat.moc"
