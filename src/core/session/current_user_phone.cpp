#include "core/session/current_user_phone.h"

#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"

void CurrentUserPhone::persistFromAuth(const QString &phone)
{
    const QString trimmed = phone.trimmed();
    if (!trimmed.isEmpty())
        Preferences::instance().setString(SessionKeys::userPhone, trimmed);
}
