#pragma once

#include <QCoroTask>
#include <QtGlobal>

class ProviderContainer;

// Makes another account linked on this device the signed-in one, the one way the program does
// it: the sign-in state closes the signed-in account, the other account's token is obtained and
// stored, and what still shows the previous account (the profile, the account list, the locked
// chats) is read again. A failure reaches the caller, with the previous account open again.
[[nodiscard]] QCoro::Task<> switchSignedInAccount(ProviderContainer &container, qint64 accountId);

// After the service removed `accountId` from this device: drops what the device kept for that
// account alone (its locked chats under the account's scope), so a later sign-in starts clean.
// Never throws; a failure is written as a debug line.
void forgetRemovedAccount(ProviderContainer &container, qint64 accountId);
