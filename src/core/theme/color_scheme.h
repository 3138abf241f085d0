#pragma once

#include <QColor>

// The roles of a tonal colour scheme generated from one seed colour. Tones follow the usual
// tonal-palette method: the seed's hue at fixed lightness steps, with a chroma chosen per role
// family (primary keeps at least a vivid chroma, neutrals are almost grey).
struct ColorScheme {
    bool dark = false;
    QColor primary;
    QColor onPrimary;
    QColor primaryContainer;
    QColor onPrimaryContainer;
    QColor secondary;
    QColor onSecondary;
    QColor secondaryContainer;
    QColor onSecondaryContainer;
    QColor tertiary;
    QColor onTertiary;
    QColor tertiaryContainer;
    QColor error;
    QColor onError;
    QColor surface;
    QColor onSurface;
    QColor surfaceVariant;
    QColor onSurfaceVariant;
    QColor outline;
    QColor outlineVariant;
    QColor inverseSurface;
    QColor onInverseSurface;

    // The scheme of `seed` for the given brightness.
    [[nodiscard]] static ColorScheme fromSeed(const QColor &seed, bool dark);
};

// A hue and chroma whose colours are taken at tones 0 (black) to 100 (white), measured as CIE
// L*a*b* lightness. Chroma is reduced where the colour would leave the sRGB gamut.
class TonalPalette {
public:
    TonalPalette(double hueDegrees, double chroma) : _hue(hueDegrees), _chroma(chroma) {}
    [[nodiscard]] static TonalPalette ofColor(const QColor &color);

    [[nodiscard]] QColor tone(double tone) const;
    [[nodiscard]] double hue() const { return _hue; }
    [[nodiscard]] double chroma() const { return _chroma; }

private:
    double _hue;
    double _chroma;
};
