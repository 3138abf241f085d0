#include "features/media_gallery/media_repository.h"
#include "media_gallery_fixture.h"
#include "stand_media_gallery.h"
#include "test_registry.h"

#include <QSignalSpy>
#include <QTest>

class MediaRepositoryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyShapeOfTheAnswerGivesTheSameMedia_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("shape");
        for (const bool group : {false, true})
            for (const QString &shape : StandMediaGallery::shapes())
                QTest::addRow("%s %s", group ? "group" : "conversation", qPrintable(shape)) << group << shape;
    }

    void everyShapeOfTheAnswerGivesTheSameMedia()
    {
        QFETCH(bool, group);
        QFETCH(QString, shape);
        MediaGalleryFixture f;
        const qint64 id = f.sharedMediaChat(group).id;
        // The shape belongs to one chat and must be set before the repository asks for it.
        f.server.world().mediaGallery.setShape(group, id, shape);
        MediaRepository &repository = f.container.read(mediaRepositoryProvider);
        const MediaGalleryData data = await(group ? repository.getGroupMediaGallery(id) : repository.getConversationMediaGallery(id));

        QCOMPARE(data.images.size(), 1);
        QCOMPARE(data.images[0].url, f.storage(QStringLiteral("beach.jpg")));
        QCOMPARE(data.images[0].originalName, std::optional<QString>(QStringLiteral("beach.jpg")));
        QCOMPARE(data.videos.size(), 1);
        QCOMPARE(data.videos[0].thumbnailUrl, std::optional<QString>(f.storage(QStringLiteral("clip_poster.jpg"))));
        QCOMPARE(data.documents.size(), 1);
        QCOMPARE(data.documents[0].url, f.storage(QStringLiteral("report.pdf?sig=1")));
        QCOMPARE(data.documents[0].id, 903);
        // The bare file records carry no message texts, so no links.
        const bool messages = shape != u"array" && shape != u"items";
        QCOMPARE(data.links.size(), messages ? 2 : 0);
        if (messages) {
            // The first link has a title and the second has none. The full stop at the end of "b."
            // is kept as part of the address.
            QCOMPARE(data.links[0], (MediaGalleryLink{QStringLiteral("https://news.example/a"), QStringLiteral("A story")}));
            QCOMPARE(data.links[1], (MediaGalleryLink{QStringLiteral("https://docs.example/b."), std::nullopt}));
        }
    }

    void aFailedRequestIsWrapped()
    {
        MediaGalleryFixture f;
        f.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations/{id}/media"), 500, QJsonObject{{"message", "Storage is down"}});
        MediaRepository &repository = f.container.read(mediaRepositoryProvider);
        QString text;
        // If nothing is thrown, the text stays empty and the comparison after the block fails, so
        // no separate failure call is needed.
        try {
            (void)await(repository.getConversationMediaGallery(11));
        } catch (const MediaGalleryException &e) {
            text = e.message();
        }
        QCOMPARE(text, QStringLiteral("Failed to load conversation media (HTTP 500): Storage is down"));
        // Someone else's group: the service's own refusal.
        MediaGalleryFixture stranger(3);
        // The group has members 1 and 2 while this fixture is signed in as user 3, so the server
        // answers 403.
        const qint64 group = stranger.server.world().chats().createGroup(1, QStringLiteral("Private"), QStringLiteral("group"), QString(), {1, 2}).id;
        try {
            (void)await(stranger.container.read(mediaRepositoryProvider).getGroupMediaGallery(group));
            // Without this line a request that succeeded would pass the test unnoticed.
            QFAIL("a stranger read the group's media");
        } catch (const MediaGalleryException &e) {
            // Compares just the repository's part, since the rest is the service's own wording.
            QVERIFY2(e.message().startsWith(QStringLiteral("Failed to load group media (HTTP 403): ")), qPrintable(e.message()));
        }
    }

    void theProvidersKeepOneResultPerChatUntilInvalidated()
    {
        MediaGalleryFixture f;
        const qint64 id = f.sharedMediaChat(false).id;
        const QString path = QStringLiteral("/conversations/%1").arg(id);
        MediaGalleryFamily &family = f.container.read(conversationMediaGalleryProvider);
        FutureCell<MediaGalleryData> &cell = family.entry(id);
        QCOMPARE(await(cell.result()).images.size(), 1);
        // Comparing addresses shows that the family hands out the same cell again and not an equal
        // copy.
        QCOMPARE(&family.entry(id), &cell);
        QCOMPARE(await(family.entry(id).result()).videos.size(), 1);
        QCOMPARE(f.mediaRequests(path), 1);

        // A new photo is seen only once the entry is loaded again.
        StandChatWorld::Chat &chat = *f.server.world().chats().chat(StandChatWorld::Kind::Conversation, id);
        // The image type in the attachment is what makes this message count as a second photo.
        f.server.world().chats().addMessage(chat, 1, QString()).attachments.append(
            QJsonObject{{"id", 990}, {"url", "/storage/chat/more.png"}, {"mime_type", "image/png"}});
        QCOMPARE(await(cell.result()).images.size(), 1);
        family.invalidate(id);
        // Invalidating sets the existing cell back to loading, so the reference taken earlier
        // stays usable and its next result comes from the second request.
        QVERIFY(cell.value().isLoading());
        QCOMPARE(await(cell.result()).images.size(), 2);
        QCOMPARE(f.mediaRequests(path), 2);

        // Groups are a family of their own: the same number is another chat (here none).
        FutureCell<MediaGalleryData> &group = f.container.read(groupMediaGalleryProvider).entry(id);
        QVERIFY(&group != &cell);
        // The number belongs to a conversation and no group has it, so the load fails, yet it
        // still counts as one request on the group's path.
        QVERIFY_THROWS_EXCEPTION(CorvessaException, await(group.result()));
        QCOMPARE(f.mediaRequests(QStringLiteral("/groups/%1").arg(id)), 1);
    }
};

CORVESSA_TEST(MediaRepositoryTest)

#include "tst_media_repository.moc"
