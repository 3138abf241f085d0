// A group message that did not go out is sent again with everything it was written with: the
// photo is uploaded again (the stand-in keeps every upload, so the retried bytes are compared with
// the file's), a file gone since leaves it failed with a toast naming it, and two failed messages
// of the same text each become their own copy.
#include "group_send_fixture.h"

#include "core/async/clock.h"
#include "data/chat_sender.h"
#include "data/chats/conversation_message_list.h"
#include "test_registry.h"

#include <QJsonArray>
#include <QTest>

namespace {

// The bytes the stand-in keeps for each upload, in the order they came.
QList<QByteArray> uploadedBytes(GroupSendFixture &g)
{
    QList<QByteArray> bytes;
    for (const StandUploads::File &file : std::as_const(g.f.server.world().uploads.files))
        bytes.append(file.bytes);
    return bytes;
}

QByteArray fileBytes(const QString &path)
{
    QFile in(path);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// Sends the photo with `caption` from the composer, as the send button does; its client uuid.
QString sendPhoto(GroupSendFixture &g, const QString &photo, const QString &caption)
{
    g.view.dropFiles({photo});
    g.view.messageField()->setPlainText(caption);
    g.view.sendMessage();
    (void)QTest::qWaitFor([&g] { return !g.shown().isEmpty(); }, 2000);
    return g.shown().isEmpty() ? QString() : g.shown().last().clientId.value_or(QString());
}

} // namespace

class GroupRetriesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // A refusal (4xx) leaves the photo failed with a toast until the user taps Retry; a service
    // error (5xx) keeps it on its way and it goes again after the pause. Either way the retry
    // uploads the photo again, the very bytes of the file, and the entry becomes the service's
    // copy carrying that upload, once.
    void retriedPhotoIsUploadedAgain_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("refused, retried by the user") << 422;
        QTest::newRow("service error, retried after the pause") << 500;
    }
    void retriedPhotoIsUploadedAgain()
    {
        QFETCH(int, status);
        GroupSendFixture g;
        g.f.server.failWith(QStringLiteral("POST"), g.pattern("/messages"), status, QJsonObject{{"message", "Not allowed here"}});
        const QString photo = g.photo(QStringLiteral("loom.png"));
        const QString uuid = sendPhoto(g, photo, QStringLiteral("The new loom"));
        QTRY_COMPARE(g.posts("/messages").size(), 1);
        QCOMPARE(uploadedBytes(g), QList<QByteArray>{fileBytes(photo)});
        if (status == 422) {
            QTRY_COMPARE(g.entry(uuid).sendState, std::optional<SendState>(SendState::Failed));
            QVERIFY2(g.toast().startsWith(QStringLiteral("Failed to send message: ")) && g.toast().contains(u"Not allowed here"), qPrintable(g.toast()));
        } else {
            QTest::qWait(100);
            QCOMPARE(g.entry(uuid).sendState, std::optional<SendState>(SendState::Sending));
            QCOMPARE(g.toast(), QString());
        }
        QCOMPARE(g.entry(uuid).attachments.size(), 1);

        g.f.server.clearOverrides();
        g.f.server.clearRequests();
        if (status == 422) {
            MessageBubble *bubble = g.bubbleOf(uuid);
            QVERIFY(bubble);
            bubble->activate(HistoryHit{HistoryHit::Kind::Retry});
        } else {
            g.f.sandbox.clock().advance(ChatSender::kFirstPauseMs);
        }
        QTRY_VERIFY(g.entry(uuid).id > 0);
        QCOMPARE(uploadedBytes(g), (QList<QByteArray>{fileBytes(photo), fileBytes(photo)}));
        const QList<StandRequest> posts = g.posts("/messages");
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts.first().json().value("client_uuid").toString(), uuid);
        QCOMPARE(posts.first().json().value("body").toString(), QStringLiteral("The new loom"));
        QCOMPARE(posts.first().json().value("attachments").toArray(), QJsonArray{g.f.server.world().uploads.lastId});
        const Message sent = g.entry(uuid);
        QVERIFY(!ConversationMessageList::isUnsent(sent));
        QCOMPARE(sent.attachments.size(), 1);
        QVERIFY(sent.attachments.first().isImage);
        // The group's echo of the same message does not add a second row.
        QTest::qWait(200);
        QCOMPARE(g.countOf(uuid), 1);
        QCOMPARE(g.shown().size(), 1);
    }

    // A photo deleted since its send failed: Retry sends nothing, the entry stays failed and the
    // toast names the file.
    void retryWithThePhotoGoneStaysFailed()
    {
        GroupSendFixture g;
        g.f.server.failWith(QStringLiteral("POST"), g.pattern("/messages"), 422);
        const QString photo = g.photo(QStringLiteral("pattern.png"));
        const QString uuid = sendPhoto(g, photo, QString());
        QTRY_COMPARE(g.entry(uuid).sendState, std::optional<SendState>(SendState::Failed));
        g.f.server.clearOverrides();
        g.f.server.clearRequests();
        QVERIFY(QFile::remove(photo));
        SnackbarHelper::removeCurrent();
        g.bubbleOf(uuid)->activate(HistoryHit{HistoryHit::Kind::Retry});
        QCOMPARE(g.entry(uuid).sendState, std::optional<SendState>(SendState::Failed));
        QVERIFY2(g.toast().startsWith(QStringLiteral("Failed to resend message")) && g.toast().contains(u"pattern.png"), qPrintable(g.toast()));
        g.f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        QTest::qWait(100);
        QVERIFY(g.uploads().isEmpty());
        QVERIFY(g.posts("/messages").isEmpty());
        QCOMPARE(g.shown().size(), 1);
    }

    // Two "ok" written while the service refuses: each keeps its own row, the retry settles the
    // first in its row and the second follows it, each under its own client uuid and id.
    void twoFailedOksKeepTheirRows()
    {
        GroupSendFixture g;
        g.f.server.failWith(QStringLiteral("POST"), g.pattern("/messages"), 422);
        for (int i = 0; i < 2; ++i) {
            g.view.messageField()->setPlainText(QStringLiteral("ok"));
            g.view.sendMessage();
        }
        QTRY_COMPARE(g.shown().size(), 2);
        const QString first = *g.shown()[0].clientId;
        const QString second = *g.shown()[1].clientId;
        QTRY_COMPARE(g.entry(first).sendState, std::optional<SendState>(SendState::Failed));
        // A chat's messages reach the service in the order they were written: the second waits.
        QCOMPARE(g.entry(second).sendState, std::optional<SendState>(SendState::Sending));

        g.f.server.clearOverrides();
        g.f.server.clearRequests();
        g.bubbleOf(first)->activate(HistoryHit{HistoryHit::Kind::Retry});
        QTRY_VERIFY(g.entry(second).id > 0);
        QVERIFY(g.entry(first).id > 0 && g.entry(first).id != g.entry(second).id);
        const QList<StandRequest> posts = g.posts("/messages");
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[0].json().value("client_uuid").toString(), first);
        QCOMPARE(posts[1].json().value("client_uuid").toString(), second);
        QTest::qWait(200); // the echoes
        QCOMPARE(g.shown().size(), 2);
        QCOMPARE(g.countOf(first), 1);
        QCOMPARE(g.countOf(second), 1);
    }
};

CORVESSA_TEST(GroupRetriesTest)
#include "tst_group_retries.moc"
