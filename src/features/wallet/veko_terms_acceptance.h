#pragma once

#include <QString>

#include <optional>

class Preferences;

// The wallet terms are accepted per signed-in user, under "veko_wallet_terms_accepted_v1_<user
// id>". They were once accepted for the whole device: that old answer is never taken as anyone's,
// and every read or write removes it. Sign-out removes it too.
void clearLegacyVekoTermsAcceptance(Preferences &preferences);

// The per-user key; none without a user id.
[[nodiscard]] std::optional<QString> vekoTermsKeyForUserId(std::optional<qint64> userId);
// Whether the signed-in user ("user_id") accepted; false without a user id.
[[nodiscard]] bool isVekoTermsAccepted(Preferences &preferences);
// Stores the signed-in user's choice; nothing is stored without a user id.
void setVekoTermsAccepted(Preferences &preferences, bool accepted);
