#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Splits one fuzz input into the plain arguments a reader takes: a few leading bytes become
// numbers, the rest text. Running out of bytes gives zeros and empty texts, never a failure, so
// every input drives the reader.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : _data(data), _size(size) {}

    [[nodiscard]] quint8 byte()
    {
        if (_size == 0)
            return 0;
        --_size;
        return *_data++;
    }
    // A whole number in [0, bound].
    [[nodiscard]] int upTo(int bound) { return bound <= 0 ? 0 : byte() % (bound + 1); }
    // The next text up to a 0 byte (or the end), as UTF-8.
    [[nodiscard]] QString text()
    {
        size_t n = 0;
        while (n < _size && _data[n] != 0)
            ++n;
        const QString out = QString::fromUtf8(reinterpret_cast<const char *>(_data), qsizetype(n));
        const size_t used = n < _size ? n + 1 : n;
        _data += used;
        _size -= used;
        return out;
    }
    // Everything left, as raw UTF-16 (lone surrogates included) when `utf16`, else as UTF-8.
    [[nodiscard]] QString rest(bool utf16 = false)
    {
        QString out = utf16 ? QString(reinterpret_cast<const QChar *>(_data), qsizetype(_size / 2))
                            : QString::fromUtf8(reinterpret_cast<const char *>(_data), qsizetype(_size));
        _data += _size;
        _size = 0;
        return out;
    }
    [[nodiscard]] QByteArray restBytes()
    {
        QByteArray out(reinterpret_cast<const char *>(_data), qsizetype(_size));
        _data += _size;
        _size = 0;
        return out;
    }

private:
    const uint8_t *_data;
    size_t _size;
};

// A property the reader must keep for every input; a broken one ends the run as a crash, so the
// input is kept as a finding like any sanitizer report.
#define FUZZ_CHECK(condition, what)                                                                          \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "property broken: %s (%s, %s:%d)\n", what, #condition, __FILE__, __LINE__); \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)
