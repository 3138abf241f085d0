/*
 * Trims the number before testing it, so a value of blanks never replaces the stored phone.
 */
#include "core/session/current_user_phone.h"

#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"

void CurrentUserPhone::persistFromAuth(Preferences &prefs, const QString &phone)
{
    const QString trimmed = phone.trimmed();
    if (!trimmed.isEmpty())
        prefs.setString(SessionKeys::userPhone, trimmed);
}
