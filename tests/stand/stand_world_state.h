#pragma once

#include <QJsonObject>
#include <QString>

class StandWorld;

// The stand-in's world as one JSON document, for its state file: users, token hashes, devices,
// two-step verification, chats with their messages and every member's view of them, polls,
// uploads (without their bytes) and each user's settings and lists. What only lives while the
// process runs is left out: QR sign-ins waiting for a phone, analytics, typing indicators.
class StandWorldState {
public:
    // Raised with each change of the document's shape; a file of another version is not read.
    static constexpr int kVersion = 1;

    [[nodiscard]] static QJsonObject save(const StandWorld &world);
    // Replaces the world's records with the document's; false, with the reason, when it is not a
    // state of this version (the world is then left as it was).
    static bool restore(StandWorld &world, const QJsonObject &state, QString *error);
};
