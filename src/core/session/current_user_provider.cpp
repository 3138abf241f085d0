/*
 * Requests the profile, parses it and only then refreshes the stored phone, so an answer that
 * fails to parse leaves the preference as it was.
 */
#include "core/session/current_user_provider.h"

#include "core/api/api_service.h"
#include "core/providers/core_providers.h"
#include "core/prefs/preferences.h"
#include "core/session/current_user_phone.h"

QCoro::Task<UserProfile> loadCurrentUserProfile(ApiService &api, Preferences &prefs)
{
    const ApiResponse response = co_await api.get(QStringLiteral("/me"));
    if (!response.data.isObject())
        throw CorvessaException(QStringLiteral("Unexpected response payload for /me"));
    const QJsonObject body = response.data.toObject();
    const QJsonValue data = body.value(QStringLiteral("data"));
    // {"data": {"id": 7}} is read from the inner object, {"id": 7} from the body itself.
    const UserProfile profile = UserProfile::fromJson(data.isObject() ? data.toObject() : body);
    if (profile.phone)
        CurrentUserPhone::persistFromAuth(prefs, *profile.phone);
    co_return profile;
}
