/*
 * Turns the service's media answer into lists of images, videos, documents and links.
 * extractGalleryList() finds the array within the answer, and parseMediaGalleryList() passes its
 * entries one at a time to a GallerySorter, whose collected result is taken at the end. The outer
 * shape is checked strictly and throws, while the fields within an entry are read leniently, so an
 * odd file record costs at most itself.
 */
#include "features/media_gallery/media_gallery_data.h"

#include "core/json/json_reader.h"
#include "utils/storage_url.h"

#include <QRegularExpression>
#include <QSet>

using namespace Json;

namespace {

// "http://" or "https://" and everything up to a blank, "<", ">", '"', ")" or "]"; a full stop
// right after a link stays part of it.
const QRegularExpression &urlPattern()
{
    // Compiled at the first call and shared by the later ones.
    static const QRegularExpression pattern(QStringLiteral(R"(https?://[^\s<>")\]]+)"), QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

std::optional<QString> textOf(const QJsonObject &o, std::initializer_list<QString> keys)
{
    // Only the first key present is converted; when it yields no text, the later names aren't
    // tried.
    return asText(firstPresent(o, keys));
}

// Accepts an integer or its decimal text: 42 and "42" both give 42, while "42a" or text beyond 64
// bits gives nothing.
std::optional<qint64> intField(const QJsonValue &v)
{
    if (isInteger(v))
        return v.toInteger();
    if (v.isString()) {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok, 10);
        if (ok)
            return n;
    }
    return std::nullopt;
}

// A file address as sent, made absolute when it is a path under the service's storage.
QString storageAddress(const QString &sent, const StorageUrlResolver &urls)
{
    // An address the resolver returns nothing for is kept as it was sent.
    return urls.resolve(sent).value_or(sent);
}

// Gives a general MIME type for a record that names only its kind. An unknown kind gives an empty
// string, which readTolerantly() replaces only after it has worked out the flags.
QString mimeForType(const QString &type)
{
    if (type == u"image")
        return QStringLiteral("image/jpeg");
    if (type == u"video")
        return QStringLiteral("video/mp4");
    if (type == u"document")
        return QStringLiteral("application/octet-stream");
    if (type == u"audio")
        return QStringLiteral("audio/mpeg");
    return {};
}

// A file record read key by key, for records the strict attachment reader refuses or that lack
// the kind flags.
std::optional<MessageAttachment> readTolerantly(const QJsonObject &map, const StorageUrlResolver &urls)
{
    const QString type = textOf(map, {QStringLiteral("type")}).value_or(QString());
    QString mime = textOf(map, {QStringLiteral("mime_type"), QStringLiteral("mimeType")}).value_or(QString());
    // The kind only fills a gap: "image/png" with type "image" stays "image/png".
    if (mime.isEmpty())
        mime = mimeForType(type);
    const QString url = textOf(map, {QStringLiteral("url"), QStringLiteral("file_url"), QStringLiteral("src")}).value_or(QString());
    // Without an address there is nothing to open, so the record is dropped.
    if (url.isEmpty())
        return std::nullopt;
    const bool shared = isTrue(map.value(QStringLiteral("shared_as_document")));
    const bool voice = isTrue(map.value(QStringLiteral("is_voicenote")));
    MessageAttachment a;
    a.isImage = isTrue(map.value(QStringLiteral("is_image"))) || (!shared && mime.startsWith(QLatin1String("image/"))) || type == u"image";
    a.isVideo = isTrue(map.value(QStringLiteral("is_video"))) || (!shared && mime.startsWith(QLatin1String("video/"))) || type == u"video";
    a.isAudio = isTrue(map.value(QStringLiteral("is_audio"))) || voice || mime.startsWith(QLatin1String("audio/")) || type == u"audio";
    // Overrides the flags set above. A picture with type "image" and shared_as_document has
    // isImage true until here and ends up as a document only. Audio isn't cleared, so
    // addAttachment() still leaves out an audio file shared this way.
    if (shared) {
        a.isImage = false;
        a.isVideo = false;
    }
    // The last condition catches the rest: a record with an unknown type and no MIME type or flags
    // becomes a document and isn't lost.
    a.isDocument = isTrue(map.value(QStringLiteral("is_document"))) || shared || type == u"document" || type == u"file"
                   || !(a.isImage || a.isVideo || a.isAudio);
    // 0 stands for an id that is missing or not a number.
    a.id = intField(map.value(QStringLiteral("id"))).value_or(0);
    a.url = storageAddress(url, urls);
    a.mimeType = mime.isEmpty() ? QStringLiteral("application/octet-stream") : mime;
    a.originalName = textOf(map, {QStringLiteral("original_name"), QStringLiteral("name"), QStringLiteral("filename")});
    a.sharedAsDocument = shared;
    a.isVoicenote = voice;
    if (const std::optional<QString> thumb = textOf(map, {QStringLiteral("thumbnail_url"), QStringLiteral("thumb")}))
        a.thumbnailUrl = storageAddress(*thumb, urls);
    return a;
}

