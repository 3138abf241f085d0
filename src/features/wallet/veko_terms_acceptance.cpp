#include "features/wallet/veko_terms_acceptance.h"

#include "core/prefs/preferences.h"

void clearLegacyVekoTermsAcceptance(Preferences &preferences)
{
    const QString key = QStringLiteral("veko_wallet_terms_accepted_v1");
    if (preferences.contains(key))
        preferences.remove(key);
}
