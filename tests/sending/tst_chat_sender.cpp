/*
 * Drives the chat sending code from composer or media request to the service's copy and checks
 * what the user sees, what is posted and what is kept on disk. Most tests build a fresh host
 * fixture, fill its text and state, call the sender, then compare the shown entries, the requests
 * recorded by the test server and the pending rows. The client id ties these together: it names
 * the entry, the stored draft and the posted message, so it survives failure, retry and queueing.
 * Checks that something did not happen come after the fixture has settled, since sending goes on
 * after the call returns. The last test repeats the main road through a real chat view with key
 * presses.
 */
#include "send_host_fixture.h"
#include "theme_rows.h"

#include "core/database/app_database.h"
#include "core/database/database_providers.h"
#include "data/chats/conversation_message_list.h"
#include "data/chats/optimistic_message.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "test_registry.h"
#include "widgets/history/history_list_widget.h"
#include "widgets/history/message_bubble.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

namespace {

// The id 41 and the text come back in later checks: 41 as the referenced status id in entries,
// drafts and request bodies, "Beach" in the entry's own status part.
const PendingStatusReply kStatus{.id = 41, .userId = 3, .type = QStringLiteral("image"), .text = QStringLiteral("Beach"), .thumbnailUrl = std::nullopt};
// Group id and group message id differ on purpose of the checks: the body must carry 31 and 900
// under separate keys, so swapping them fails the test.
const PendingGroupMessageReply kGroupMessage{.groupId = 31, .groupMessageId = 900, .groupName = QStringLiteral("Team"), .bodyPreview = QStringLiteral("who's in?")};

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name. No state is kept in members, so a test may be added or moved without
// affecting the others.
class ChatSenderTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // How local files show before they are uploaded, by road.
    void localAttachmentKinds_data()
    {
        using Kinds = OptimisticMessage::AttachmentKinds;
        QTest::addColumn<QString>("path");
        // The kinds value chooses the rules by which a path is classified, so the same file may
        // give different results: a.png is a document under queuedText and an image under
        // queuedMedia.
        QTest::addColumn<Kinds>("kinds");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("flag");
        // The upper-case extension checks that the match ignores case.
        QTest::newRow("sent picture") << "/t/A.JPG" << Kinds::sent << "image/jpeg" << "image";
        // The type follows the kind of file and not its exact format: a .mov is reported as
        // video/mp4, just as a .png further down is reported as image/jpeg.
        QTest::newRow("sent video") << "/t/clip.mov" << Kinds::sent << "video/mp4" << "video";
        QTest::newRow("sent audio") << "/t/note.m4a" << Kinds::sent << "audio/mpeg" << "audio";
        // An extension outside the recognised audio ones falls through to the generic document
        // type, even though the file holds sound.
        QTest::newRow("sent flac is a document") << "/t/song.flac" << Kinds::sent << "application/octet-stream" << "document";
        QTest::newRow("sent document") << "/t/plan.pdf" << Kinds::sent << "application/octet-stream" << "document";
        QTest::newRow("queued text: picture as document") << "/t/a.png" << Kinds::queuedText << "application/octet-stream" << "document";
        QTest::newRow("queued media: picture") << "/t/a.png" << Kinds::queuedMedia << "image/jpeg" << "image";
        QTest::newRow("queued media: audio as document") << "/t/a.mp3" << Kinds::queuedMedia << "application/octet-stream" << "document";
    }
    void localAttachmentKinds()
    {
        QFETCH(QString, path);
        QFETCH(OptimisticMessage::AttachmentKinds, kinds);
        QFETCH(QString, mime);
        QFETCH(QString, flag);
        const QList<MessageAttachment> list = OptimisticMessage::localAttachments({path}, kinds);
        QCOMPARE(list.size(), 1);
        const MessageAttachment &a = list.first();
        // A local attachment has no service id yet, so the id is 0 and the url holds the path on
        // disk.
        QCOMPARE(a.id, 0);
        QCOMPARE(a.url, path);
        QCOMPARE(a.mimeType, mime);
        // Joining the names of the raised flags checks all four at once: an attachment flagged as
        // both image and document would give "imagedocument" and match no row.
        const QStringList flags = QStringList() << (a.isImage ? "image" : "") << (a.isVideo ? "video" : "") << (a.isAudio ? "audio" : "")
                                                << (a.isDocument ? "document" : "");
        QCOMPARE(flags.join(QString()), flag);
        QVERIFY(!a.isVoicenote && !a.sharedAsDocument);
    }

