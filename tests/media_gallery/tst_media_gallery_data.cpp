/*
 * Checks how the server's answer about a chat's media becomes a gallery, using literal JSON and
 * thrown exceptions instead of a network. One step finds the list inside the answer, the next
 * sorts its entries into images, videos, documents and links, and failures of a load are wrapped
 * into one readable text. The base address must be loaded before the tests, because relative paths
 * are resolved against it. Most cases are table rows, compared through a short text form of the
 * gallery.
 */
#include "core/api/api_exception.h"
#include "core/json/json_reader.h"
#include "features/media_gallery/media_repository.h"
#include "media_gallery_fixture.h"
#include "test_registry.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// JSON written with single quotes, which keeps the tables readable.
QJsonValue json(const char *text)
{
    // Every single quote is replaced, so no value in the tables may contain an apostrophe. Text
    // that does not parse ends up as an empty object, not as an error.
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(text).replace('\'', '"'));
    return doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object());
}

QStringList urls(const QList<MessageAttachment> &list)
{
    QStringList out;
    for (const MessageAttachment &a : list)
        out.append(a.url);
    return out;
}

// "i:<url>", "v:<url>", "d:<url>", "l:<url>|<title>" for every item, in list order.
QStringList summary(const MediaGalleryData &data)
{
    // Items are grouped by kind, so expected lists name images first, then videos, documents and
    // links, whatever the order of the input.
    QStringList out;
    for (const QString &u : urls(data.images))
        out.append(QStringLiteral("i:") + u);
    for (const QString &u : urls(data.videos))
        out.append(QStringLiteral("v:") + u);
    for (const QString &u : urls(data.documents))
        out.append(QStringLiteral("d:") + u);
    for (const MediaGalleryLink &l : data.links)
        out.append(QStringLiteral("l:") + l.url + (l.title ? u'|' + *l.title : QString()));
    return out;
}

// An empty result means that nothing was thrown, so callers test for a failure with !isEmpty().
QString failureText(const std::function<void()> &body)
{
    try {
        body();
    } catch (...) {
        return describeException(std::current_exception());
    }
    return {};
}

} // namespace

class MediaGalleryDataTest : public QObject {
    Q_OBJECT

    // The storage origin relative paths resolve under.
    TestSandbox _sandbox;
    ProviderContainer _container;

private Q_SLOTS:
    void initTestCase()
    {
        _sandbox.env().loadFromText(QStringLiteral("API_BASE_URL=https://h.example/api/v1"));
        _sandbox.install(_container);
    }


