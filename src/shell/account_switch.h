#pragma once

#include "features/auth/ui/otp_verify_screen.h"
#include "features/auth/ui/phone_login_screen.h"
#include "features/auth/ui/qr_login_panel.h"
#include "features/multi_account/ui/account_switcher_screen.h"

#include <QCoroTask>
#include <QtGlobal>

class ProviderContainer;
class SignInNavigator;

// Makes another account linked on this device the signed-in one, the one way the program does
// it: the sign-in state closes the signed-in account, the other account's token is obtained and
// stored, and what still shows the previous account (the profile, the account list, the locked
// chats) is read again. A failure reaches the caller, with the previous account open again.
[[nodiscard]] QCoro::Task<> switchSignedInAccount(ProviderContainer &container, qint64 accountId);

// After the service removed `accountId` from this device: drops what the device kept for that
// account alone (its locked chats under the account's scope), so a later sign-in starts clean.
// Never throws; a failure is written as a debug line.
void forgetRemovedAccount(ProviderContainer &container, qint64 accountId);

// Takes `accountId` off this device at the service, then forgets what the device kept for it.
[[nodiscard]] QCoro::Task<> removeAccountFromDevice(ProviderContainer &container, qint64 accountId);

// The sign-in screens' and the account switcher's collaborators, taken from `container`, which
// outlives them; they move the program through `navigator`.
[[nodiscard]] QrLoginPanel::Deps qrLoginDeps(ProviderContainer &container);
[[nodiscard]] AddAccountSignIn::Session addAccountSession(AuthNotifier &auth);
[[nodiscard]] PhoneLoginScreen::Deps phoneLoginDeps(ProviderContainer &container, SignInNavigator &navigator);
[[nodiscard]] OtpVerifyScreen::Deps otpVerifyDeps(ProviderContainer &container, SignInNavigator &navigator);
[[nodiscard]] AccountSwitcherScreen::Deps accountSwitcherDeps(ProviderContainer &container, SignInNavigator &navigator);
