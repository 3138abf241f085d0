/*
 * Tests the result list of the sidebar without a server. Each test hands present() a query, an
 * answer and a loading flag, and the widget turns them into one of its states with sections and
 * rows. A tap then leaves as a signal that a conversation or a group was chosen. A person without
 * a known chat first goes through the two callbacks given to setPersonChats: one loads the
 * conversation list, the other starts a chat. Those callbacks read the fixture's lists when they
 * run, so a test fills them before the tap.
 */
#include "features/search/ui/desktop_sidebar_search_results.h"
#include "features/search/ui/picker_row_list.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/snackbar_helper.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {

QJsonObject answerOf(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// The sidebar's results in a window, with the conversation list and the start requests faked.
struct SidebarResultsFixture {
    SidebarResultsFixture()
    {
        window.resize(380, 640);
        results = new DesktopSidebarSearchResults(false, nullptr, &window);
        results->resize(window.size());
        // The first callback loads the conversation list, the second starts a chat with a person.
        // Both read the fixture when called, so a test can set its fields after construction.
        results->setPersonChats({[this]() -> QCoro::Task<QList<ConversationSummary>> {
                                     ++listLoads;
                                     // Thrown inside a coroutine, so the exception is kept in the
                                     // task and reaches whoever awaits it.
                                     if (failLists)
                                         throw CorvessaException(QStringLiteral("Failed to load conversations: offline"));
                                     co_return QList<ConversationSummary>(conversations); // a copy: not moved from the member
                                 },
                                 [this](qint64 userId) -> QCoro::Task<qint64> {
                                     started.append(userId);
                                     // Makes started chats recognisable: person 6 gets chat 906,
                                     // which no listed chat has.
                                     co_return 900 + userId;
                                 }});
        window.show();
    }
    // Takes down a toast left by the test, so that the next one does not read it as its own.
    ~SidebarResultsFixture() { SnackbarHelper::removeCurrent(); }

    QWidget window;
    DesktopSidebarSearchResults *results;
    QList<ConversationSummary> conversations;
    bool failLists = false;
    int listLoads = 0;
    QList<qint64> started;
};

} // namespace

class SidebarSearchResultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Contacts and users share one section; unlisted kinds never show; loading hides everything.
    void sectionsAndStates()
    {
        SidebarResultsFixture f;
        DesktopSidebarSearchResults &r = *f.results;
        // Before the first present() the widget shows the hint, not an empty result.
        QCOMPARE(r.shown(), DesktopSidebarSearchResults::Shown::prompt);
        QCOMPARE(r.text(), QStringLiteral("Type to search chats, contacts, and messages"));

        // The users stand before the contacts in this answer, yet the contact "A" is expected
        // first: the order within the shared section does not follow the answer.
        const QJsonObject answer = answerOf(R"({"results":{"users":[{"id":2,"name":"B"},{"id":3,"name":"C"}],
            "contacts":[{"id":1,"display_name":"A"}],"other":[{"name":"Robot"}],"messages":[{"message_id":5,"conversation_id":7,"body":"hi","name":"Dee"}]}})");
        r.present(QStringLiteral("a"), answer, false);
        QCOMPARE(r.shown(), DesktopSidebarSearchResults::Shown::hits);
        QCOMPARE(r.sectionTitles(), (QStringList{"Contacts", "Messages"}));
        // The titles of the hits without the section headings. "Robot" from the "other" bucket is
        // missing, as that kind has no section.
        QCOMPARE(r.rowTitles(), (QStringList{"A", "B", "C", "Dee"}));

        // The same answer with the loading flag set: the flag outweighs the hits that are there.
        r.present(QStringLiteral("a"), answer, true);
        QCOMPARE(r.shown(), DesktopSidebarSearchResults::Shown::progress);

        // Only unlisted kinds: an empty list, neither the hint nor the no-results words.
        r.present(QStringLiteral("a"), answerOf(R"({"results":[{"type":"robot","name":"R"}]})"), false);
        // The state depends on whether the answer held any bucket, not on whether rows were made,
        // so this counts as hits with no rows.
        QCOMPARE(r.shown(), DesktopSidebarSearchResults::Shown::hits);
        QVERIFY(r.rowTitles().isEmpty());

        // An answer without any bucket is what brings the no-results text, which quotes the query.
        r.present(QStringLiteral("zz"), answerOf(R"({"results":[]})"), false);
        QCOMPARE(r.shown(), DesktopSidebarSearchResults::Shown::none);
        QCOMPARE(r.text(), QStringLiteral("No results for \"zz\""));

        // A pasted page of text is named elided, on one line.
        r.present(QString(2000, u'x'), answerOf(R"({"results":[]})"), false);
        QVERIFY(r.text().size() < 200);
        // U+2026 is the ellipsis, the sign that the 2000 letters were cut.
        QVERIFY(r.text().contains(QChar(0x2026)));
    }

    // Where each tap goes: the message of a chat or a group at the message; a person to the chat
    // the list holds, else to a started one; a failure on the way in a toast.
    void taps_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QList<qint64>>("started");
        QTest::newRow("message in a chat") << QByteArray(R"({"results":{"messages":[{"id":55,"message_id":55,"conversation_id":7,"name":"M"}]}})")
                                           << "M" << "conversation 7 at 55" << QList<qint64>();
        QTest::newRow("message in a group")
            << QByteArray(R"({"results":{"messages":[{"message_id":55,"conversation_id":7,"group_id":3,"name":"M"}]}})") << "M" << "group 3 at 55"
            << QList<qint64>();
        // The prefixed "user_4" is read as 4 and found as the other user of chat 40, so no chat is
        // started.
        QTest::newRow("person with a chat") << QByteArray(R"({"results":[{"type":"user","id":"user_4","name":"Ben"}]})") << "Ben" << "conversation 40"
                                            << QList<qint64>();
        QTest::newRow("person without one") << QByteArray(R"({"results":[{"type":"user","id":6,"name":"Eve"}]})") << "Eve" << "conversation 906"
                                            << QList<qint64>{6};
        // The hit names conversation 12 itself, so neither the list nor a new chat is needed to
        // reach it.
        QTest::newRow("person hit carrying its chat") << QByteArray(R"({"results":{"users":[{"id":6,"conversation_id":12,"name":"Eve"}]}})")
                                                      << "Eve" << "conversation 12" << QList<qint64>();
        // The row is still shown, but "x12" is not a number. The tap leads nowhere and no chat is
        // started.
        QTest::newRow("no usable id") << QByteArray(R"({"results":{"users":[{"id":"user_x12","name":"X"}]}})") << "X" << "" << QList<qint64>();
    }
    void taps()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, title);
        QFETCH(QString, chosen);
        QFETCH(QList<qint64>, started);
        SidebarResultsFixture f;
        ConversationSummary withBen;
        withBen.id = 40;
        withBen.otherUser.id = 4;
        f.conversations = {withBen};
        // Both signals write into this one list, so a wrong kind or a second signal shows up as a
        // difference.
        QStringList choices;
        QObject::connect(f.results, &DesktopSidebarSearchResults::conversationChosen, f.results, [&](qint64 id, std::optional<qint64> message) {
            choices.append(QStringLiteral("conversation %1").arg(id) + (message ? QStringLiteral(" at %1").arg(*message) : QString()));
        });
        QObject::connect(f.results, &DesktopSidebarSearchResults::groupChosen, f.results, [&](qint64 id, std::optional<qint64> message) {
            choices.append(QStringLiteral("group %1").arg(id) + (message ? QStringLiteral(" at %1").arg(*message) : QString()));
        });
        f.results->present(QStringLiteral("q"), QJsonDocument::fromJson(answer).object(), false);
        const int row = f.results->rowOf(title);
        // Rejects -1 for a title that was not found, and 0 as well, since a section heading comes
        // before the first hit.
        QVERIFY(row > 0);
        // A real click in the middle of the row, in the viewport's coordinates, so the list's own
        // mouse handling is tested too.
        QTest::mouseClick(f.results->list()->viewport(), Qt::LeftButton, {}, f.results->list()->visualRect(f.results->list()->model()->index(row, 0)).center());
        // Only a person's tap waits (for the conversation list); the others choose at once.
        if (chosen.isEmpty())
            QVERIFY(choices.isEmpty());
        else
            QTRY_COMPARE(choices, QStringList{chosen});
        QCOMPARE(f.started, started);
        // None of these taps raises a toast, not even the one without a usable id.
        QCOMPARE(shownToast(), QString());
    }

    void failedTapShowsWhy()
    {
        SidebarResultsFixture f;
        // Makes the list fail to load. The widget has to learn whether person 6 has a chat before
        // it may start one, so the failure comes first and no start request follows.
        f.failLists = true;
        f.results->present(QStringLiteral("eve"), answerOf(R"({"results":[{"type":"user","id":6,"name":"Eve"}]})"), false);
        // Calls the tap directly, without the mouse; the click itself is covered by the test
        // above.
        f.results->tapRow(f.results->rowOf(QStringLiteral("Eve")));
        QTRY_COMPARE(shownToast(), QStringLiteral("Could not open result: Failed to load conversations: offline"));
        QVERIFY(f.started.isEmpty());
    }

    void looks_data() { addThemeRows(); }
    void looks()
    {
        const ThemeRow theme = themeRow();
        // Builds its own window, because the fixture creates the widget with its first argument
        // fixed to false, and here it follows the theme.
        QWidget window;
        window.resize(380, 560);
        QPalette palette = window.palette();
        // Gives the window a background to match the theme, so the widget is pictured on a fitting
        // colour.
        palette.setColor(QPalette::Window, theme.dark ? QColor(0x111B21) : Qt::white);
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto *results = new DesktopSidebarSearchResults(theme.dark, nullptr, &window);
        results->resize(window.size());
        results->present(QStringLiteral("ad"), answerOf(R"({"results":{
            "conversations":[{"id":"conversation_11","name":"Ada Demo","last_message":"See you at the station"}],
            "contacts":[{"id":1001,"display_name":"Adwoa Mensah","phone":"+233 24 555 0101"}],
            "users":[{"id":4,"name":"Adjoa Boateng","phone":"0201112233"}],
            "groups":[{"id":31,"name":"Adenta runners"}],
            "messages":[{"id":8,"conversation_id":11,"name":"Ada Demo","body":"Had a great time at the Adenta market this morning, the tomatoes were lovely and cheap"}]}})"),
                          false);
        window.show();
        // Gives the event loop a moment to lay out and paint the window before the picture is
        // taken.
        QTest::qWait(30);
        saveScreenshot(&window, theme.picture(QStringLiteral("sidebar_search_results")));
    }
};

CORVESSA_TEST(SidebarSearchResultsTest)
#include "tst_sidebar_search_results.moc"
