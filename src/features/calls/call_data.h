#pragma once

#include "core/models/message_parts.h"
#include "features/calls/call_duration_format.h"

#include <QJsonObject>

#include <QString>

#include <optional>

// Reading the call of a call message (its CallCard part): statuses, the end of a call and the
// join code of its link. Pure functions.

// "ended", "cancelled", "canceled", "declined", "missed", "failed", "no_answer", "busy" or
// "completed", in any case. No status is not final.
[[nodiscard]] bool isTerminalCallStatus(const std::optional<QString> &status);
// A call data status that can still be joined: "calling" or "ongoing", in any case.
[[nodiscard]] bool isJoinableCallDataStatus(const std::optional<QString> &status);
// A status the service reports for a session that can be joined: "active", "pending", "calling"
// or "ongoing" (any case); none, a final one or anything else is not.
[[nodiscard]] bool serverCallStatusIsJoinable(const std::optional<QString> &status);

// Merges the end of a call into a message's call; the result always carries a final status.
// The end only brings a status and a duration: the rest of the call (its type, whether it was
// missed, its link and session) stays, so an ended video call still reads as one. An existing
// final status (with its duration) or an existing positive duration wins over a non-final
// incoming status.
[[nodiscard]] CallCard mergeCallCards(const CallCard &existing, const CallCard &incoming);
// The same on call data maps (a message's "call_data"): the incoming `status` and `duration`
// overlaid on the existing map.
[[nodiscard]] QJsonObject mergeCallDataMaps(const QJsonObject &existing, const QJsonObject &incoming);
// The call data's session id: a number truncated, else its text parsed; none when unreadable.
[[nodiscard]] std::optional<qint64> sessionIdFromCallData(const QJsonObject &callData);

// The join code of a call link: the path segment right after the first "join". A link that does
// not start with "http" is read relative to `webOrigin`. None without such a segment, or when it
// is "." or ".." (it would move the join request elsewhere).
[[nodiscard]] std::optional<QString> joinCodeFromCallLink(const QString &callLink, const QString &webOrigin);
// `webOrigin` + "/calls/join/" + the session id: the link of a call whose data carries none.
[[nodiscard]] QString callLinkForSession(const QString &webOrigin, qint64 sessionId);
