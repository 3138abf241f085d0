#pragma once

#include "core/models/user.h"

#include <QDateTime>
#include <QJsonValue>
#include <QStringList>

// How an open chat folds a fresh profile of its peer into what it knew.
namespace PeerProfile {

// The names of the groups in a common-groups answer: the body's "data" list, else the body as a
// list; entries that are not maps and empty names are left out.
[[nodiscard]] QStringList commonGroupNames(const QJsonValue &body);

// The peer after a refresh: the profile's id, phone, picture and last-seen time (each falling
// back to what was known), the known name unless it is empty, "Unknown" or a placeholder
// ("DM #…"), and online when the service says so or the peer was seen under five minutes ago.
[[nodiscard]] User refreshedPeer(const User &known, const User &profile, const QDateTime &now);

} // namespace PeerProfile
