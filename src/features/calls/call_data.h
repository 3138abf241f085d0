#pragma once

#include "core/models/message_parts.h"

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

// "" under 1 s, "59s" under a minute, else minutes (never capped) and two-digit seconds: "1:05",
// "60:00".
[[nodiscard]] QString formatCallDurationLabel(qint64 seconds);

// Merges the end of a call into a message's call; the result always carries a final status.
// Only the incoming call is kept, apart from an existing final status (with its duration) or an
// existing positive duration, which win over a non-final incoming status.
[[nodiscard]] CallCard mergeCallCards(const CallCard &existing, const CallCard &incoming);

// The join code of a call link: the path segment right after the first "join". A link that does
// not start with "http" is read relative to `webOrigin`. None without such a segment, or when it
// is "." or ".." (it would move the join request elsewhere).
[[nodiscard]] std::optional<QString> joinCodeFromCallLink(const QString &callLink, const QString &webOrigin);
// `webOrigin` + "/calls/join/" + the session id: the link of a call whose data carries none.
[[nodiscard]] QString callLinkForSession(const QString &webOrigin, qint64 sessionId);
