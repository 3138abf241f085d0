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

    // One of the 16 avatar colours, picked by a 30-bit hash of the name exactly as given (case and
    // blanks count). An empty name gives the first colour.
    [[nodiscard]] static QColor getColorForName(const QString &name);
    // A gradient pair, picked by the sum of the name's UTF-16 code units; a name of blanks only
    // gives the first pair.
    [[nodiscard]] static Gradient getGradientForName(const QString &name);
    // One or two upper-case letters; "?" for an empty name; the person glyph "👤" when the name
    // does not start with a letter A to Z.
    [[nodiscard]] static QString getInitials(const QString &name);

    // The 30-bit string hash behind getColorForName.
    [[nodiscard]] static quint32 nameHash(const QString &name);
    [[nodiscard]] static QColor colorAt(int index);
    [[nodiscard]] static Gradient gradientAt(int index);
};
