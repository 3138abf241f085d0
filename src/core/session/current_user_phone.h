#pragma once

#include <QString>

class Preferences;

// The signed-in user's phone number kept in the preference "user_phone" (the local store names
// its database file after it).
namespace CurrentUserPhone {
// Stores the trimmed number; an empty one leaves the stored value alone.
void persistFromAuth(Preferences &prefs, const QString &phone);
} // namespace CurrentUserPhone