    // The entry shows at once with the clock, the composer and the reply target clear before
    // the answer, and the service's copy takes the same row.
    // The entry shows at once with the clock, the composer and the reply target clear before
    // the answer, and the service's copy takes the same row.
    void textSendShowsTheClockThenTheServerCopy()
    {
        SendHostFixture s;
        s.host.text = QStringLiteral("  See you there  ");
        s.host.state.replyToId = 55;
        s.host.state.referencedStatus = kStatus;
        s.host.state.referencedGroupMessage = kGroupMessage;
        // Holding back the answer keeps the entry in its sending state while the checks below look
        // at it.
        s.f.server.delay(QStringLiteral("POST"), s.messagesPattern(), 200);
        s.sender.sendMessage();

        // There is no waiting here: the entry must already be in the list when sendMessage()
        // returns.
        QCOMPARE(s.shown().size(), 1);
        const Message entry = s.shown().first();
        QCOMPARE(entry.sendState, std::optional<SendState>(SendState::Sending));
        QCOMPARE(entry.id, 0);
        // The surrounding blanks are trimmed for the entry, and the same trimmed text is expected
        // in the request body below.
        QCOMPARE(entry.body, QStringLiteral("See you there"));
        QCOMPARE(entry.replyToId, std::optional<qint64>(55));
        QCOMPARE(entry.referencedStatusId, std::optional<qint64>(41));
        QCOMPARE(entry.parts.find<StatusRef>()->text, std::optional<QString>(QStringLiteral("Beach")));
        QCOMPARE(entry.referencedGroupMessageId, std::optional<qint64>(900));
        QCOMPARE(entry.parts.find<GroupRef>()->groupName, std::optional<QString>(QStringLiteral("Team")));
        QVERIFY(entry.clientId && !entry.clientId->isEmpty());
        QVERIFY(s.host.text.isEmpty());
        QVERIFY(!s.host.state.replyToId && !s.host.state.referencedStatus && !s.host.state.referencedGroupMessage);
        QVERIFY(!s.host.state.canSend);

        // The id changes from 0 to a positive one when the service's copy arrives. The unchanged
        // size and client id then show that the copy replaced the local entry and was not added
        // beside it.
        QTRY_VERIFY(s.shown().first().id > 0);
        QCOMPARE(s.shown().size(), 1);
        QCOMPARE(s.shown().first().clientId, entry.clientId);
        s.f.quiet(); // the channel's echo of the same message
        QCOMPARE(s.shown().size(), 1);
        const QJsonObject body = s.messagePosts().first().json();
        QCOMPARE(body.value("body").toString(), QStringLiteral("See you there"));
        // The reply target goes out under two keys, and both must hold the same id.
        QCOMPARE(body.value("reply_to").toInteger(), 55);
        QCOMPARE(body.value("reply_to_id").toInteger(), 55);
        QCOMPARE(body.value("client_uuid").toString(), *entry.clientId);
        QCOMPARE(body.value("referenced_status_id").toInteger(), 41);
        QCOMPARE(body.value("referenced_group_id").toInteger(), 31);
        QCOMPARE(body.value("referenced_group_message_id").toInteger(), 900);
        // An ordinary message leaves the key out altogether and does not send it as false.
        QVERIFY(!body.contains("view_once"));
        // The pending row exists only while the message is unsent; one left behind after the
        // service's answer would still count as something to send.
        QVERIFY(s.pendingRows().isEmpty());
    }

    // Only blanks and no file: nothing at all. Only files: no body, the files as attachments.
    void blankTextAndFileOnlySends()
    {
        SendHostFixture s;
        s.host.text = QStringLiteral("   \n ");
        s.sender.sendMessage();
        // Letting outstanding work finish first gives an entry that arrives late the chance to
        // show up and fail the check.
        s.f.settled();
        QVERIFY(s.shown().isEmpty());
        // A blank send must return before it touches the host, so not even a redraw is counted.
        QCOMPARE(s.host.renders, 0);

        // No text is set for this second half, so the files alone must be enough to make a
        // message.
        s.host.state.pendingFiles = {s.file(QStringLiteral("photo.jpg")), s.file(QStringLiteral("plan.pdf"))};
        s.sender.sendMessage();
        QCOMPARE(s.shown().size(), 1);
        QVERIFY(s.host.state.pendingFiles.isEmpty());
        const Message entry = s.shown().first();
        QCOMPARE(entry.attachments.size(), 2);
        QVERIFY(entry.attachments[0].isImage && entry.attachments[1].isDocument);
        QTRY_COMPARE(s.messagePosts().size(), 1);
        // The uploads can be counted without waiting because the message is posted only after its
        // files are uploaded: its attachments refer to them.
        QCOMPARE(s.uploads().size(), 2);
        const QJsonObject body = s.messagePosts().first().json();
        QVERIFY(!body.contains("body"));
        QCOMPARE(body.value("attachments").toArray().size(), 2);
    }