std::optional<MessageAttachment> parseAttachment(const QJsonObject &map, const StorageUrlResolver &urls)
{
    // One of these three flags is enough to try the strict reader; a record with just "is_audio"
    // goes straight to the tolerant one.
    if (map.contains(QStringLiteral("is_image")) || map.contains(QStringLiteral("is_video")) || map.contains(QStringLiteral("is_document"))) {
        try {
            MessageAttachment a = MessageAttachment::fromJson(map, urls);
            // An empty address is final here; only a format exception leads to the second reading.
            if (a.url.isEmpty())
                return std::nullopt;
            return a;
        } catch (const JsonFormatException &) {
            // A value of an unexpected kind: the key-by-key reading below still gets the file.
        }
    }
    return readTolerantly(map, urls);
}

// Anything but a list counts as empty, and elements that aren't objects are skipped without an
// error.
QList<QJsonObject> objectsOf(const QJsonValue &list)
{
    QList<QJsonObject> objects;
    if (!list.isArray())
        return objects;
    for (const QJsonValue &v : list.toArray())
        if (v.isObject())
            objects.append(v.toObject());
    return objects;
}

// Collects over all entries of one answer, so a link repeated in a later message is still
// recognised. It keeps a reference to the resolver, which must outlive it.
class GallerySorter {
public:
    explicit GallerySorter(const StorageUrlResolver &urls) : _urls(urls) {}

    void addEntry(const QJsonObject &entry)
    {
        // Previews come before the body because the first sighting of an address wins: a link with
        // a preview title that also stands in the same message's text is kept once, with its
        // title.
        for (const char *key : {"link_previews", "links"})
            for (const QJsonObject &link : objectsOf(entry.value(QLatin1String(key))))
                addLink(asText(link.value(QStringLiteral("url"))).value_or(QString()), asText(link.value(QStringLiteral("title"))));
        const QString body = asText(entry.value(QStringLiteral("body"))).value_or(QString());
        QRegularExpressionMatchIterator matches = urlPattern().globalMatch(body);
        while (matches.hasNext())
            addLink(matches.next().captured(0), std::nullopt);

        QList<QJsonObject> files;
        for (const char *key : {"attachments", "media", "files"})
            files += objectsOf(entry.value(QLatin1String(key)));
        // The entry itself is read as a file only when the three lists gave none, so a message
        // with attachments isn't also counted as one.
        if (files.isEmpty() && isBareFile(entry))
            files.append(entry);
        for (const QJsonObject &file : files)
            addAttachment(file);
    }

    // Moves the result out, so it is to be called once, after the last entry.
    MediaGalleryData take() { return std::move(_data); }

private:
    static bool isBareFile(const QJsonObject &entry)
    {
        // An address is enough whatever the type. The type test below also admits a record whose
        // address is under "src", a name readTolerantly() accepts.
        if (present(entry, QStringLiteral("url")) || present(entry, QStringLiteral("file_url")))
            return true;
        const QJsonValue type = entry.value(QStringLiteral("type"));
        return type == QJsonValue(QStringLiteral("image")) || type == QJsonValue(QStringLiteral("video"))
               || type == QJsonValue(QStringLiteral("document")) || type == QJsonValue(QStringLiteral("file"));
    }

    void addLink(const QString &text, const std::optional<QString> &title)
    {
        const QString url = text.trimmed();
        // The comparison is exact after trimming: two addresses that differ only in letter case
        // stay two links.
        if (url.isEmpty() || _seenLinks.contains(url))
            return;
        _seenLinks.insert(url);
        _data.links.append({url, title});
    }

    void addAttachment(const QJsonObject &map)
    {
        std::optional<MessageAttachment> a = parseAttachment(map, _urls);
        if (!a)
            return;
        // The order settles files with several flags: one marked both image and video goes to the
        // images alone. Documents take what is left, except audio.
        if (a->isImage)
            _data.images.append(std::move(*a));
        else if (a->isVideo)
            _data.videos.append(std::move(*a));
        else if (!a->isAudio)
            _data.documents.append(std::move(*a));
    }

    const StorageUrlResolver &_urls;
    MediaGalleryData _data;
    QSet<QString> _seenLinks;
};

} // namespace

QJsonArray extractGalleryList(const QJsonValue &body)
{
    if (body.isArray())
        return body.toArray();
    if (!body.isObject())
        return {};
    const QJsonObject object = body.toObject();
    for (const char *key : {"data", "items", "messages", "media"}) {
        const QJsonValue list = object.value(QLatin1String(key));
        // A null moves on to the next key, so {"data": null, "items": [...]} gives the items. An
        // empty list doesn't: it is returned as it is.
        if (list.isUndefined() || list.isNull())
            continue;
        if (!list.isArray())
            throw JsonFormatException(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
        return list.toArray();
    }
    return {};
}

MediaGalleryData parseMediaGalleryList(const QJsonArray &entries, const StorageUrlResolver &urls)
{
    GallerySorter sorter(urls);
    for (const QJsonValue &entry : entries) {
        if (entry.isNull())
            continue;
        // One malformed entry fails the whole answer; the lists gathered so far are discarded with
        // the sorter.
        if (!entry.isObject())
            throw JsonFormatException(QStringLiteral("A media entry is not an object"));
        sorter.addEntry(entry.toObject());
    }
    return sorter.take();
}
