#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <algorithm>
#include <optional>
#include <variant>
#include <vector>

// The optional pieces a message carries besides its text, each read once from the service's JSON
// (or the message cache's stored JSON, which uses the same keys) into the fields the program
// shows or acts on. Every fromJson throws JsonFormatException when the piece cannot be used; the
// message then goes on without that piece.

// Who sent a message, as far as the message itself says.
struct MessageSender {
    std::optional<QString> name = std::nullopt;
    std::optional<QString> phone = std::nullopt;
    std::optional<QString> avatarUrl = std::nullopt; // "avatar_url", else "avatar_path", else "avatar"

    [[nodiscard]] static MessageSender fromJson(const QJsonObject &json);
    friend bool operator==(const MessageSender &, const MessageSender &) = default;
};

// A shared place ("location_data"). Needs a numeric "latitude" and "longitude".
struct Location {
    double latitude = 0;
    double longitude = 0;
    std::optional<QString> placeName = std::nullopt;
    std::optional<QString> address = std::nullopt;

    [[nodiscard]] static Location fromJson(const QJsonObject &json);
    friend bool operator==(const Location &, const Location &) = default;
};

// A shared contact card ("contact_data").
struct SharedContact {
    std::optional<QString> displayName = std::nullopt;
    std::optional<QString> phone = std::nullopt;
    std::optional<QString> email = std::nullopt;

    [[nodiscard]] static SharedContact fromJson(const QJsonObject &json);
    friend bool operator==(const SharedContact &, const SharedContact &) = default;
};

// The call a call message stands for ("call_data").
struct CallCard {
    std::optional<QString> type = std::nullopt;   // "voice" or "video"
    std::optional<QString> status = std::nullopt; // "calling", "ongoing", "ended", "missed"…
    bool missed = false;
    std::optional<qint64> durationSeconds = std::nullopt; // see callDurationSeconds
    std::optional<QString> callLink = std::nullopt;
    std::optional<qint64> sessionId = std::nullopt; // an integer, a number truncated or a numeric text
    std::optional<qint64> groupId = std::nullopt;
    bool isGroup = false;

    [[nodiscard]] bool isVideo() const { return type == QStringLiteral("video"); }
    [[nodiscard]] QString link() const { return callLink.value_or(QString()); }
    [[nodiscard]] static CallCard fromJson(const QJsonObject &json);
    friend bool operator==(const CallCard &, const CallCard &) = default;
};

// One entry of "link_previews". Needs a text "url".
struct LinkPreview {
    QString url{};
    std::optional<QString> siteName = std::nullopt;
    std::optional<QString> title = std::nullopt;
    std::optional<QString> description = std::nullopt;
    std::optional<QString> image = std::nullopt;
    std::optional<QString> entityType = std::nullopt; // "entity_type", what a group link leads to
    std::optional<QString> groupType = std::nullopt;

    [[nodiscard]] static LinkPreview fromJson(const QJsonObject &json);
    friend bool operator==(const LinkPreview &, const LinkPreview &) = default;
};

// The poll of a poll message ("poll_data", else "poll"); the card loads the votes by message id.
struct Poll {
    std::optional<qint64> id = std::nullopt;
    std::optional<QString> question = std::nullopt;

    [[nodiscard]] static Poll fromJson(const QJsonObject &json);
    friend bool operator==(const Poll &, const Poll &) = default;
};

// A coin transfer or gift ("veko_transfer_data", else "metadata" with "veko_transfer" true).
struct CoinTransfer {
    std::optional<QString> type = std::nullopt; // "gift" for a gift
    QString amount{};              // as the service wrote it: "25", "2.5"; "0" when absent
    std::optional<QString> note = std::nullopt;
    std::optional<QString> recipientName = std::nullopt;
    std::optional<QString> senderName = std::nullopt;

    [[nodiscard]] bool isGift() const { return type == QStringLiteral("gift"); }
    [[nodiscard]] static CoinTransfer fromJson(const QJsonObject &json);
    // The transfer a message map (or the message cache's extras) carries, none without.
    [[nodiscard]] static std::optional<CoinTransfer> inMessage(const QJsonObject &message);
    friend bool operator==(const CoinTransfer &, const CoinTransfer &) = default;
};