    void extractsTheListFromEveryShape_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("count");
        // Both keys hold a list here; the count of 1 shows that data is taken before items.
        QTest::newRow("data") << "{'data':[{'type':'image','url':'a'}],'items':[1,2]}" << 1;
        // The null is still counted, as entries are not looked at until the sorting step, which
        // skips it.
        QTest::newRow("bare list") << "[{'type':'image','url':'a'},null]" << 2;
        // A key holding null counts as absent, so the search goes on to the next one.
        QTest::newRow("null items, then media") << "{'items':null,'media':[{},{},{}]}" << 3;
        QTest::newRow("messages") << "{'messages':[]}" << 0;
        QTest::newRow("no known key") << "{'result':[1]}" << 0;
    }

    void extractsTheListFromEveryShape()
    {
        QFETCH(QString, body);
        QFETCH(int, count);
        QCOMPARE(extractGalleryList(json(body.toUtf8().constData())).size(), count);
    }

    void aListThatIsNoListFailsTheLoad()
    {
        // A known key with something other than a list is an error, whereas an unknown key or a
        // bare string gives an empty list.
        QVERIFY(!failureText([] { (void)extractGalleryList(json("{'data':{'items':[]}}")); }).isEmpty());
        // An entry that is neither null nor an object fails the whole load instead of being
        // skipped.
        QVERIFY(!failureText([this] { (void)parseMediaGalleryList(json("[1]").toArray(), StorageUrlResolver(_sandbox.env())); }).isEmpty());
        QCOMPARE(extractGalleryList(QJsonValue(QStringLiteral("text"))).size(), 0);
    }

    void sortsEntries_data()
    {
        QTest::addColumn<QString>("entries");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("bare image record, relative path resolved")
            << "[{'type':'image','url':'/storage/chat/a.jpg'}]" << QStringList{"i:https://h.example/storage/chat/a.jpg"};
        // The record has a type, so file_url is accepted as its address; the thumbnail does not
        // show in the summary.
        QTest::newRow("path without storage/ gets it")
            << "[{'type':'video','file_url':'chat/v.mp4','thumb':'chat/v.jpg'}]" << QStringList{"v:https://h.example/storage/chat/v.mp4"};
        QTest::newRow("flags present, url empty, link only in file_url: nothing")
            << "[{'is_image':true,'url':'','file_url':'https://x/a.jpg'}]" << QStringList{};
        // The MIME type says image, but the flag wins.
        QTest::newRow("shared as document stays a document")
            << "[{'attachments':[{'url':'https://x/p.png','mime_type':'image/png','shared_as_document':true}]}]" << QStringList{"d:https://x/p.png"};
        QTest::newRow("audio dropped, voice note dropped")
            << "[{'attachments':[{'url':'https://x/a.ogg','mime_type':'audio/ogg'},{'url':'https://x/b','is_voicenote':true}]}]" << QStringList{};
        // The number 1 does not make it a video, so the text/plain type decides and it lands among
        // the documents.
        QTest::newRow("only the boolean true counts")
            << "[{'url':'https://x/a','is_video':1,'mime_type':'text/plain'}]" << QStringList{"d:https://x/a"};
        // "Image" with a capital is no known type, so that record falls back to document. It comes
        // first in the input but last in the result because of the grouping by kind.
        QTest::newRow("type compared exactly, src read only on a typed record") << "[{'type':'Image','url':'https://x/a'},{'type':'image','src':'https://x/b'}]" << QStringList{"i:https://x/b", "d:https://x/a"};
        // QJsonObject keeps its keys sorted, which would give attachments, files, media; the
        // expected order must therefore come from the reader.
        QTest::newRow("attachments, media and files in that order")
            << "[{'files':[{'type':'image','url':'https://x/3'}],'media':[{'type':'image','url':'https://x/2'}],'attachments':[{'type':'image','url':'https://x/1'}]}]"
            << QStringList{"i:https://x/1", "i:https://x/2", "i:https://x/3"};
        QTest::newRow("entry with a type but no address: nothing") << "[{'type':'file'}]" << QStringList{};
        QTest::newRow("message without files is no file") << "[{'body':'hi','type':'text'}]" << QStringList{};
        QTest::newRow("null entries skipped") << "[null,{'type':'image','url':'https://x/a'}]" << QStringList{"i:https://x/a"};
        // The spaces around the preview's address are trimmed first; without that the link in the
        // body would not be seen as the same one.
        QTest::newRow("preview and text give one link, with the title")
            << "[{'link_previews':[{'url':' https://n.example/a ','title':'A'}],'body':'https://n.example/a'}]" << QStringList{"l:https://n.example/a|A"};
        // The second entry repeats b.example and adds nothing, so duplicates are tracked over the
        // whole list and not per message.
        QTest::newRow("links list, then texts, across entries")
            << "[{'links':[{'url':'https://b.example'}],'body':'x https://c.example/x y'},{'body':'again https://b.example'}]"
            << QStringList{"l:https://b.example", "l:https://c.example/x"};
        // The scheme is matched in any case but kept as written. A closing round or angle bracket
        // ends the address, while a full stop is taken as part of it.
        QTest::newRow("full stop stays, bracket ends")
            << "[{'body':'See HTTPS://d.example/p. and (http://e.example/q) <http://f.example>'}]"
            << QStringList{"l:HTTPS://d.example/p.", "l:http://e.example/q", "l:http://f.example"};
        QTest::newRow("case matters for duplicates") << "[{'body':'https://g.example/A https://g.example/a'}]"
                                                     << QStringList{"l:https://g.example/A", "l:https://g.example/a"};
    }

    void sortsEntries()
    {
        QFETCH(QString, entries);
        QFETCH(QStringList, expected);
        QCOMPARE(summary(parseMediaGalleryList(json(entries.toUtf8().constData()).toArray(), StorageUrlResolver(_sandbox.env()))), expected);
    }

    void readsABareRecordKeyByKey()
    {
        const MediaGalleryData data =
            parseMediaGalleryList(json("[{'id':'42','type':'image','url':'chat/a','name':'a.jpg','thumb':'/storage/chat/t.jpg'},"
                                       "{'id':'4x','is_image':true,'url':'https://x/b.png','original_name':7}]")
                                      .toArray(), StorageUrlResolver(_sandbox.env()));
        QCOMPARE(data.images.size(), 2);
        const MessageAttachment &a = data.images[0];
        // The id arrives as the text '42' and is read as a number.
        QCOMPARE(a.id, 42);
        // The record gives no MIME type and its address has no suffix, so image/jpeg has to come
        // from its other keys.
        QCOMPARE(a.mimeType, QStringLiteral("image/jpeg"));
        QCOMPARE(a.originalName, std::optional<QString>(QStringLiteral("a.jpg")));
        QCOMPARE(a.thumbnailUrl, std::optional<QString>(QStringLiteral("https://h.example/storage/chat/t.jpg")));
        QVERIFY(a.isImage && !a.isVideo && !a.isAudio && !a.isDocument);
        // A name of the wrong kind makes the strict reader refuse; the tolerant one still reads it.
        const MessageAttachment &b = data.images[1];
        // '4x' is not a whole number, so the id becomes 0 and not the leading 4.
        QCOMPARE(b.id, 0);
        QCOMPARE(b.originalName, std::optional<QString>(QStringLiteral("7")));
        // The address ends in .png, yet the type stays generic: the suffix of the address is not
        // used for a guess.
        QCOMPARE(b.mimeType, QStringLiteral("application/octet-stream"));
    }

    void wrapErrorTexts_data()
    {
        QTest::addColumn<QString>("kind");
        // Selects the case of the switch in wrapErrorTexts that throws the exception for the row.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("text");
        // The message in the answer's body is preferred to the exception's own text, "HTTP 403".
        QTest::newRow("answered, body message") << "conversation" << 0 << "Failed to load conversation media (HTTP 403): Not a member";
        // This body is a string and not an object, so the exception's own text is used.
        QTest::newRow("answered, no message in body") << "group" << 1 << "Failed to load group media (HTTP 500): Internal Server Error";
        QTest::newRow("no answer") << "group" << 2 << "Failed to load group media (HTTP no response): Connection refused";
        QTest::newRow("bad answer") << "conversation" << 3 << "Failed to load conversation media: \"data\" is not a list";
    }

    void wrapErrorTexts()
    {
        QFETCH(QString, kind);
        QFETCH(int, failure);
        QFETCH(QString, text);
        // Keeps the exception alive after the catch block, so it can be handed over as it would be
        // after a failed load.
        std::exception_ptr error;
        try {
            switch (failure) {
            case 0:
                throw ApiException(ApiException::Kind::BadResponse, QStringLiteral("HTTP 403"), QStringLiteral("/x"), 403,
                                   QJsonObject{{"message", "Not a member"}});
            case 1:
                throw ApiException(ApiException::Kind::BadResponse, QStringLiteral("Internal Server Error"), QStringLiteral("/x"), 500,
                                   QJsonValue(QStringLiteral("<html>")));
            case 2:
                throw ApiException(ApiException::Kind::ConnectionError, QStringLiteral("Connection refused"), QStringLiteral("/x"));
            // Thrown by the real list reader, so the expected text also pins that reader's
            // wording. It carries no HTTP status, and the wrapped text has no bracketed part.
            default:
                (void)extractGalleryList(json("{'data':7}"));
            }
        } catch (...) {
            error = std::current_exception();
        }
        QCOMPARE(MediaRepository::_wrapError(error, kind).message(), text);
    }
};

CORVESSA_TEST(MediaGalleryDataTest)

#include "tst_media_gallery_data.moc"
