#include "utils/avatar_utils.h"

#include <QStringList>

namespace {
// Each gradient starts with the plain colour of the same index.
constexpr std::array<std::pair<QRgb, QRgb>, AvatarUtils::kPaletteSize> kPalette = {{
    {0xFFEF5350, 0xFFC62828},
    {0xFF42A5F5, 0xFF1565C0},
    {0xFF66BB6A, 0xFF2E7D32},
    {0xFFFFA726, 0xFFE65100},
    {0xFFAB47BC, 0xFF6A1B9A},
    {0xFFEC407A, 0xFFAD1457},
    {0xFF5C6BC0, 0xFF283593},
    {0xFF26A69A, 0xFF00695C},
    {0xFF29B6F6, 0xFF0277BD},
    {0xFF9CCC65, 0xFF558B2F},
    {0xFFFFCA28, 0xFFF57F17},
    {0xFFFF7043, 0xFFD84315},
    {0xFF8D6E63, 0xFF5D4037},
    {0xFF78909C, 0xFF455A64},
    {0xFF7E57C2, 0xFF4527A0},
    {0xFF00ACC1, 0xFF00838F},
}};

const QString kPersonGlyph = QStringLiteral("👤");

// The first `count` characters of `text`, never splitting a surrogate pair (an emoji after a
// space would otherwise leave half a character in the initials).
QString leadingCharacters(const QString &text, int count)
{
    qsizetype end = 0;
    // Each round steps over one character, two units for a surrogate pair and one otherwise. With
    // count 1, an emoji followed by "a" gives end = 2 and keeps the emoji whole; a lone surrogate
    // counts as one character.
    for (int taken = 0; taken < count && end < text.size(); ++taken)
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
    return text.left(end);
}
} // namespace

quint32 AvatarUtils::nameHash(const QString &name)
{
    // Works on UTF-16 units and relies on unsigned arithmetic wrapping at 32 bits. Changing a
    // shift or the order of steps would give existing names other colours.
    quint32 h = 0;
    for (const QChar unit : name) {
        h += unit.unicode();
        h += h << 10;
        h ^= h >> 6;
    }
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h & 0x3FFFFFFFu;
}

QColor AvatarUtils::colorAt(int index)
{
    // The index must be 0 to 15: at() throws std::out_of_range for others, and a negative one
    // becomes a huge size_t.
    return QColor::fromRgba(kPalette.at(static_cast<size_t>(index)).first);
}

AvatarUtils::Gradient AvatarUtils::gradientAt(int index)
{
    const auto &[from, to] = kPalette.at(static_cast<size_t>(index));
    return {QColor::fromRgba(from), QColor::fromRgba(to)};
}

int AvatarUtils::paletteIndexForName(const QString &name)
{
    const QString person = name.trimmed();
    if (person.isEmpty())
        return 0;
    return static_cast<int>(nameHash(person) % kPaletteSize);
}

QColor AvatarUtils::getColorForName(const QString &name)
{
    return colorAt(paletteIndexForName(name));
}

AvatarUtils::Gradient AvatarUtils::getGradientForName(const QString &name)
{
    return gradientAt(paletteIndexForName(name));
}

QString AvatarUtils::getInitials(const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("?");
    const char16_t first = trimmed.front().unicode();
    // Tested by range because QChar's own letter test would also accept letters outside A to Z.
    const bool asciiLetter = (first >= u'A' && first <= u'Z') || (first >= u'a' && first <= u'z');
    if (!asciiLetter)
        return kPersonGlyph;
    // Skipping empty parts makes repeated spaces harmless. "anna maria lee" takes the first and
    // last word and gives "AL"; "bob" has one part and gives "BO".
    const QStringList parts = trimmed.split(u' ', Qt::SkipEmptyParts);
    if (parts.size() >= 2)
        return (leadingCharacters(parts.first(), 1) + leadingCharacters(parts.last(), 1)).toUpper();
    return leadingCharacters(parts.first(), 2).toUpper();
}
