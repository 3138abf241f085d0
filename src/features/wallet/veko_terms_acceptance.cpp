/*
 * Stores one yes-or-no answer per user id in the preferences and clears the older shared key
 * before each read or write.
 */
#include "features/wallet/veko_terms_acceptance.h"

#include "core/prefs/preferences.h"
#include "core/session/session_keys.h"

void clearLegacyVekoTermsAcceptance(Preferences &preferences)
{
    const QString key = QStringLiteral("veko_wallet_terms_accepted_v1");
    if (preferences.contains(key))
        preferences.remove(key);
}

std::optional<QString> vekoTermsKeyForUserId(std::optional<qint64> userId)
{
    if (!userId)
        return std::nullopt;
    // User 42 gets "veko_wallet_terms_accepted_v1_42", so two accounts on one device never share
    // an answer.
    return QStringLiteral("veko_wallet_terms_accepted_v1_") + QString::number(*userId);
}

bool isVekoTermsAccepted(Preferences &preferences)
{
    clearLegacyVekoTermsAcceptance(preferences);
    const std::optional<QString> key = vekoTermsKeyForUserId(preferences.getInt(SessionKeys::userId));
    // No user id and no stored answer both read as not accepted.
    return key && preferences.getBool(*key).value_or(false);
}

void setVekoTermsAccepted(Preferences &preferences, bool accepted)
{
    clearLegacyVekoTermsAcceptance(preferences);
    if (const std::optional<QString> key = vekoTermsKeyForUserId(preferences.getInt(SessionKeys::userId)))
        preferences.setBool(*key, accepted);
}
