#include "realtime/pusher_frame.h"

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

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

void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out.append(static_cast<char>(code));
    } else if (code < 0x800) {
        out.append(static_cast<char>(0xC0 | (code >> 6)));
        out.append(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.append(static_cast<char>(0xE0 | (code >> 12)));
        out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (code >> 18)));
        out.append(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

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
    [[nodiscard]] bool atEnd()
    {
        skipSpace();
        return _p == _end;
    }

    // A JSON text at the cursor, unescaped into `out` as UTF-8. Takes printable ASCII, valid UTF-8
    // sequences and the standard escapes (a \u surrogate only as a whole pair).
    bool readString(QByteArray &out)
    {
        if (!take('"'))
            return false;
        out.resize(0);
        out.reserve(_end - _p);
        while (_p != _end) {
            // Plain characters are copied a run at a time.
            const char *run = _p;
            while (_p != _end && static_cast<unsigned char>(*_p) >= 0x20 && static_cast<unsigned char>(*_p) < 0x80 && *_p != '"' && *_p != '\\')
                ++_p;
            out.append(run, _p - run);
            if (_p == _end)
                break;
            const auto c = static_cast<unsigned char>(*_p);
            if (c == '"') {
                ++_p;
                return true;
            }
            if (c == '\\') {
                if (!readEscape(out))
                    return false;
            } else if (c < 0x20) {
                return false;
            } else if (!copyUtf8Sequence(out)) {
                return false;
            }
        }
        return false;
    }

private:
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

    bool readEscape(QByteArray &out)
    {
        ++_p; // the backslash
        if (_p == _end)
            return false;
        const char c = *_p++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out.append(c);
            return true;
        case 'b':
            out.append('\b');
            return true;
        case 'f':
            out.append('\f');
            return true;
        case 'n':
            out.append('\n');
            return true;
        case 'r':
            out.append('\r');
            return true;
        case 't':
            out.append('\t');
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

    // One multi-byte UTF-8 character, copied when it is well formed (no overlong form, no
    // surrogate, nothing above U+10FFFF).
    bool copyUtf8Sequence(QByteArray &out)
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
            return false;
        }
        if (_end - _p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(_p[i]);
            if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF))
                return false;
        }
        out.append(_p, length);
        _p += length;
        return true;
    }

    const char *_p;
    const char *_end;
};

struct Envelope {
    std::optional<QByteArray> event;
    std::optional<QByteArray> channel;
    std::optional<QByteArray> data;
};

// The members of a frame that is one object of text members, each named once.
std::optional<Envelope> scanEnvelope(QByteArrayView text)
{
    EnvelopeScanner scanner(text);
    Envelope envelope;
    if (!scanner.take('{'))
        return std::nullopt;
    QByteArray name;
    QByteArray other;
    if (!scanner.peek('}')) {
        do {
            if (!scanner.readString(name) || !scanner.take(':'))
                return std::nullopt;
            std::optional<QByteArray> *member = name == "event" ? &envelope.event
                                                : name == "channel" ? &envelope.channel
                                                : name == "data"    ? &envelope.data
                                                                    : nullptr;
            if (member && member->has_value())
                return std::nullopt;
            if (!scanner.readString(member ? member->emplace() : other))
                return std::nullopt;
        } while (scanner.take(','));
    }
    if (!scanner.take('}') || !scanner.atEnd())
        return std::nullopt;
    return envelope;
}

QJsonValue decodeDataText(const QByteArray &text)
{
    qsizetype first = 0;
    while (first < text.size() && isJsonSpace(text.at(first)))
        ++first;
    // An object or an array parses as it stands; anything else takes the general road.
    if (first < text.size() && (text.at(first) == '{' || text.at(first) == '[')) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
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

PusherFrame PusherFrame::read(QByteArrayView text)
{
    PusherFrame frame;
    if (const std::optional<Envelope> envelope = scanEnvelope(text)) {
        if (envelope->event)
            frame.event = QString::fromUtf8(*envelope->event);
        if (envelope->channel)
            frame.channel = QString::fromUtf8(*envelope->channel);
        if (envelope->data)
            frame.data = decodeDataText(*envelope->data);
        return frame;
    }
    const QJsonObject message = Json::parseObject(text.toByteArray());
    frame.event = message.value(QStringLiteral("event")).toString();
    frame.channel = message.value(QStringLiteral("channel")).toString();
    frame.data = decodeData(message.value(QStringLiteral("data")));
    return frame;
}
