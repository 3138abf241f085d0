#pragma once

#include <QString>

#include <cstring>

// A channel or event name as the key of the realtime lookup tables, hashed once when made. Every
// pushed event finds its channel and its event by name; Qt's string hash (AES rounds in wide
// registers) costs more than the rest of such a lookup, and these names are short and come from
// our own subscriptions, so FNV-1a over their UTF-16 units does.
class PusherNameKey {
public:
    PusherNameKey(const QString &name) : _name(name), _hash(hashOf(name)) {} // NOLINT: implicit on purpose

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] size_t hash() const { return _hash; }

    // The same UTF-16 units, as QString's == has it, compared in one block.
    [[nodiscard]] static bool sameText(const QString &a, const QString &b)
    {
        return a.size() == b.size() && std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(QChar)) == 0;
    }
    [[nodiscard]] static size_t hashOf(const QString &name)
    {
        size_t hash = 14695981039346656037ULL;
        for (const QChar c : name)
            hash = (hash ^ c.unicode()) * 1099511628211ULL;
        return hash;
    }

    friend bool operator==(const PusherNameKey &a, const PusherNameKey &b) { return a._hash == b._hash && sameText(a._name, b._name); }
    friend size_t qHash(const PusherNameKey &key, size_t seed) { return key._hash ^ seed; }

private:
    QString _name;
    size_t _hash;
};
