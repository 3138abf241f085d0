#pragma once

#include <QString>

#include <chrono>
#include <functional>

// The keychain module's entry point (libcorvessa_keychain.so, loaded by KeychainSecureStore with
// its first request, which the program holds until the first frame): QtKeychain, and the Secret
// Service client and bus connection it brings, behind a plain class of our own, so start-up never
// maps them. The class is a header-only interface: the program and the module share no code.

// How the Secret Service answered one request.
struct KeychainAnswer {
    enum class Outcome {
        done,        // stored, deleted, or read (`text` holds the secret)
        notFound,    // no secret under the key
        failed,      // this request failed (`text` says why); the service stays usable
        unavailable, // no usable Secret Service for this start: none, refused, or silent (`text` says why)
    };
    Outcome outcome = Outcome::unavailable;
    QString text;
};

class KeychainModule {
public:
    enum class Request { read, write, remove };

    // Sends one request about `key` of `service` (storing `value` for a write) to the Secret
    // Service. `answered` runs exactly once, on the calling thread (which runs an event loop,
    // possibly before this returns): with the service's answer, or unavailable when it gives none
    // within `timeout` (a keyring waiting on its unlock prompt); a later answer goes to no one.
    virtual void ask(Request request, const QString &service, const QString &key, const QString &value, std::chrono::milliseconds timeout,
                     std::function<void(const KeychainAnswer &)> answered) = 0;

protected:
    ~KeychainModule() = default;
};

// The module's one instance, made on first call and kept for the process.
extern "C" KeychainModule *corvessa_keychain_module();
