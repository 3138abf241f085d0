#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

// The files uploaded through POST /attachments, by id, each with the name, type and size it came
// with, so the messages that carry them show a photo as a photo and a document under its name,
// and "/storage/attachments/<id>" serves the bytes back.
struct StandUploads {
    struct File {
        qint64 id = 0;
        QString name;     // the base name the client gave
        QString mimeType;
        qint64 size = 0;
        bool voiceNote = false;
        bool sharedAsDocument = false;
        QByteArray bytes;
    };

    // Keeps a new upload under the next id. An empty or generic `mimeType` is taken from the
    // name's ending; the name is cut to its base name by either separator.
    File &add(const QString &name, const QString &mimeType, QByteArray bytes, bool voiceNote, bool sharedAsDocument);
    [[nodiscard]] const File *find(qint64 id) const;
    // "/storage/attachments/<id>", under the origin when one is given.
    [[nodiscard]] static QString urlOf(qint64 id, const QString &origin = {});
    // The attachment as a message carries it: url, mime type, original name and size, and the
    // kind ("image", "video", "audio" or "file") its type makes it.
    [[nodiscard]] static QJsonObject attachmentJson(const File &file);

    QMap<qint64, File> files;
    qint64 lastId = 4000;
};
