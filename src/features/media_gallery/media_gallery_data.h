#pragma once

#include "core/models/message.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// A web link shared in a chat: the trimmed address (never empty) and its preview title, if any.
struct MediaGalleryLink {
    QString url;
    std::optional<QString> title;
    friend bool operator==(const MediaGalleryLink &, const MediaGalleryLink &) = default;
};

// A chat's shared media sorted for the shared-media screen, each list in the order the service
// listed it. Audio (voice notes included) is left out.
struct MediaGalleryData {
    QList<MessageAttachment> images;
    QList<MessageAttachment> videos;
    QList<MessageAttachment> documents;
    QList<MediaGalleryLink> links;

    [[nodiscard]] bool isEmpty() const { return images.isEmpty() && videos.isEmpty() && documents.isEmpty() && links.isEmpty(); }
};

// The entries of a media answer: the first of "data", "items", "messages", "media" that is
// present and not null, the body itself when it is a list, else none. Throws JsonFormatException
// when that entry is not a list.
[[nodiscard]] QJsonArray extractGalleryList(const QJsonValue &body);

// Sorts the entries (messages with attachments, or bare file records) into the four lists and
// gathers links from "link_previews", "links" and web addresses in "body", each address once.
// File addresses that are relative paths are made absolute by `urls`.
// Throws JsonFormatException when an entry is neither null nor an object.
[[nodiscard]] MediaGalleryData parseMediaGalleryList(const QJsonArray &entries, const StorageUrlResolver &urls);