// The status a message answers ("referenced_status"), as it was when the message was sent.
struct StatusRef {
    bool expired = false;
    std::optional<QString> type = std::nullopt; // "text", "image", "video", "audio"
    std::optional<QString> text = std::nullopt;
    std::optional<QString> mediaUrl = std::nullopt;
    std::optional<QString> thumbnailUrl = std::nullopt;
    std::optional<QString> expiresAt = std::nullopt; // ISO text as the service sent it
    std::optional<QString> createdAt = std::nullopt;
    std::optional<qint64> userId = std::nullopt;

    [[nodiscard]] static StatusRef fromJson(const QJsonObject &json);
    friend bool operator==(const StatusRef &, const StatusRef &) = default;
};

// The group message a private reply answers ("referenced_group").
struct GroupRef {
    std::optional<QString> groupName = std::nullopt;
    std::optional<QString> bodyPreview = std::nullopt;

    [[nodiscard]] static GroupRef fromJson(const QJsonObject &json);
    friend bool operator==(const GroupRef &, const GroupRef &) = default;
};

// One earlier hop of a forwarded message.
struct ForwardHop {
    std::optional<qint64> messageId = std::nullopt; // "id", else "message_id"
    std::optional<qint64> senderId = std::nullopt;
    std::optional<QString> senderName = std::nullopt;
    friend bool operator==(const ForwardHop &, const ForwardHop &) = default;
};

// Where a forwarded message came from ("forward_chain", a list; present also when empty).
struct Forward {
    QList<ForwardHop> chain{};

    // Throws when the value is not a list; entries that are not maps are skipped.
    [[nodiscard]] static Forward fromJson(const QJsonValue &json);
    friend bool operator==(const Forward &, const Forward &) = default;
};

// What a reply shows of the message it answers ("reply_to" when it is a map).
struct ReplyPreview {
    std::optional<qint64> id = std::nullopt;
    std::optional<QString> bodyPreview = std::nullopt;
    std::optional<qint64> senderId = std::nullopt;

    [[nodiscard]] bool isEmpty() const { return !id && !bodyPreview && !senderId; }
    [[nodiscard]] static ReplyPreview fromJson(const QJsonObject &json);
    friend bool operator==(const ReplyPreview &, const ReplyPreview &) = default;
};

using MessagePart = std::variant<Location, SharedContact, CallCard, LinkPreview, Poll, CoinTransfer, StatusRef, GroupRef, Forward, ReplyPreview>;

// The parts of a message, kept in the order of the kinds in MessagePart (link previews in the
// order they came in), so two messages with the same parts compare equal however they were built.
class MessageParts {
public:
    MessageParts() = default;

    // The first part of that kind, none without.
    template <typename Part>
    [[nodiscard]] const Part *find() const
    {
        for (const MessagePart &part : _parts) {
            if (const Part *p = std::get_if<Part>(&part))
                return p;
        }
        return nullptr;
    }
    template <typename Part>
    [[nodiscard]] bool has() const
    {
        return find<Part>() != nullptr;
    }
    template <typename Part>
    [[nodiscard]] QList<Part> all() const
    {
        QList<Part> out;
        for (const MessagePart &part : _parts) {
            if (const Part *p = std::get_if<Part>(&part))
                out.append(*p);
        }
        return out;
    }
    // Replaces the parts of that kind with `part` (none removes them).
    template <typename Part>
    void set(std::optional<Part> part)
    {
        std::erase_if(_parts, [](const MessagePart &p) { return std::holds_alternative<Part>(p); });
        if (part)
            add(std::move(*part));
    }
    template <typename Part>
    void set(Part part)
    {
        set(std::optional<Part>(std::move(part)));
    }
    // After the parts of the same kind.
    void add(MessagePart part)
    {
        const auto at = std::upper_bound(_parts.begin(), _parts.end(), part.index(),
                                         [](std::size_t kind, const MessagePart &p) { return kind < p.index(); });
        _parts.insert(at, std::move(part));
    }

    [[nodiscard]] const std::vector<MessagePart> &list() const { return _parts; }
    [[nodiscard]] bool isEmpty() const { return _parts.empty(); }

    friend bool operator==(const MessageParts &, const MessageParts &) = default;

private:
    std::vector<MessagePart> _parts;
};
