/*
 * Implements the secret-code hashing on libsodium through one shared instance. start() has to
 * succeed before the other two are used. Codes are turned into UTF-8 for the library, and those
 * copies are wiped on every way out.
 */
#include "modules/sodium/sodium_module.h"

#include <QByteArray>

#include <sodium.h>

static_assert(SodiumModule::kArgon2idTextLimit == crypto_pwhash_STRBYTES);

namespace {

// Wipes the bytes of a code once the library is done with them.
struct WipedBytes {
    QByteArray bytes;
    ~WipedBytes() { sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size())); }
};

class LibsodiumModule final : public SodiumModule {
public:
    bool start() override
    {
        // Runs once even under concurrent first calls, and a failure is kept too. sodium_init()
        // gives 0 at first, 1 when already started and -1 on failure.
        static const int ready = sodium_init();
        return ready >= 0;
    }

    std::optional<QString> hashCode(const QString &code) override
    {
        const WipedBytes utf8{code.toUtf8()};
        char out[crypto_pwhash_STRBYTES];
        if (crypto_pwhash_str(out, utf8.bytes.constData(), static_cast<unsigned long long>(utf8.bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                              crypto_pwhash_MEMLIMIT_INTERACTIVE)
            != 0)
            return std::nullopt;
        // The text ends in a NUL and carries its own salt and limits, so verifying needs nothing
        // else stored.
        return QString::fromLatin1(out);
    }

    bool verifyCode(const QString &stored, const QString &code) override
    {
        const QByteArray hashText = stored.toLatin1();
        const WipedBytes utf8{code.toUtf8()};
        return crypto_pwhash_str_verify(hashText.constData(), utf8.bytes.constData(), static_cast<unsigned long long>(utf8.bytes.size())) == 0;
    }
};

} // namespace

extern "C" Q_DECL_EXPORT SodiumModule *corvessa_sodium_module()
{
    static LibsodiumModule module;
    return &module;
}
