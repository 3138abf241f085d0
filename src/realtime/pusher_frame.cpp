#include "realtime/pusher_frame.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <optional>

namespace {

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(char *&out, char32_t code)
{
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Printable ASCII that stands for itself inside a JSON text, looked up per byte: texts are
// walked a byte at a time.
constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> table{};
    for (int c = 0x20; c < 0x80; ++c)
        table[size_t(c)] = c != '"' && c != '\\';
    return table;
}();

bool isPlain(char c)
{
    return kPlain[static_cast<unsigned char>(c)];
}

// The high bit of each of eight bytes (read little-endian) that is not plain: a quote, a
// backslash, a control or a byte above 0x7F. Bits above the lowest may be false alarms; the
// lowest is exact.
quint64 notPlainBits(quint64 bytes)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    constexpr quint64 highs = 0x8080808080808080ULL;
    const auto zeroBits = [](quint64 v) { return (v - ones) & ~v & highs; };
    return ((bytes - ones * 0x20) & ~bytes & highs) | zeroBits(bytes ^ (ones * '"')) | zeroBits(bytes ^ (ones * '\\')) | (bytes & highs);
}

// The first byte from `p` on that is not plain, or `end`. Event data arrive as JSON text inside
// the frame's text, so runs between escapes are many: they are walked eight bytes at a time.
const char *skipPlain(const char *p, const char *end)
{
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the lowest bit must be the first byte");
    while (end - p >= 8) {
        quint64 bytes;
        std::memcpy(&bytes, p, sizeof bytes);
        if (const quint64 bits = notPlainBits(bytes))
            return p + std::countr_zero(bits) / 8;
        p += 8;
    }
    while (p != end && isPlain(*p))
        ++p;
    return p;
}

// One text member of the envelope: a view of the frame itself when the text has no escapes (the
// usual event and channel names), else of its unescaped copy, made without touching the heap
// for texts of ordinary length.
struct ScannedText {
    bool present = false;
    bool unescapedCopy = false;
    QByteArrayView view;
    QVarLengthArray<char, 512> unescaped;
};

// Walks the envelope of a frame. Every step answers false for anything it does not take, and the
// caller then leaves the frame to the full parser.
class EnvelopeScanner {
public:
    explicit EnvelopeScanner(QByteArrayView text) : _p(text.data()), _end(text.data() + text.size()) {}

    void skipSpace()
    {
        while (_p != _end && isJsonSpace(*_p))
            ++_p;
    }
    bool take(char c)
    {
        skipSpace();
        if (_p == _end || *_p != c)
            return false;
        ++_p;
        return true;
    }
    [[nodiscard]] bool peek(char c)
    {
        skipSpace();
        return _p != _end && *_p == c;
    }
    [[nodiscard]] const char *cursor() const { return _p; }
    [[nodiscard]] bool atEnd()
    {
        skipSpace();
        return _p == _end;
    }

    // A JSON text at the cursor, as UTF-8. Takes printable ASCII, valid UTF-8 sequences and the
    // standard escapes (a \u surrogate only as a whole pair).
    bool readString(ScannedText &out)
    {
        if (!take('"'))
            return false;
        const char *start = _p;
        for (;;) {
            _p = skipPlain(_p, _end);
            if (_p == _end)
                return false;
            const auto c = static_cast<unsigned char>(*_p);
            if (c == '"') {
                out.view = QByteArrayView(start, _p - start);
                out.unescapedCopy = false;
                ++_p;
                return true;
            }
            if (c == '\\')
                break;
            const int length = c < 0x20 ? 0 : utf8SequenceLength();
            if (length == 0)
                return false;
            _p += length;
        }
        // Unescaping never lengthens a text, so the rest of the frame bounds the copy.
        out.unescaped.resize(_end - start);
        char *const first = out.unescaped.data();
        char *w = std::copy(start, _p, first);
        while (_p != _end) {
            const char *run = _p;
            _p = skipPlain(_p, _end);
            w = std::copy(run, _p, w);
            if (_p == _end)
                break;
            const auto c = static_cast<unsigned char>(*_p);
            if (c == '"') {
                ++_p;
                out.view = QByteArrayView(first, w - first);
                out.unescapedCopy = true;
                return true;
            }
            if (c == '\\') {
                if (!readEscape(w))
                    return false;
                continue;
            }
            const int length = c < 0x20 ? 0 : utf8SequenceLength();
            if (length == 0)
                return false;
            w = std::copy(_p, _p + length, w);
            _p += length;
        }
        return false;
    }