    // A refused send leaves one failed entry and one toast with the service's words; its retry
    // uploads the photo again and turns that same entry into the service's copy, marked sent.
    void failedSendIsRetriedWithEverything()
    {
        SendHostFixture s;
        // Only the message POST is refused; uploads still succeed, which is why one upload is
        // counted below although the send fails.
        s.f.server.failWith(QStringLiteral("POST"), s.messagesPattern(), 422, QJsonObject{{"message", "Not allowed here"}});
        s.host.text = QStringLiteral("Look");
        s.host.state.replyToId = 12;
        s.host.state.referencedStatus = kStatus;
        s.host.state.pendingFiles = {s.file(QStringLiteral("look.jpg"))};
        s.sender.sendMessage();
        // The entry has no service id yet, so the client id is the handle by which it is found
        // again through failure and retry.
        const QString uuid = *s.shown().first().clientId;
        QTRY_COMPARE(s.entry(uuid).sendState, std::optional<SendState>(SendState::Failed));
        QCOMPARE(s.shown().size(), 1);
        QVERIFY2(s.toast().startsWith(QStringLiteral("Failed to send message: ")) && s.toast().contains(u"Not allowed here"), qPrintable(s.toast()));
        QCOMPARE(s.toast().count(QStringLiteral("Failed to send message")), 1);
        QCOMPARE(s.uploads().size(), 1);

        s.f.server.clearOverrides();
        // Emptying the request log makes the counts below cover the retry alone: one upload and
        // one POST, not the totals of both attempts.
        s.f.server.clearRequests();
        s.sender.retryFailedMessage(s.entry(uuid));
        // The entry goes back to sending before retryFailedMessage() returns, so the failed mark
        // is gone at once.
        QCOMPARE(s.entry(uuid).sendState, std::optional<SendState>(SendState::Sending));
        QTRY_VERIFY(!ConversationMessageList::isUnsent(s.entry(uuid))); // the service's copy
        QCOMPARE(s.shown().size(), 1);
        QCOMPARE(s.uploads().size(), 1);
        QCOMPARE(s.messagePosts().size(), 1);
        const QJsonObject body = s.messagePosts().first().json();
        // Reusing the client id is what lets the answer land on the existing entry; a new id would
        // leave the failed entry standing beside the sent one.
        QCOMPARE(body.value("client_uuid").toString(), uuid);
        QCOMPARE(body.value("body").toString(), QStringLiteral("Look"));
        QCOMPARE(body.value("reply_to_id").toInteger(), 12);
        QCOMPARE(body.value("referenced_status_id").toInteger(), 41);
        QCOMPARE(body.value("attachments").toArray().size(), 1);
        // Once the service has the message, the sender lets go of the draft kept for retries, and
        // the stored row goes with it.
        QVERIFY(!s.session().sender().draftOf(uuid));
        QVERIFY(s.pendingRows().isEmpty());
    }

