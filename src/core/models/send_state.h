#pragma once

#include <QString>

#include <optional>

// Where a message is on its way to its recipients. Sending, Queued, Retrying and Failed are set by
// the client (Retrying: the service has been failing it for a while and it is still tried);
// Sent, Delivered and Read come from the service.
enum class SendState { Sending, Queued, Failed, Sent, Delivered, Read, Retrying };

// The one mapping between a send state and its text on the wire and in the message cache's
// status column. A text that names no state (blank, or from a newer service) gives none.
[[nodiscard]] std::optional<SendState> sendStateFromText(const QString &text);
[[nodiscard]] std::optional<SendState> sendStateFromText(const std::optional<QString> &text);
[[nodiscard]] QString sendStateText(SendState state);
// The text of a state, "" for none.
[[nodiscard]] QString sendStateText(std::optional<SendState> state);

// Queued, sending or retrying: the service does not have the message yet and the client will still try.
[[nodiscard]] bool isWaitingToSend(std::optional<SendState> state);
