/*
 * Keeps uploaded files in a map ordered by id and describes them as message attachments. add()
 * settles name, type and size once, and attachmentJson() later builds its answer from those stored
 * fields alone, taking the address from urlOf().
 */
#include "stand_uploads.h"

#include <QMimeDatabase>

StandUploads::File &StandUploads::add(const QString &name, const QString &mimeType, QByteArray bytes, bool voiceNote, bool sharedAsDocument)
{
    File file;
    file.id = ++lastId;
    // Cuts at the last slash, then at the last backslash: "C:\docs/a\b.pdf" becomes "a\b.pdf" and
    // then "b.pdf". A name that ends in a separator becomes empty.
    file.name = name.section(u'/', -1).section(u'\\', -1);
    const bool generic = mimeType.isEmpty() || mimeType == QLatin1String("application/octet-stream");
    // Judges by the ending alone, without looking at the bytes; an unknown ending gives the
    // generic type again.
    file.mimeType = generic ? QMimeDatabase().mimeTypeForFile(file.name, QMimeDatabase::MatchExtension).name() : mimeType;
    file.size = bytes.size();
    file.voiceNote = voiceNote;
    file.sharedAsDocument = sharedAsDocument;
    file.bytes = std::move(bytes);
    return files.insert(file.id, file).value();
}

const StandUploads::File *StandUploads::find(qint64 id) const
{
    const auto it = files.constFind(id);
    return it == files.constEnd() ? nullptr : &it.value();
}

QString StandUploads::urlOf(qint64 id, const QString &origin)
{
    return origin + QStringLiteral("/storage/attachments/%1").arg(id);
}

QJsonObject StandUploads::attachmentJson(const File &file)
{
    const QString kind = file.mimeType.section(u'/', 0, 0);
    const bool media = kind == QLatin1String("image") || kind == QLatin1String("video") || kind == QLatin1String("audio");
    // A photo shared as a document keeps its image "mime_type" but gets the type "file".
    QJsonObject json{{"id", file.id},
                     {"url", urlOf(file.id)},
                     {"mime_type", file.mimeType},
                     {"original_name", file.name},
                     {"original_size", file.size},
                     {"size", file.size},
                     {"type", media && !file.sharedAsDocument ? kind : QStringLiteral("file")}};
    if (file.voiceNote)
        json.insert("is_voicenote", true);
    if (file.sharedAsDocument)
        json.insert("shared_as_document", true);
    return json;
}
