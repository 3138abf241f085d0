#pragma once

#include <QColor>
#include <QCoroTask>
#include <QFont>

#include <optional>

// A text style of the shell: the font (family, pixel size, weight, letter spacing), its colour
// and an optional line height as a multiple of the size.
struct TextStyle {
    QFont font;
    QColor color;
    std::optional<double> height;

    // Line height in pixels: the given multiple of the size, or the font's own line spacing.
    [[nodiscard]] int lineHeight() const;
};

// The shell's text theme, for a brightness.
struct ShellTextTheme {
    TextStyle titleLarge;
    TextStyle titleMedium;
    TextStyle bodyMedium;
    TextStyle bodySmall;
    TextStyle labelMedium;
};

// The shell's typography: every style is Open Sans with letter spacing 0 unless stated.
class DesktopTypography {
public:
    // The family the font database knows Open Sans as, or "Open Sans" when it knows none.
    [[nodiscard]] static QString fontFamily();

    // A style in the shell font.
    [[nodiscard]] static TextStyle _sans(const QColor &color, int weight, double size, std::optional<double> height = std::nullopt,
                                         double letterSpacing = 0);
    // The shell font alone, for painters that pick their colour themselves.
    [[nodiscard]] static QFont sansFont(int weight, double size, bool italic = false, double letterSpacing = 0);
    // The whole pixels a line of `font` takes, as painted lines are stacked.
    [[nodiscard]] static double lineHeight(const QFont &font);

    [[nodiscard]] static TextStyle listTitle(bool unread, bool dark);
    [[nodiscard]] static TextStyle listSubtitle(bool unread, bool dark);
    [[nodiscard]] static TextStyle listTime(bool unread, bool dark);
    [[nodiscard]] static TextStyle sectionTitle(bool dark, std::optional<QColor> color = std::nullopt);
    [[nodiscard]] static ShellTextTheme shellTextTheme(bool dark);

    // Makes Open Sans (weights 400 to 700) ready: the system copy when the font database has it,
    // else the files of the usual font folders. A colour emoji font, where the system has one,
    // is set as the fallback for glyphs Open Sans lacks. Safe to call more than once.
    [[nodiscard]] static QCoro::Task<> preload();
    // The same work without a task, for code that runs before an event loop exists.
    static void preloadNow();
};
