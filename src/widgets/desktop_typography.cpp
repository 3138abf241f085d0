/*
 * Makes the shell's text styles and gets their font ready. The named styles and sansFont() go
 * through _sans(), which looks the family up through fontFamily() each time, so fonts registered
 * by preloadNow() reach only styles made after it. preload() wraps that same work in a task.
 */
#include "widgets/desktop_typography.h"

#include "core/logging/log_categories.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontMetricsF>

#include <cmath>

namespace {
const QString kOpenSans = QStringLiteral("Open Sans");

QColor rgba(QRgb value)
{
    return QColor::fromRgba(value);
}

QColor primaryText(bool dark)
{
    return rgba(dark ? 0xFFE9EDEF : 0xFF111B21);
}

QColor secondaryText(bool dark)
{
    return rgba(dark ? 0xFF8696A0 : 0xFF707579);
}

// Font folders searched when the font database has no Open Sans of its own.
QStringList fontFolders()
{
    return {QStringLiteral("/usr/share/fonts/truetype/open-sans"), QStringLiteral("/usr/local/share/fonts"),
            QDir::homePath() + QStringLiteral("/.local/share/fonts")};
}
} // namespace

int TextStyle::lineHeight() const
{
    // A multiple of 1.2 at 13 px gives 15.6, rounded up to 16. The font must be sized in pixels,
    // as _sans() does, because pixelSize() is -1 for a font sized in points.
    if (height)
        return static_cast<int>(std::ceil(*height * font.pixelSize()));
    return static_cast<int>(std::ceil(QFontMetricsF(font).lineSpacing()));
}

QString DesktopTypography::fontFamily()
{
    const QStringList families = QFontDatabase::families();
    for (const QString &family : families) {
        // Returns the database's own spelling, which may differ from the constant in letter case.
        if (family.compare(kOpenSans, Qt::CaseInsensitive) == 0)
            return family;
    }
    return kOpenSans;
}

QFont DesktopTypography::sansFont(int weight, double size, bool italic, double letterSpacing)
{
    // The black is thrown away with the rest of the style; only the font is kept.
    QFont font = _sans(Qt::black, weight, size, std::nullopt, letterSpacing).font;
    font.setItalic(italic);
    return font;
}

double DesktopTypography::lineHeight(const QFont &font)
{
    // Ascent plus descent without the leading, so it can be smaller than the line spacing that
    // TextStyle::lineHeight() falls back on.
    return std::ceil(QFontMetricsF(font).height());
}

TextStyle DesktopTypography::_sans(const QColor &color, int weight, double size, std::optional<double> height, double letterSpacing)
{
    QFont font(fontFamily());
    // Pixel sizes are whole numbers, so a size of 13.5 becomes 14.
    font.setPixelSize(static_cast<int>(std::lround(size)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    font.setHintingPreference(QFont::PreferNoHinting);
    return {font, color, height};
}

TextStyle DesktopTypography::listTitle(bool unread, bool dark)
{
    return _sans(primaryText(dark), unread ? 600 : 500, 15, 1.2);
}

TextStyle DesktopTypography::listSubtitle(bool unread, bool dark)
{
    return _sans(secondaryText(dark), unread ? 500 : 400, 13, 1.2);
}

TextStyle DesktopTypography::listTime(bool unread, bool dark)
{
    // The unread colour is the same in dark and light themes; dark matters only for read entries.
    return unread ? _sans(rgba(0xFF008069), 600, 11) : _sans(secondaryText(dark), 400, 11);
}

TextStyle DesktopTypography::sectionTitle(bool dark, std::optional<QColor> color)
{
    return _sans(color.value_or(primaryText(dark)), 600, 20, 1.1, -0.2);
}

ShellTextTheme DesktopTypography::shellTextTheme(bool dark)
{
    // The values fill the fields by position, so their order must follow the declaration of
    // ShellTextTheme.
    return {
        _sans(primaryText(dark), 600, 20),
        _sans(primaryText(dark), 500, 15),
        _sans(secondaryText(dark), 400, 13),
        _sans(secondaryText(dark), 400, 11),
        _sans(secondaryText(dark), 500, 13),
    };
}

void DesktopTypography::preloadNow()
{
    // By name in the font database's list: QFontDatabase::hasFamily() first asks fontconfig for
    // an alias of the name, a whole substitution pass each time, and these names are no aliases.
    const auto known = [](const QString &family) { return QFontDatabase::families().contains(family, Qt::CaseInsensitive); };
    if (!known(kOpenSans)) {
        for (const QString &folder : fontFolders()) {
            // A folder that does not exist gives an empty list and is passed over. The search does
            // not stop at the first folder with a match.
            const QStringList files = QDir(folder).entryList({QStringLiteral("OpenSans-*.ttf")}, QDir::Files);
            for (const QString &file : files)
                QFontDatabase::addApplicationFont(folder + u'/' + file);
        }
        // Asked again because the files just added may have changed the list of families.
        if (!known(kOpenSans))
            qCDebug(lcShell).noquote() << QStringLiteral("Open Sans not found; using the default font");
    }
    // Emoji in names and messages: prefer a colour emoji font over blank boxes.
    for (const QString &emoji : {QStringLiteral("Noto Color Emoji"), QStringLiteral("Twemoji"), QStringLiteral("EmojiOne Color")}) {
        if (known(emoji)) {
            // This has to follow the loading above, so that fontFamily() gives the registered name
            // under which the substitution is looked up.
            QFont::insertSubstitution(fontFamily(), emoji);
            // The first emoji font found wins, so the order of the list is the order of
            // preference.
            break;
        }
    }
}

QCoro::Task<> DesktopTypography::preload()
{
    // Nothing here waits: the fonts are ready by the time the call returns its task.
    preloadNow();
    co_return;
}