    // A file removed since the failure: nothing is sent, the entry stays failed, one toast.
    void retryWithAFileGoneStaysFailed()
    {
        SendHostFixture s;
        s.f.server.failWith(QStringLiteral("POST"), s.messagesPattern(), 422);
        s.host.state.pendingFiles = {s.file(QStringLiteral("voice.m4a"))};
        s.sender.sendMessage();
        const QString uuid = *s.shown().first().clientId;
        QTRY_COMPARE(s.entry(uuid).sendState, std::optional<SendState>(SendState::Failed));
        s.f.server.clearOverrides();
        s.f.server.clearRequests();
        // The file is really deleted from the sandbox, and the check on remove() makes sure the
        // retry meets a missing file and not one that was never there.
        QVERIFY(QFile::remove(s.f.sandbox.path(QStringLiteral("voice.m4a"))));
        // The toast of the first failure is cleared so that the check below can only read the one
        // raised by the retry.
        SnackbarHelper::removeCurrent();
        s.sender.retryFailedMessage(s.entry(uuid));
        // The missing file is noticed before the call returns, so the entry is already failed
        // again without waiting.
        QCOMPARE(s.entry(uuid).sendState, std::optional<SendState>(SendState::Failed));
        QVERIFY2(s.toast().startsWith(QStringLiteral("Failed to resend message")) && s.toast().contains("voice.m4a"), qPrintable(s.toast()));
        // Moving the clock on by the sender's longest pause makes any resend that was scheduled
        // come due, so the empty request lists prove that none was.
        s.f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        s.f.settled();
        QVERIFY(s.uploads().isEmpty() && s.messagePosts().isEmpty());
        // The row stays, so the message is still kept after a retry that could not start.
        QCOMPARE(s.pendingRows().size(), 1);
    }

