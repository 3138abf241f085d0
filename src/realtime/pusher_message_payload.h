#pragma once

#include <QJsonObject>

// A message broadcast carries the message under `message` and some related data beside it.
// Returns one flat message: a copy of the inner map with every non-null side value of the outer
// payload laid over it (attachments, sender, reply and forward data, references, previews,
// call/location/contact/poll data, type, metadata and the encryption and view-once flags). A
// payload whose `message` is not a map comes back as a copy of itself. The input is not changed.
[[nodiscard]] QJsonObject mergeLaravelMessageBroadcastPayload(const QJsonObject &payload);
