// The assistant's chat on "/ai": the answer's shapes, the flag (also when it arrives late), the
// error state with Retry, and the chat view it opens, against the stand-in.
#include "../chat_view/chat_view_fixture.h"
#include "core/feature_flags/feature_flag_service.h"
#include "features/ai/ai_conversation.h"
#include "features/ai/ui/ai_chat_screen.h"
#include "shell/section_deps.h"
#include "test_registry.h"
#include "theme_rows.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QJsonDocument>
#include <QPushButton>

namespace {

const QString kLookup = QStringLiteral("/api/v1/ai/conversation");

struct AiFixture : ChatViewFixture {
    explicit AiFixture(bool flagOn = true)
    {
        server.world().featureFlagOverrides.insert(QStringLiteral("advanced_ai"), flagOn);
        // The AI section's tests read the configuration through the container.
        sandbox.env().loadFromText(server.envFileText());
    }
    ~AiFixture() { delete screen; }

    // The flags as loaded before the screen opens.
    void loadFlags() { (void)await(container.read(featureFlagsProvider).result()); }

    AiChatScreen &open(bool dark = false)
    {
        screen = new AiChatScreen(aiChatScreenDeps(container), dark, &window);
        screen->resize(window.size());
        window.show();
        return *screen;
    }
    [[nodiscard]] qsizetype lookups() const { return const_cast<StandServer &>(server).requestsTo("GET", kLookup).size(); }
    [[nodiscard]] ChatView *chat() const { return qobject_cast<ChatView *>(screen->chatView()); }
    // The stand-in's answer replaced by `body`, with "ID" standing for `id`.
    void answerWith(const QByteArray &body, qint64 id)
    {
        QByteArray text = body;
        text.replace("ID", QByteArray::number(id));
        server.overrideRoute("GET", kLookup, [text](const StandRequest &) { return StandResponse{200, text, "application/json", {}}; });
    }

    AiChatScreen *screen = nullptr;
};

} // namespace

class AiChatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { SnackbarHelper::removeCurrent(); }

    void conversationIdOfAnswer_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("expected"); // 0: none
        QTest::newRow("text in data") << QByteArray(R"({"data":{"conversation_id":"42"}})") << qint64(42);
        QTest::newRow("double at the top") << QByteArray(R"({"conversation_id":42.0})") << qint64(42);
        QTest::newRow("fraction truncated") << QByteArray(R"({"conversation_id":42.9})") << qint64(42);
        QTest::newRow("data wins over the top") << QByteArray(R"({"conversation_id":7,"data":{"conversation_id":42}})") << qint64(42);
        QTest::newRow("data a list, nothing at the top") << QByteArray(R"({"data":[{"conversation_id":42}]})") << qint64(0);
        QTest::newRow("data a list, id at the top") << QByteArray(R"({"data":[],"conversation_id":42})") << qint64(42);
        QTest::newRow("text not a number") << QByteArray(R"({"conversation_id":"forty-two"})") << qint64(0);
        QTest::newRow("null") << QByteArray(R"({"conversation_id":null})") << qint64(0);
        QTest::newRow("missing") << QByteArray(R"({"data":{}})") << qint64(0);
        QTest::newRow("a list body") << QByteArray(R"([{"conversation_id":42}])") << qint64(0);
    }
    void conversationIdOfAnswer()
    {
        QFETCH(QByteArray, body);
        QFETCH(qint64, expected);
        const QJsonDocument document = QJsonDocument::fromJson(body);
        const QJsonValue value = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
        QCOMPARE(aiConversationIdOf(value).value_or(0), expected);
    }

    // The stand-in's own answer opens the assistant's conversation in the chat view and makes it
    // the shared selection; other shapes of the answer open it too, or end in the error state.
    void lookupOpensTheChat_data()
    {
        QTest::addColumn<QByteArray>("body"); // empty: the stand-in's own answer
        QTest::addColumn<bool>("opens");
        QTest::newRow("the service's answer") << QByteArray() << true;
        QTest::newRow("id as text in data") << QByteArray(R"({"data":{"conversation_id":"ID"}})") << true;
        QTest::newRow("id as a double at the top") << QByteArray(R"({"conversation_id":ID.0})") << true;
        QTest::newRow("data a list") << QByteArray(R"({"data":[{"conversation_id":ID}]})") << false;
        QTest::newRow("no id") << QByteArray(R"({"data":{"id":ID}})") << false;
    }
    void lookupOpensTheChat()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, opens);
        AiFixture f;
        // The assistant's conversation as the stand-in keeps it.
        const qint64 id = aiConversationIdOf(await(f.container.read(apiServiceProvider).get(QStringLiteral("/ai/conversation"))).data).value_or(0);
        QVERIFY(id > 0);
        if (!body.isEmpty())
            f.answerWith(body, id);
        f.loadFlags();
        AiChatScreen &screen = f.open();
        QTRY_VERIFY(screen.view() != AiChatScreen::View::loading);
        if (!opens) {
            QCOMPARE(screen.view(), AiChatScreen::View::error);
            QCOMPARE(screen.errorText(), AiChatScreen::kFailureText);
            QCOMPARE(shownToast(), AiChatScreen::kFailureText);
            QVERIFY(!f.container.read(selectedConversationProvider).value());
            return;
        }
        QCOMPARE(screen.view(), AiChatScreen::View::chat);
        QCOMPARE(screen.chatKey(), QStringLiteral("ai-chat-%1").arg(id));
        QVERIFY(f.chat());
        QCOMPARE(f.chat()->inputs().chat, ChatRef::conversation(id));
        QCOMPARE(f.chat()->inputs().title, QStringLiteral("Corvessa AI"));
        QVERIFY(f.chat()->inputs().otherUser);
        QCOMPARE(f.chat()->inputs().isSavedMessages, false);
        QVERIFY(!f.chat()->inputs().scrollToMessageId);
        QCOMPARE(f.container.read(selectedConversationProvider).value(), std::optional<qint64>(id));
    }

    // The title is the peer's name, and the assistant's own name when the peer has none.
    void titleFollowsThePeer_data()
    {
        QTest::addColumn<QString>("peerName");
        QTest::addColumn<QString>("title");
        QTest::newRow("named") << "Ben Sample" << "Ben Sample";
        QTest::newRow("empty name") << "" << "Corvessa AI";
    }
    void titleFollowsThePeer()
    {
        QFETCH(QString, peerName);
        QFETCH(QString, title);
        AiFixture f;
        StandChatWorld::Chat &chat = f.server.world().chats().conversationBetween(AiFixture::kMe, 2);
        f.answerWith(R"({"data":{"conversation_id":ID}})", chat.id);
        QJsonObject conversation = f.server.world().chats().conversationJson(chat, AiFixture::kMe);
        QJsonObject peer = conversation.value("other_user").toObject();
        peer.insert("name", peerName);
        if (peerName.isEmpty()) {
            // Nothing else to name the peer by either.
            peer.remove("phone");
            conversation.remove("title");
        }
        conversation.insert("other_user", peer);
        f.server.overrideRoute("GET", QStringLiteral("/api/v1/conversations/%1").arg(chat.id),
                               [conversation](const StandRequest &) { return StandResponse::json(QJsonObject{{"data", conversation}}); });
        f.loadFlags();
        AiChatScreen &screen = f.open();
        QTRY_COMPARE(screen.view(), AiChatScreen::View::chat);
        QCOMPARE(f.chat()->inputs().title, title);
    }

    void flagOffShowsTheNoticeAndAsksNothing()
    {
        AiFixture f(false);
        f.loadFlags();
        AiChatScreen &screen = f.open();
        QTest::qWait(200);
        QCOMPARE(screen.view(), AiChatScreen::View::unavailable);
        QCOMPARE(f.lookups(), 0);
        QVERIFY(shownToast().isEmpty());
    }

    // Flags that load after the first frame, or that the service switches on later, open the chat
    // without passing through the error state.
    void flagArrivingLaterOpensTheChat_data()
    {
        QTest::addColumn<bool>("lateLoad"); // else: loaded off, then switched on
        QTest::newRow("flags load after the first frame") << true;
        QTest::newRow("flag switched on while shown") << false;
    }
    void flagArrivingLaterOpensTheChat()
    {
        QFETCH(bool, lateLoad);
        AiFixture f(lateLoad);
        if (lateLoad)
            f.server.delay("GET", "/api/v1/feature-flags", 400);
        else
            f.loadFlags();
        AiChatScreen &screen = f.open();
        // The first run has found the flag off.
        QTest::qWait(100);
        QCOMPARE(screen.view(), AiChatScreen::View::unavailable);
        QCOMPARE(f.lookups(), 0);
        // What the screen shows right after each change of the flags (it heard them first).
        QList<AiChatScreen::View> afterFlags;
        QObject::connect(&f.container.read(featureFlagsProvider), &StateCellBase::changed, &screen, [&] { afterFlags.append(screen.view()); });
        if (!lateLoad) {
            f.server.world().featureFlagOverrides.insert(QStringLiteral("advanced_ai"), true);
            f.container.read(featureFlagsProvider).refresh();
        }
        QTRY_COMPARE(screen.view(), AiChatScreen::View::chat);
        QVERIFY(!afterFlags.isEmpty());
        QVERIFY2(!afterFlags.contains(AiChatScreen::View::error), "the error state showed though nothing failed");
        QCOMPARE(f.lookups(), 1);
        QVERIFY(shownToast().isEmpty());
    }

    // A failed lookup (the request, or the conversation behind the id) shows the error state
    // with the toast; Retry looks again and opens the chat.
    void failureOffersRetry_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::newRow("lookup") << kLookup;
        QTest::newRow("conversation") << QStringLiteral("/api/v1/conversations/{id}");
    }
    void failureOffersRetry()
    {
        QFETCH(QString, failing);
        AiFixture f;
        f.server.failWith("GET", failing, 500, QJsonObject{{"message", "Server Error"}});
        f.loadFlags();
        AiChatScreen &screen = f.open();
        QTRY_COMPARE(screen.view(), AiChatScreen::View::error);
        QCOMPARE(screen.errorText(), AiChatScreen::kFailureText);
        QCOMPARE(shownToast(), AiChatScreen::kFailureText);
        auto *retry = screen.findChild<QPushButton *>(QStringLiteral("aiChatRetry"));
        QVERIFY(retry && retry->isVisible());
        f.server.clearOverrides();
        retry->click();
        QTRY_COMPARE(screen.view(), AiChatScreen::View::chat);
        QCOMPARE(f.lookups(), 2);
    }

    void screenshots_data()
    {
        addThemeRows();
    }
    void screenshots()
    {
        const ThemeRow theme = themeRow();
        {
            AiFixture f;
            f.loadFlags();
            AiChatScreen &screen = f.open(theme.dark);
            QTRY_COMPARE(screen.view(), AiChatScreen::View::chat);
            QTest::qWait(400);
            saveScreenshot(&screen, theme.picture(QStringLiteral("ai_chat")));
        }
        {
            AiFixture f;
            f.server.failWith("GET", kLookup, 500);
            f.loadFlags();
            AiChatScreen &screen = f.open(theme.dark);
            QTRY_COMPARE(screen.view(), AiChatScreen::View::error);
            SnackbarHelper::removeCurrent();
            saveScreenshot(&screen, theme.picture(QStringLiteral("ai_chat_error")));
        }
    }
};

CORVESSA_TEST(AiChatTest)
#include "tst_ai_chat.moc"
