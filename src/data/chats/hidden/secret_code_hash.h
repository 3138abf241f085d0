#pragma once

#include <QCoroTask>
#include <QString>

// The stored form of a hidden-chat secret code: an Argon2id string ("$argon2id$…", random salt,
// interactive limits) made by libsodium, which its module (libcorvessa_sodium.so) brings with the
// first code set or checked. Hashing and checking take a noticeable moment and much memory on
// purpose, so both run on a worker thread; the UI thread only awaits them. Both fail with a
// CorvessaException when the module cannot be loaded.
namespace SecretCodeHash {

// A fresh hash of `code`; two calls with the same code give different texts.
[[nodiscard]] QCoro::Task<QString> hash(QString code);
// Whether `code` matches an Argon2id `stored` value; false for any other text.
[[nodiscard]] QCoro::Task<bool> verify(QString stored, QString code);

[[nodiscard]] bool isArgon2id(const QString &stored);

// The form earlier versions stored: 64-bit FNV-1a of a fixed prefix and the code, written as a
// signed hexadecimal number. Only read to accept such a value once before it is replaced.
[[nodiscard]] QString legacyFnv(const QString &code);

} // namespace SecretCodeHash