    // Two messages saying the same, the first refused: the second waits behind it (a chat's
    // messages reach the service in the order they were written), a retry that is refused again
    // puts the first back to failed with its own toast, and once the service takes them each
    // entry becomes its own copy, in order.
    void sameTextMessagesKeepTheirOwnEntries()
    {
        SendHostFixture s;
        s.f.server.failWith(QStringLiteral("POST"), s.messagesPattern(), 422);
        for (int i = 0; i < 2; ++i) {
            s.host.text = QStringLiteral("ok");
            s.sender.sendMessage();
        }
        QCOMPARE(s.shown().size(), 2);
        // The bodies are identical, so only the client ids can tell the two entries apart from
        // here on.
        const QString first = *s.shown()[0].clientId;
        const QString second = *s.shown()[1].clientId;
        QTRY_COMPARE(s.entry(first).sendState, std::optional<SendState>(SendState::Failed));
        QCOMPARE(s.entry(second).sendState, std::optional<SendState>(SendState::Sending));
        // Even after the longest pause the second message must not go out on its own: the single
        // POST counted below is the refused first one.
        s.f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        s.f.settled();
        QCOMPARE(s.messagePosts().size(), 1);

        SnackbarHelper::removeCurrent();
        s.sender.retryFailedMessage(s.entry(first));
        QTRY_COMPARE(s.toast(), QStringLiteral("Failed to resend message"));
        QCOMPARE(s.entry(first).sendState, std::optional<SendState>(SendState::Failed));
        QCOMPARE(s.entry(second).sendState, std::optional<SendState>(SendState::Sending));
        // Two POSTs in total are the first message's original attempt and its retry; the second
        // message has still not been posted.
        QCOMPARE(s.messagePosts().size(), 2);

        s.f.server.clearOverrides();
        s.f.server.clearRequests();
        s.sender.retryFailedMessage(s.entry(first));
        // Waiting for the second entry is enough, since it goes out only after the first has been
        // taken; the first can then be checked directly.
        QTRY_VERIFY(!ConversationMessageList::isUnsent(s.entry(second)));
        QVERIFY(!ConversationMessageList::isUnsent(s.entry(first)));
        // The service gives out rising ids, so a larger id on the second entry confirms that it
        // arrived later.
        QVERIFY(s.entry(first).id > 0 && s.entry(second).id > s.entry(first).id);
        const QList<StandRequest> posts = s.messagePosts();
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[0].json().value("client_uuid").toString(), first);
        QCOMPARE(posts[1].json().value("client_uuid").toString(), second);
        QCOMPARE(s.shown().size(), 2);
    }

    // Offline: a queued entry under its client id, kept with everything it was sent with in the
    // account's file; the toast, the composer and the references cleared; nothing reaches the
    // service.
    void offlineSendIsQueued()
    {
        SendHostFixture s;
        s.goOffline();
        s.host.text = QStringLiteral(" later ");
        s.host.state.replyToId = 8;
        s.host.state.referencedStatus = kStatus;
        const QStringList files{s.file(QStringLiteral("a.jpg")), s.file(QStringLiteral("b.pdf"))};
        s.host.state.pendingFiles = files;
        s.sender.sendMessage();
        // The offline road may add its entry after sendMessage() has returned, so this check waits
        // where the online tests do not.
        QTRY_COMPARE(s.shown().size(), 1);
        const Message entry = s.shown().first();
        QCOMPARE(entry.sendState, std::optional<SendState>(SendState::Queued));
        QCOMPARE(entry.body, QStringLiteral("later"));
        QCOMPARE(entry.attachments.size(), 2);
        QCOMPARE(entry.attachments[0].url, files[0]);
        QCOMPARE(entry.attachments[1].url, files[1]);
        QCOMPARE(s.toast(), QString::fromUtf8(ChatMessageSender::kQueuedToast));
        QVERIFY(s.host.text.isEmpty() && s.host.state.pendingFiles.isEmpty());
        QVERIFY(!s.host.state.replyToId && !s.host.state.referencedStatus);

        const QList<PendingSendRow> rows = s.pendingRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().clientUuid, *entry.clientId);
        QCOMPARE(rows.first().conversationId, std::optional<qint64>(s.chat.id));
        // The stored draft is read back through the same parser the program offers, which checks
        // that the row is complete enough to rebuild the message and not merely present.
        const std::optional<Draft> draft = SendDraft::fromJson(QJsonDocument::fromJson(rows.first().draftJson.toUtf8()).object());
        // Text sent together with files becomes a media draft whose caption is the trimmed text.
        QVERIFY(draft && std::holds_alternative<MediaDraft>(*draft));
        const MediaDraft &media = std::get<MediaDraft>(*draft);
        QCOMPARE(media.files, files);
        QCOMPARE(media.caption, QStringLiteral("later"));
        QCOMPARE(media.replyTo, std::optional<qint64>(8));
        QCOMPARE(media.references.statusId, std::optional<qint64>(41));
        // The preview is a JSON string inside the draft's own JSON, so it is parsed separately. It
        // holds only the references that were set: the status is there, the group is not.
        const QJsonObject context = QJsonDocument::fromJson(media.references.previewJson->toUtf8()).object();
        QCOMPARE(context.value("referenced_status").toObject().value("id").toInteger(), 41);
        QVERIFY(!context.contains("referenced_group"));
        // The cached entry shows queued after a restart too.
        const std::optional<Message> stored = s.f.container.read(localStorageServiceProvider).loadMessageByClientId(*entry.clientId);
        QVERIFY(stored);
        QCOMPARE(stored->sendState, std::optional<SendState>(SendState::Queued));
        QVERIFY(s.messagePosts().isEmpty());
    }

    // A message the account's file cannot keep: one error toast, no entry (neither shown nor
    // cached), the composer as it was.
    void failingStoreWriteKeepsTheComposer_data()
    {
        QTest::addColumn<bool>("online");
        QTest::newRow("offline") << false;
        QTest::newRow("online") << true;
    }
    void failingStoreWriteKeepsTheComposer()
    {
        QFETCH(bool, online);
        SendHostFixture s;
        if (!online)
            s.goOffline();
        AppDatabase &db = s.f.container.read(appDatabaseProvider);
        // The trigger aborts every insert into pending_sends and leaves the other tables working,
        // so the failure hits exactly the step that keeps the message.
        db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON pending_sends BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
        s.host.text = QStringLiteral("keep me");
        s.host.state.replyToId = 8;
        s.host.state.referencedGroupMessage = kGroupMessage;
        s.host.state.pendingFiles = {s.file(QStringLiteral("c.pdf"))};
        s.sender.sendMessage();
        QTRY_VERIFY(s.toast().startsWith(QStringLiteral("Failed to send message: ")));
        QVERIFY(s.shown().isEmpty());
        // The message cache is checked as well as the list, since an entry left there would come
        // back when the chat is loaded again.
        QVERIFY(await(s.f.container.read(localStorageServiceProvider).loadMessages(ChatRef::conversation(s.chat.id))).isEmpty());
        QCOMPARE(s.host.text, QStringLiteral("keep me"));
        QCOMPARE(s.host.state.pendingFiles.size(), 1);
        QCOMPARE(s.host.state.replyToId, std::optional<qint64>(8));
        QVERIFY(s.host.state.referencedGroupMessage);
        s.f.settled();
        // In the online row this also proves the order of steps: the message must be kept before
        // anything is uploaded or posted, so a failed write stops the send.
        QVERIFY(s.messagePosts().isEmpty() && s.uploads().isEmpty());
    }

    // Album or one message per file: which POSTs go out, with which body and files; only the
    // first carries the reply target and the references.
    void mediaBatches_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<bool>("album");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QString>("albumCaption");
        QTest::addColumn<QStringList>("bodies"); // "-" for none
        QTest::addColumn<QList<int>>("attachmentCounts");
        // An album uses only the album caption, trimmed; the captions "x" and "y" given for the
        // single files must not appear in the body.
        QTest::newRow("album of two, padded caption") << 2 << true << QStringList{"x", "y"} << "  Trip  " << QStringList{"Trip"} << QList<int>{2};
        // Sent separately, the files use their own captions and the album caption is dropped. The
        // empty second caption yields a message without a body.
        QTest::newRow("separate, caption on the first") << 2 << false << QStringList{" first ", ""} << "ignored" << QStringList{"first", "-"}
                                                        << QList<int>{1, 1};
        // A single file still follows the album flag, so its body is "solo" and not "unused".
        QTest::newRow("one file, album caption") << 1 << true << QStringList{"unused"} << "solo" << QStringList{"solo"} << QList<int>{1};
        // A missing caption counts as an empty one: with one caption for three files, the second
        // and third messages have no body.
        QTest::newRow("separate, fewer captions than files") << 3 << false << QStringList{"a"} << "" << QStringList{"a", "-", "-"}
                                                             << QList<int>{1, 1, 1};
    }
    void mediaBatches()
    {
        QFETCH(int, files);
        QFETCH(bool, album);
        QFETCH(QStringList, captions);
        QFETCH(QString, albumCaption);
        QFETCH(QStringList, bodies);
        QFETCH(QList<int>, attachmentCounts);
        SendHostFixture s;
        s.host.state.replyToId = 70;
        s.host.state.referencedStatus = kStatus;
        // Tying view-once to the album flag covers both values without another column: album rows
        // expect view_once to be true, separate rows expect it false or absent.
        MediaSendRequest request{.captions = captions, .sendAsAlbum = album, .albumCaption = albumCaption, .isViewOnce = album};
        for (int i = 0; i < files; ++i)
            request.files.append(s.file(QStringLiteral("m%1.jpg").arg(i)));
        s.sender.sendMedia(request);
        QVERIFY(!s.host.state.referencedStatus); // consumed at once
        QTRY_COMPARE(s.messagePosts().size(), bodies.size());
        // The reply target may clear later than the status reference, which is checked right after
        // the call, so this one is waited for.
        QTRY_VERIFY(!s.host.state.replyToId);
        s.f.settled();
        const QList<StandRequest> posts = s.messagePosts();
        // Counting again after settling catches an extra POST that came in after the expected
        // number had been reached.
        QCOMPARE(posts.size(), bodies.size());
        for (qsizetype i = 0; i < posts.size(); ++i) {
            const QJsonObject body = posts[i].json();
            // The dash stands for a body key that is absent, so a message that sends an empty body
            // does not pass for one that sends none.
            QCOMPARE(body.contains("body") ? body.value("body").toString() : QStringLiteral("-"), bodies[i]);
            QCOMPARE(body.value("attachments").toArray().size(), attachmentCounts[i]);
            QCOMPARE(body.contains("reply_to_id"), i == 0);
            QCOMPARE(body.contains("referenced_status_id"), i == 0);
            QCOMPARE(body.value("view_once").toBool(), album);
        }
        QTRY_COMPARE(s.shown().size(), bodies.size());
        for (const Message &m : s.shown())
            QVERIFY(m.id > 0);
    }

    // The second of three videos is refused: the first is sent, the second shows failed with one
    // toast, the third waits behind it and is never sent before it; the failed one keeps its
    // file for a retry.
    void failedBatchStopsTheRest()
    {
        SendHostFixture s;
        int calls = 0;
        // The handler counts the POSTs and refuses only the second. The others get a copy with id
        // 9100 plus the count, so the first video becomes 9101.
        s.f.server.overrideRoute(QStringLiteral("POST"), s.messagesPattern(), [&calls](const StandRequest &r) {
            if (++calls == 2)
                return StandResponse::error(422, QStringLiteral("Too big"));
            return StandResponse::json(QJsonObject{{"data", QJsonObject{{"id", 9100 + calls}, {"conversation_id", 1}, {"sender_id", 1},
                                                                       {"body", r.json().value("body")}, {"client_uuid", r.json().value("client_uuid")},
                                                                       {"created_at", "2026-01-05T10:00:00Z"}}}},
                                       201);
        });
        s.host.state.replyToId = 70;
        const QStringList videos{s.file(QStringLiteral("v1.mp4")), s.file(QStringLiteral("v2.mp4")), s.file(QStringLiteral("v3.mp4"))};
        s.sender.sendMedia({.files = videos});
        QTRY_VERIFY(s.toast().startsWith(QStringLiteral("Failed to send media: ")));
        QCOMPARE(s.toast().count(QStringLiteral("Failed to send")), 1);
        s.f.sandbox.clock().advance(ChatSender::kLongestPauseMs);
        s.f.settled();
        // Two calls are the first video and the refused second; a third would mean that the last
        // video had overtaken the failed one.
        QCOMPARE(calls, 2);
        const QList<Message> shown = s.shown();
        QCOMPARE(shown.size(), 3);
        QCOMPARE(shown[0].id, 9101);
        QCOMPARE(shown[1].sendState, std::optional<SendState>(SendState::Failed));
        QVERIFY(shown[1].attachments.first().isVideo);
        // Either waiting state is accepted here; what matters is that the entry is not failed and
        // has no service id.
        QVERIFY(isWaitingToSend(shown[2].sendState) && shown[2].id == 0);
        QCOMPARE(s.messagePosts().first().json().value("reply_to_id").toInteger(), 70);
        const std::optional<Draft> failed = s.session().sender().draftOf(*shown[1].clientId);
        QVERIFY(failed && std::holds_alternative<MediaDraft>(*failed));
        // The kept draft holds only the second video, so a retry cannot send the first one again.
        QCOMPARE(std::get<MediaDraft>(*failed).files, QStringList{videos[1]});
    }

    // Offline, two pictures sent separately: two queued entries shown as pictures, two kept
    // drafts (only the first with the reply and the references), one toast.
    void offlineMediaIsQueued()
    {
        SendHostFixture s;
        s.goOffline();
        s.host.state.replyToId = 70;
        s.host.state.referencedStatus = kStatus;
        const QStringList files{s.file(QStringLiteral("q1.png")), s.file(QStringLiteral("q2.png"))};
        s.sender.sendMedia({.files = files, .captions = {"one"}});
        // The toast is waited for first; by then both entries and both rows must be in place,
        // since they are checked without waiting.
        QTRY_COMPARE(s.toast(), QString::fromUtf8(ChatMessageSender::kMediaQueuedToast));
        QCOMPARE(s.shown().size(), 2);
        for (const Message &m : s.shown()) {
            QCOMPARE(m.sendState, std::optional<SendState>(SendState::Queued));
            QVERIFY(m.attachments.first().isImage);
        }
        // The rows come back in the order of the files, which the checks on drafts[0] and
        // drafts[1] depend on.
        const QList<PendingSendRow> rows = s.pendingRows();
        QCOMPARE(rows.size(), 2);
        QList<MediaDraft> drafts;
        for (const PendingSendRow &row : rows) {
            const std::optional<Draft> draft = SendDraft::fromJson(QJsonDocument::fromJson(row.draftJson.toUtf8()).object());
            QVERIFY(draft && std::holds_alternative<MediaDraft>(*draft));
            drafts.append(std::get<MediaDraft>(*draft));
        }
        QCOMPARE(drafts[0].files, QStringList{files[0]});
        QCOMPARE(drafts[0].caption, QStringLiteral("one"));
        QCOMPARE(drafts[0].replyTo, std::optional<qint64>(70));
        QCOMPARE(drafts[0].references.statusId, std::optional<qint64>(41));
        QCOMPARE(QJsonDocument::fromJson(drafts[0].references.previewJson->toUtf8()).object().value("referenced_status").toObject().value("id").toInteger(),
                 41);
        QCOMPARE(drafts[1].files, QStringList{files[1]});
        QCOMPARE(drafts[1].caption, QString());
        QCOMPARE(drafts[1].replyTo, std::nullopt);
        // Comparing with an empty value covers all the reference fields at once, including the
        // preview, so nothing of the first message may leak into the second.
        QCOMPARE(drafts[1].references, SendReferences{});
        QVERIFY(!s.host.state.replyToId);
        QVERIFY(s.messagePosts().isEmpty());
    }

    void viewShowsQueuedAndFailedEntries_data()
    {
        // The rows come from the shared theme helper, so the whole scenario below runs once for
        // each theme and saves a picture for each.
        addThemeRows();
    }
    // In the chat view: Enter offline queues, the queue goes out when the network is back, a
    // refused send shows the red mark, and tapping it sends that entry again.
    void viewShowsQueuedAndFailedEntries()
    {
        const ThemeRow theme = useThemeRow();
        {
            ChatViewFixture f;
            StandChatWorld::Chat &chat = f.emptyConversation(SendHostFixture::kPeer);
            ChatView &view = f.open(chat, SendHostFixture::kPeer);
            QTRY_VERIFY(!view.state().isLoading);
            // The channel must be connected before anything is sent, or the echo that is checked
            // at the end might never arrive.
            f.waitForChannel(chat.id);
            // Typing goes through real key events on the focused field, so the Return key's own
            // handling is tested and not just the sender.
            const auto type = [&view](const QString &text) {
                view.messageField()->setFocus();
                QTest::keyClicks(view.messageField(), text);
                QTest::keyClick(view.messageField(), Qt::Key_Return);
            };
            // Returns a copy, or a default message when no body matches. Callers therefore also
            // test for an id above 0, which keeps them waiting while the entry is missing.
            const auto shown = [&view](const QString &body) {
                for (const Message &m : view.state().messages)
                    if (m.body == body)
                        return m;
                return Message();
            };
            f.network.change({ConnectionKind::None});
            // The provider learns of the change after the network reports it, so typing before
            // this wait could send the message online.
            QTRY_VERIFY(!f.container.read(connectivityProvider).isOnline());
            type(QStringLiteral("Written in the tunnel"));
            QTRY_COMPARE(view.state().messages.size(), 1);
            QCOMPARE(view.state().messages.first().sendState, std::optional<SendState>(SendState::Queued));

            f.network.change({ConnectionKind::Wifi});
            QTRY_VERIFY(f.container.read(connectivityProvider).isOnline());
            // What the program's connectivity hook does when the network returns.
            f.container.read(chatSessionProvider).sender().resume();
            QTRY_VERIFY(shown(QStringLiteral("Written in the tunnel")).id > 0);

            f.server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/conversations/{id}/messages"), 422);
            // Written after the first reached the service (which stamped it with the real time).
            f.sandbox.clock().setNow(QDateTime::currentDateTime().addSecs(1));
            type(QStringLiteral("This one is refused"));
            // The newest message is expected at the end of the list, and the bubble looked up
            // below is likewise the last item of the history widget.
            QTRY_COMPARE(view.state().messages.last().body, QStringLiteral("This one is refused"));
            QTRY_COMPARE(view.state().messages.last().sendState, std::optional<SendState>(SendState::Failed));
            HistoryListWidget *history = view.historyList();
            auto *bubble = dynamic_cast<MessageBubble *>(history->itemAt(history->count() - 1));
            // The cast gives null if the last item is some other kind of row, so this must hold
            // before the bubble is used.
            QVERIFY(bubble);
            QCOMPARE(bubble->deliveryMark(), MessageBubbleRules::DeliveryMark::Failed);
            SnackbarHelper::removeCurrent();
            // A widget released with deleteLater() stays until its deferred delete event is
            // handled. Forcing that here keeps the removed toast out of the picture.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            saveScreenshot(&f.window, theme.picture(QStringLiteral("chat_send_queued_failed")));

            f.server.clearOverrides();
            // The retry is triggered by the kind of hit and not by a mouse position, so the test
            // does not depend on where the theme draws the mark.
            bubble->activate(HistoryHit{HistoryHit::Kind::Retry});
            // The answer marks it "sent"; the channel's echo of the same message may follow.
            const auto refused = [&shown] { return shown(QStringLiteral("This one is refused")); };
            QTRY_VERIFY(refused().id > 0 && !ConversationMessageList::isUnsent(refused()));
            f.quiet();
            // One queued and one refused message make two entries; neither the retry nor the echo
            // may add a third.
            QCOMPARE(view.state().messages.size(), 2);
        }
    }
};

// The moc include after this is needed because the Q_OBJECT class is declared in a source file;
// without it the class's meta-object code would be missing at link time.
CORVESSA_TEST(ChatSenderTest)
#include "tst_chat_sender.moc"