    // A member value that is a text, a whole number JSON keeps exact in 64 bits, true, false or
    // null, with its value in `out` when asked. Anything else (a fraction, an exponent, an object,
    // an array) answers false, and the caller leaves the text to the full parser.
    bool readScalar(ScannedText &scratch, QJsonValue *out)
    {
        skipSpace();
        if (_p == _end)
            return false;
        switch (*_p) {
        case '"':
            if (!readString(scratch))
                return false;
            if (out)
                *out = QJsonValue(QString::fromUtf8(scratch.view));
            return true;
        case 't':
            return readWord("true", QJsonValue(true), out);
        case 'f':
            return readWord("false", QJsonValue(false), out);
        case 'n':
            return readWord("null", QJsonValue(QJsonValue::Null), out);
        default:
            return readWholeNumber(out);
        }
    }

private:
    bool readWord(QByteArrayView word, const QJsonValue &value, QJsonValue *out)
    {
        if (_end - _p < word.size() || QByteArrayView(_p, word.size()) != word)
            return false;
        _p += word.size();
        if (out)
            *out = value;
        return true;
    }

    bool readWholeNumber(QJsonValue *out)
    {
        const bool negative = *_p == '-';
        if (negative)
            ++_p;
        const char *digits = _p;
        while (_p != _end && *_p >= '0' && *_p <= '9')
            ++_p;
        const qsizetype count = _p - digits;
        // Leading zeros, "-0", more than 18 digits, fractions and exponents: the full parser.
        if (count == 0 || count > 18 || (*digits == '0' && (count > 1 || negative)))
            return false;
        if (_p != _end && (*_p == '.' || *_p == 'e' || *_p == 'E'))
            return false;
        if (out) {
            qint64 number = 0;
            for (const char *d = digits; d != _p; ++d)
                number = number * 10 + (*d - '0');
            *out = QJsonValue(negative ? -number : number);
        }
        return true;
    }

    std::optional<char32_t> readHex4()
    {
        if (_end - _p < 4)
            return std::nullopt;
        char32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(_p[i]);
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<char32_t>(digit);
        }
        _p += 4;
        return value;
    }

    bool readEscape(char *&out)
    {
        ++_p; // the backslash
        if (_p == _end)
            return false;
        const char c = *_p++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            *out++ = c;
            return true;
        case 'b':
            *out++ = '\b';
            return true;
        case 'f':
            *out++ = '\f';
            return true;
        case 'n':
            *out++ = '\n';
            return true;
        case 'r':
            *out++ = '\r';
            return true;
        case 't':
            *out++ = '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        const std::optional<char32_t> unit = readHex4();
        if (!unit)
            return false;
        if (*unit < 0xD800 || *unit > 0xDFFF) {
            appendUtf8(out, *unit);
            return true;
        }
        if (*unit > 0xDBFF || _end - _p < 2 || _p[0] != '\\' || _p[1] != 'u')
            return false;
        _p += 2;
        const std::optional<char32_t> low = readHex4();
        if (!low || *low < 0xDC00 || *low > 0xDFFF)
            return false;
        appendUtf8(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
        return true;
    }

    // The length of the multi-byte UTF-8 character at the cursor when it is well formed (no
    // overlong form, no surrogate, nothing above U+10FFFF), else 0.
    [[nodiscard]] int utf8SequenceLength() const
    {
        const auto lead = static_cast<unsigned char>(*_p);
        int length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return 0;
        }
        if (_end - _p < length)
            return 0;
        for (int i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(_p[i]);
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
                return 0;
        }
        return length;
    }

    const char *_p;
    const char *_end;
};

struct Envelope {
    ScannedText event;
    ScannedText channel;
    ScannedText data;
};

// The members of a frame that is one object of text members, each named once.
bool scanEnvelope(QByteArrayView text, Envelope &envelope)
{
    EnvelopeScanner scanner(text);
    if (!scanner.take('{'))
        return false;
    ScannedText name;
    ScannedText other;
    if (!scanner.peek('}')) {
        do {
            if (!scanner.readString(name) || !scanner.take(':'))
                return false;
            ScannedText *member = name.view == "event" ? &envelope.event
                                  : name.view == "channel" ? &envelope.channel
                                  : name.view == "data"    ? &envelope.data
                                                           : &other;
            if (member != &other) {
                if (member->present)
                    return false;
                member->present = true;
            }
            if (!scanner.readString(*member))
                return false;
        } while (scanner.take(','));
    }
    return scanner.take('}') && scanner.atEnd();
}

// A name read from the text against a key of ASCII characters (a key with any other character
// never matches here).
bool sameName(QByteArrayView utf8, QStringView key)
{
    if (utf8.size() != key.size())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const char16_t unit = key.at(i).unicode();
        if (unit >= 0x80 || static_cast<unsigned char>(utf8.at(i)) != unit)
            return false;
    }
    return true;
}

