#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What a one-to-one message refers to besides its reply target: a status it answers, or a group
// message it answers privately. `previewJson` keeps the previews the bubble shows until the
// service's copy brings its own.
struct SendReferences {
    std::optional<qint64> statusId{};
    std::optional<qint64> groupId{};
    std::optional<qint64> groupMessageId{};
    std::optional<QString> previewJson{};
    friend bool operator==(const SendReferences &, const SendReferences &) = default;
};

// A text, with what it answers.
struct TextDraft {
    QString body;
    std::optional<qint64> replyTo{};
    SendReferences references{};
    friend bool operator==(const TextDraft &, const TextDraft &) = default;
};

// Pictures, videos or other files: one album (several files, one caption) or one file.
struct MediaDraft {
    QStringList files;
    QString caption{};
    std::optional<qint64> replyTo{};
    SendReferences references{};
    bool viewOnce = false;
    bool original = false; // uploaded unchanged (a sticker), not compressed for the chat
    friend bool operator==(const MediaDraft &, const MediaDraft &) = default;
};

// A recorded voice note, uploaded as recorded.
struct VoiceDraft {
    QString file;
    std::optional<qint64> replyTo{};
    SendReferences references{};
    friend bool operator==(const VoiceDraft &, const VoiceDraft &) = default;
};

// A poll as the poll composer wrote it (question, options, flags); groups only.
struct PollDraft {
    QJsonObject poll;
    friend bool operator==(const PollDraft &, const PollDraft &) = default;
};

// A contact of the user's directory, shared as a card.
struct ContactDraft {
    qint64 contactId = 0;
    QString name{}; // shown on the pending card
    friend bool operator==(const ContactDraft &, const ContactDraft &) = default;
};

// A place on the map.
struct LocationDraft {
    double latitude = 0;
    double longitude = 0;
    std::optional<QString> address{};
    std::optional<QString> placeName{};
    friend bool operator==(const LocationDraft &, const LocationDraft &) = default;
};

// A copy of a message the service has (its server id) in another chat. `body` is what the pending
// message shows until the service's copy comes.
struct ForwardDraft {
    qint64 messageId = 0;
    QString body{};
    friend bool operator==(const ForwardDraft &, const ForwardDraft &) = default;
};

// Everything a user can send into a chat. A draft is stored with its pending message until the
// service has taken it, so it is plain data: texts, ids and local file paths.
using Draft = std::variant<TextDraft, MediaDraft, VoiceDraft, PollDraft, ContactDraft, LocationDraft, ForwardDraft>;

namespace SendDraft {
// The stored form, {"kind": …, fields}; read back equal.
[[nodiscard]] QJsonObject toJson(const Draft &draft);
// None when the stored form names no kind this build knows or lacks what its kind needs.
[[nodiscard]] std::optional<Draft> fromJson(const QJsonObject &json);
// The local files a send uploads, in order.
[[nodiscard]] QStringList files(const Draft &draft);
// The text the pending message shows: the body, the caption, or none.
[[nodiscard]] QString text(const Draft &draft);
} // namespace SendDraft
