#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <utility>

// Colour, gradient and initials that stand for a person or group without a picture. Pure
// functions of the name; results are stable across runs and machines.
class AvatarUtils {
public:
    static constexpr int kPaletteSize = 16;

    // A two-colour linear gradient from the top-left to the bottom-right corner.
    using Gradient = std::pair<QColor, QColor>;

    // The one rule that picks a person's or group's place in the palette, so that every
    // placeholder of the same name (a chat row's gradient, the header's disc, a picker's circle)
    // has the same colour: a 30-bit hash of the name without the blanks around it (case and
    // inner blanks count, as lists trim the names they show); an empty or blank name takes the
    // first place.
    [[nodiscard]] static int paletteIndexForName(const QString &name);
    // The colour at the name's place in the palette.
    [[nodiscard]] static QColor getColorForName(const QString &name);
    // The gradient pair at the name's place: it starts with the name's colour.
    [[nodiscard]] static Gradient getGradientForName(const QString &name);
    // One or two upper-case letters; "?" for an empty name; the person glyph "👤" when the name
    // does not start with a letter A to Z.
    [[nodiscard]] static QString getInitials(const QString &name);

    // The 30-bit string hash behind paletteIndexForName.
    [[nodiscard]] static quint32 nameHash(const QString &name);
    [[nodiscard]] static QColor colorAt(int index);
    [[nodiscard]] static Gradient gradientAt(int index);
};
