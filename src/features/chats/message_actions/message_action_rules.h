#pragma once

#include "core/models/message.h"

#include <QDateTime>
#include <QList>
#include <QSet>

#include <optional>

// The decisions of the chat view's message actions, apart from any screen: reactions, deletion,
// selection and where an optimistic change is undone.
namespace MessageActionRules {

// The reactions after `userId` reacts with `emoji`: the same emoji again takes the user's
// reaction back; another emoji replaces every reaction of the user (one per user and message).
[[nodiscard]] QList<Reaction> toggledReactions(const QList<Reaction> &reactions, qint64 userId, const QString &emoji);

// "Delete for everyone" is offered for the user's own messages that are not calls, within the
// first whole hour after they were sent (a creation time in the future counts as now).
[[nodiscard]] bool offersDeleteForEveryone(const Message &message, std::optional<qint64> currentUserId, const QDateTime &now);

// The service has not stored it (no server id, or still sending, queued or failed): deleting it
// means taking it out of the list and the outbox, never a request.
[[nodiscard]] bool isUnsentEntry(const Message &message);

// The index of the entry with `id`, or -1. Optimistic changes are undone by id, never by an index
// remembered across a request: a page or a message arriving meanwhile shifts the indices.
[[nodiscard]] qsizetype indexOfId(const QList<Message> &messages, qint64 id);

// ---- Selection ----

// The selection after tapping `message`: a selected id goes; an ordinary message drops every
// call message from the selection and joins it; a call message joins only an empty selection.
[[nodiscard]] QList<qint64> toggledSelection(const QList<Message> &messages, const Message &message, QList<qint64> selected);
// Whether the bubble shows its selection circle: never for system messages; a call message in
// selection mode only while nothing or only it is selected.
[[nodiscard]] bool showsSelectionChrome(const Message &message, const QSet<qint64> &selected, bool selectionMode);
// The selected entries of `messages`, in list order.
[[nodiscard]] QList<Message> selectedMessages(const QList<Message> &messages, const QList<qint64> &selected);
// At least one message is selected and every selected message is a call.
[[nodiscard]] bool selectionIsCallOnly(const QList<Message> &messages, const QList<qint64> &selected);

} // namespace MessageActionRules
