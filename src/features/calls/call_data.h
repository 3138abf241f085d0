#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

// Reading the call data of a call message (the map under "call_data"): statuses, the session id,
// the duration and the join code of its link. Pure functions; every key is optional.

// "ended", "cancelled", "canceled", "declined", "missed", "failed", "no_answer", "busy" or
// "completed", in any case. No status is not final.
[[nodiscard]] bool isTerminalCallStatus(const std::optional<QString> &status);
// A call data status that can still be joined: "calling" or "ongoing", in any case.
[[nodiscard]] bool isJoinableCallDataStatus(const std::optional<QString> &status);
// A status the service reports for a session that can be joined: "active", "pending", "calling"
// or "ongoing" (any case); none, a final one or anything else is not.
[[nodiscard]] bool serverCallStatusIsJoinable(const std::optional<QString> &status);

// "session_id" as an integer: a number truncated, a text parsed; none otherwise.
[[nodiscard]] std::optional<qint64> sessionIdFromCallData(const QJsonObject &callData);

// "duration" in whole seconds: an integer of at least 0 as it is, a real number of at least 0
// rounded, a text read as a real number (at least 0, rounded) or else as the integer before its
// first "."; a negative value or any other kind gives none.
[[nodiscard]] std::optional<qint64> callDurationSecondsFromData(const QJsonObject &callData);
// "" under 1 s, "59s" under a minute, else minutes (never capped) and two-digit seconds: "1:05",
// "60:00".
[[nodiscard]] QString formatCallDurationLabel(qint64 seconds);

// Merges the end of a call into a message's call data; the result always carries a final status.
// Only the incoming keys are kept, apart from an existing final status (with its duration) or an
// existing positive duration, which win over a non-final incoming status.
[[nodiscard]] QJsonObject mergeCallDataMaps(const QJsonObject &existing, const QJsonObject &incoming);

// The join code of a call link: the path segment right after the first "join". A link that does
// not start with "http" is read relative to `webOrigin`. None without such a segment.
[[nodiscard]] std::optional<QString> joinCodeFromCallLink(const QString &callLink, const QString &webOrigin);
// `webOrigin` + "/calls/join/" + the session id: the link of a call whose data carries none.
[[nodiscard]] QString callLinkForSession(const QString &webOrigin, qint64 sessionId);