bool isAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

QJsonValue decodeDataText(QByteArrayView text)
{
    qsizetype first = 0;
    while (first < text.size() && isJsonSpace(text.at(first)))
        ++first;
    // An object or an array parses as it stands; anything else takes the general road. The
    // parser reads the text in place: it copies what it keeps.
    if (first < text.size() && (text.at(first) == '{' || text.at(first) == '[')) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromRawData(text.data(), text.size()), &error);
        if (error.error != QJsonParseError::NoError)
            return QJsonValue(QString::fromUtf8(text));
        return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    }
    return PusherFrame::decodeData(QJsonValue(QString::fromUtf8(text)));
}

} // namespace

QJsonValue PusherFrame::decodeData(const QJsonValue &data)
{
    if (!data.isString())
        return data;
    // Wrapped in an array so that scalars ("12", "true", "\"x\"") decode as well as objects.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson("[" + data.toString().toUtf8() + "]", &error);
    if (error.error != QJsonParseError::NoError || doc.array().size() != 1)
        return data;
    return doc.array().at(0);
}

PusherEventData PusherEventData::fromText(QByteArrayView text)
{
    PusherEventData data;
    data._text = text.toByteArray();
    data._value.reset();
    return data;
}

const QJsonValue &PusherEventData::value() const
{
    if (!_value)
        _value = decodeDataText(_text);
    return *_value;
}

void PusherEventData::readShape() const
{
    _shape = Shape::Other;
    if (_value)
        return; // decoded, or given as a value: the document answers
    const char *const base = _text.constData();
    EnvelopeScanner scanner(_text);
    if (!scanner.take('{'))
        return;
    QVarLengthArray<FlatMember, 8> members;
    ScannedText name;
    ScannedText scratch;
    if (!scanner.peek('}')) {
        do {
            // A name with escapes is left to the document, so that every name is a part of the text.
            if (!scanner.readString(name) || name.unescapedCopy || !scanner.take(':'))
                return;
            scanner.skipSpace();
            const char *value = scanner.cursor();
            if (!scanner.readScalar(scratch, nullptr))
                return;
            members.append({name.view.data() - base, name.view.size(), value - base, scanner.cursor() - value});
        } while (scanner.take(','));
    }
    if (!scanner.take('}') || !scanner.atEnd())
        return;
    // A name given twice: the document decides which one counts.
    for (qsizetype i = 0; i < members.size(); ++i) {
        for (qsizetype j = i + 1; j < members.size(); ++j) {
            if (nameOf(members.at(i)) == nameOf(members.at(j)))
                return;
        }
    }
    _members = members;
    _shape = Shape::Flat;
}

QByteArrayView PusherEventData::nameOf(const FlatMember &member) const
{
    return {_text.constData() + member.name, member.nameSize};
}

QJsonValue PusherEventData::member(QStringView key) const
{
    if (_shape == Shape::Unread)
        readShape();
    if (_shape != Shape::Flat)
        return value().toObject().value(key);
    for (const FlatMember &found : _members) {
        if (sameName(nameOf(found), key)) {
            // Taken in whole when the shape was read.
            EnvelopeScanner scanner(QByteArrayView(_text.constData() + found.value, found.valueSize));
            ScannedText scratch;
            QJsonValue read;
            scanner.readScalar(scratch, &read);
            return read;
        }
    }
    // Names read from the text are compared as ASCII; a key beyond it is left to the document.
    return isAscii(key) ? QJsonValue(QJsonValue::Undefined) : value().toObject().value(key);
}

bool PusherEventData::isObject() const
{
    if (_shape == Shape::Unread)
        readShape();
    return _shape == Shape::Flat || value().isObject();
}

PusherEnvelope PusherEnvelope::read(QByteArrayView text)
{
    PusherEnvelope frame;
    if (Envelope envelope; scanEnvelope(text, envelope)) {
        if (envelope.event.present)
            frame.event = QString::fromUtf8(envelope.event.view);
        if (envelope.channel.present)
            frame.channel = QString::fromUtf8(envelope.channel.view);
        if (envelope.data.present)
            frame.data = PusherEventData::fromText(envelope.data.view);
        return frame;
    }
    const QJsonObject message = Json::parseObject(text.toByteArray());
    frame.event = message.value(QStringLiteral("event")).toString();
    frame.channel = message.value(QStringLiteral("channel")).toString();
    frame.data = PusherEventData(PusherFrame::decodeData(message.value(QStringLiteral("data"))));
    return frame;
}

PusherFrame PusherFrame::read(QByteArrayView text)
{
    PusherEnvelope envelope = PusherEnvelope::read(text);
    return {std::move(envelope.event), std::move(envelope.channel), envelope.data.value()};
}
