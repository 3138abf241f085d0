/*
 * Builds a full colour scheme from one seed by working in CIE L*a*b*. ofColor() converts the seed
 * to a hue and chroma, fromSeed() derives palettes from these, and tone() turns a palette and a
 * lightness into an sRGB colour. Since not every hue, chroma and lightness exists in sRGB,
 * fromLab() reports misses and tone() lowers the chroma until the colour fits.
 */
#include "core/theme/color_scheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {
// D65 reference white.
constexpr double kXn = 0.95047;
constexpr double kYn = 1.0;
constexpr double kZn = 1.08883;

// Undoes the sRGB transfer curve, since the matrix in toLab() holds only for linear light.
// Channels run from 0 to 1.
double toLinear(double c)
{
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double fromLinear(double c)
{
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
}

// The straight piece below e (about 0.008856) replaces the cube root near black, where its slope
// grows without limit.
double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (k * t + 16.0) / 116.0;
}

double labFInverse(double f)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double k = 24389.0 / 27.0;
    const double cube = f * f * f;
    // Testing the cube against e picks the same branch that labF() took.
    return cube > e ? cube : (116.0 * f - 16.0) / k;
}

// l runs from 0 to 100; a and b are both 0 for a grey.
struct Lab {
    double l, a, b;
};

Lab toLab(const QColor &color)
{
    const double r = toLinear(color.redF());
    const double g = toLinear(color.greenF());
    const double b = toLinear(color.blueF());
    // Each row sums to the matching reference white value, so white (1, 1, 1) gives l = 100 and a
    // and b of practically 0.
    const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
    const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
    const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
    const double fx = labF(x / kXn), fy = labF(y / kYn), fz = labF(z / kZn);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// The sRGB colour of `lab`, or none when it lies outside the gamut.
std::optional<QColor> fromLab(const Lab &lab)
{
    // Reverses toLab(): lightness alone fixes fy, and a and b give the offsets of fx and fz from
    // it. l = 50 gives fy = 66 / 116, about 0.569.
    const double fy = (lab.l + 16.0) / 116.0;
    const double fx = fy + lab.a / 500.0;
    const double fz = fy - lab.b / 200.0;
    const double x = labFInverse(fx) * kXn, y = labFInverse(fy) * kYn, z = labFInverse(fz) * kZn;
    const double lin[3] = {3.2404542 * x - 1.5371385 * y - 0.4985314 * z, -0.9692660 * x + 1.8760108 * y + 0.0415560 * z,
                           0.0556434 * x - 0.2040259 * y + 1.0572252 * z};
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
        // The small tolerance keeps rounding errors from rejecting colours on the gamut's edge,
        // such as white; the clamps below remove the excess.
        if (lin[i] < -1e-4 || lin[i] > 1.0001)
            return std::nullopt;
        rgb[i] = std::clamp(fromLinear(std::clamp(lin[i], 0.0, 1.0)), 0.0, 1.0);
    }
    return QColor::fromRgbF(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]), static_cast<float>(rgb[2]));
}
} // namespace

TonalPalette TonalPalette::ofColor(const QColor &color)
{
    const Lab lab = toLab(color);
    // atan2 answers from -180 to 180 degrees, so -90 is stored as 270.
    double hue = std::atan2(lab.b, lab.a) * 180.0 / std::numbers::pi;
    if (hue < 0)
        hue += 360.0;
    return {hue, std::hypot(lab.a, lab.b)};
}

QColor TonalPalette::tone(double tone) const
{
    const double l = std::clamp(tone, 0.0, 100.0);
    const double h = _hue * std::numbers::pi / 180.0;
    // Bisect on chroma: the most colourful in-gamut colour of this hue and lightness.
    double low = 0.0, high = _chroma;
    // When the full chroma fits, no search is needed.
    if (auto exact = fromLab({l, high * std::cos(h), high * std::sin(h)}))
        return *exact;
    // low stays at 0 or at a chroma that fitted, high at one that did not. After 24 halvings a
    // chroma of 48 is narrowed to about 0.000003.
    for (int i = 0; i < 24; ++i) {
        const double mid = (low + high) / 2.0;
        if (fromLab({l, mid * std::cos(h), mid * std::sin(h)}))
            low = mid;
        else
            high = mid;
    }
    // Uses low, the side known to fit; the grey of equal channels is the fallback if even that is
    // refused.
    return fromLab({l, low * std::cos(h), low * std::sin(h)}).value_or(QColor::fromRgbF(float(l / 100), float(l / 100), float(l / 100)));
}

ColorScheme ColorScheme::fromSeed(const QColor &seed, bool dark)
{
    const TonalPalette source = TonalPalette::ofColor(seed);
    // The floor of 48 keeps the primary colourful for dull seeds: black has chroma 0 and hue 0,
    // yet its primary palette gets chroma 48.
    const TonalPalette primary(source.hue(), std::max(source.chroma(), 48.0));
    const TonalPalette secondary(source.hue(), 16.0);
    // The tertiary hue is turned by 60 degrees and wrapped, so 330 becomes 30.
    const TonalPalette tertiary(std::fmod(source.hue() + 60.0, 360.0), 24.0);
    const TonalPalette neutral(source.hue(), 4.0);
    const TonalPalette neutralVariant(source.hue(), 8.0);
    // Fixed hue and chroma, so the error colour does not depend on the seed.
    const TonalPalette error(25.0, 84.0);

    // Tones of each role: {light, dark}.
    auto pick = [dark](const TonalPalette &p, double light, double darkTone) { return p.tone(dark ? darkTone : light); };
    ColorScheme s;
    s.dark = dark;
    // A colour and its "on" partner are kept far apart in tone for legibility: primary against
    // onPrimary is 40 against 100 in light and 80 against 20 in dark, 60 steps either way.
    s.primary = pick(primary, 40, 80);
    s.onPrimary = pick(primary, 100, 20);
    s.primaryContainer = pick(primary, 90, 30);
    s.onPrimaryContainer = pick(primary, 10, 90);
    s.secondary = pick(secondary, 40, 80);
    s.onSecondary = pick(secondary, 100, 20);
    s.secondaryContainer = pick(secondary, 90, 30);
    s.onSecondaryContainer = pick(secondary, 10, 90);
    s.tertiary = pick(tertiary, 40, 80);
    s.onTertiary = pick(tertiary, 100, 20);
    s.tertiaryContainer = pick(tertiary, 90, 30);
    s.error = pick(error, 40, 80);
    s.onError = pick(error, 100, 20);
    // Surfaces sit near the ends of the scale, 99 in light and 10 in dark, with onSurface at the
    // opposite end.
    s.surface = pick(neutral, 99, 10);
    s.onSurface = pick(neutral, 10, 90);
    s.surfaceVariant = pick(neutralVariant, 90, 30);
    s.onSurfaceVariant = pick(neutralVariant, 30, 80);
    s.outline = pick(neutralVariant, 50, 60);
    s.outlineVariant = pick(neutralVariant, 80, 30);
    s.inverseSurface = pick(neutral, 20, 90);
    s.onInverseSurface = pick(neutral, 95, 20);
    return s;
}
