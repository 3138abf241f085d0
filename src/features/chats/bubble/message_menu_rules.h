#pragma once

#include "core/models/message.h"

#include <QList>
#include <QString>
#include <QStringList>

// Which rows a message's context menu holds, in which order and under which label. Pure, so the
// menu and its tests read the same decisions.
namespace MessageMenuRules {

enum class Row { Reply, Edit, Pin, MessageInfo, ReplyPrivately, Copy, Forward, Download, Delete, Select };

// What the bubble knows besides its message: which of its actions were given.
struct Inputs {
    bool isMine = false;
    bool isGroupChat = false;
    bool hasEdit = false;
    bool hasPin = false;
    bool hasForward = false;
    bool hasReact = false;
    bool hasEnterSelection = false;
};

struct Entry {
    Row row;
    QString label;
    bool destructive = false;
    friend bool operator==(const Entry &, const Entry &) = default;
};

struct Plan {
    QList<Entry> rows;
    // The quick reactions and their "+" show only when the bubble may react.
    bool showReactionBar = false;
    // What "Download" saves: the pictures, videos and documents, in their order.
    QList<MessageAttachment> downloadable;
};

// The six emoji of the quick reaction bar, in order.
[[nodiscard]] QStringList quickReactions();
// The six emoji of the reaction picker, in order.
[[nodiscard]] QStringList pickerReactions();
// The 110 emoji of the full grid, in order.
[[nodiscard]] QStringList emojiGrid();

// Pictures, videos and documents; voice notes and other audio only when flagged as documents.
[[nodiscard]] QList<MessageAttachment> downloadableAttachments(const Message &message);

[[nodiscard]] Plan plan(const Message &message, const Inputs &inputs);

// The text an edit dialog saves: the field trimmed, none when nothing is left.
[[nodiscard]] std::optional<QString> editedText(const QString &field);

} // namespace MessageMenuRules
