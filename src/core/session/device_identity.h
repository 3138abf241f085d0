#pragma once

#include <QCoroTask>
#include <QString>

class Clock;
class Preferences;
class SecureStore;

// Identifiers of this installation. Both are created on first use and then never change; both
// survive sign-out. Store failures propagate to the caller.

// The id the sign-in and account endpoints receive: "desktop_" followed by the machine's name
// (COMPUTERNAME, else HOSTNAME, else the host name the system reports, else "desktop_" and the
// current time in milliseconds). Kept in the preference "device_id".
[[nodiscard]] QCoro::Task<QString> getOrCreateDeviceId(Preferences &prefs, const Clock &clock);

// The id the call service receives: a random UUID kept in the secure store. A stored value made
// only of blanks counts as missing. Overlapping first calls share one creation.
[[nodiscard]] QCoro::Task<QString> getOrCreateInstallationId(SecureStore &store);
