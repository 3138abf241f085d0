#pragma once

#include <QString>

#include <optional>

// The hashing module's entry point (libcorvessa_sodium.so, loaded by SecretCodeHash the first time
// a hidden-chat secret code is set or checked): libsodium's Argon2id behind a plain class of our
// own, so start-up never maps it. Every function runs on any thread, at the cost of a noticeable
// moment and much memory on purpose: callers keep them off the UI thread.

class SodiumModule {
public:
    // An Argon2id hash text ("$argon2id$…") is always shorter than this.
    static constexpr qsizetype kArgon2idTextLimit = 128;

    // Starts the library once for the process; false when it cannot start, and then neither of
    // the others may be called.
    [[nodiscard]] virtual bool start() = 0;
    // A fresh Argon2id hash of `code` (random salt, interactive limits); none when the memory it
    // needs is not there.
    [[nodiscard]] virtual std::optional<QString> hashCode(const QString &code) = 0;
    // Whether `code` matches the Argon2id hash text `stored`.
    [[nodiscard]] virtual bool verifyCode(const QString &stored, const QString &code) = 0;

protected:
    ~SodiumModule() = default;
};

// The module's one instance, made on first call and kept for the process.
extern "C" SodiumModule *corvessa_sodium_module();
