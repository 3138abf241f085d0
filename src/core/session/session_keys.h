#pragma once

#include <QString>

// Where the session lives between starts. The token and the installation id are secrets and go
// to the SecureStore; the rest are plain preferences. The device and installation ids survive
// sign-out.
namespace SessionKeys {
inline const QString authToken = QStringLiteral("auth_token");                             // secure store
inline const QString userId = QStringLiteral("user_id");                                   // preference, integer
inline const QString userPhone = QStringLiteral("user_phone");                             // preference, text
inline const QString currentAccountId = QStringLiteral("current_account_id");              // preference, integer
inline const QString deviceId = QStringLiteral("device_id");                               // preference, text
inline const QString installationId = QStringLiteral("corvessa_installation_id");          // secure store
// Whether a token is kept in the secure store: a yes or no only, read at start so that the first
// screen is picked without the secure store (reading it loads the Secret Service's client and a
// D-Bus connection of its own). Set before a token is stored and cleared after one is removed, so
// when the two disagree the hint says "saved" and the secure store has the last word.
inline const QString hasSavedSession = QStringLiteral("has_saved_session");                 // preference, bool
} // namespace SessionKeys
