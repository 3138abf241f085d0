/*
 * Builds the light and the dark style once each and hands out shared references to them. Callers
 * go through forTheme, whose two statics are filled by make; nothing changes a style afterwards,
 * so painting may keep the reference for the rest of the run.
 */
#include "widgets/history/message_bubble_style.h"

namespace {

// fromRgba keeps the alpha byte, which QColor's plain QRgb constructor ignores. Every literal
// passed here therefore needs its leading FF, or the colour turns fully transparent.
QColor rgba(QRgb value)
{
    return QColor::fromRgba(value);
}

// The given alpha replaces the one in the value: 0xFFFFFFFF with 0.22 is white at 22 percent.
QColor withAlpha(QRgb value, double alpha)
{
    QColor c = QColor::fromRgba(value);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

MessageBubbleStyle make(bool dark)
{
    MessageBubbleStyle s;
    s.dark = dark;
    s.accent = rgba(0xFF008069);
    s.bodyText = rgba(dark ? 0xFFE9EDEF : 0xFF111B21);
    s.mutedText = rgba(dark ? 0xFF8696A0 : 0xFF667781);
    s.ownBubble = rgba(dark ? 0xFF005C4B : 0xFFD9FDD3);
    s.otherBubble = rgba(dark ? 0xFF202C33 : 0xFFFFFFFF);
    s.readTicks = rgba(0xFF53BDEB);
    s.failedMark = rgba(0xFFFF5252);
    s.chipBackground = rgba(dark ? 0xFF2A3942 : 0xFFEEEEEE);
    s.systemPill = withAlpha(dark ? 0xFF424242 : 0xFFEEEEEE, 0.7);
    s.systemText = dark ? withAlpha(0xFFFFFFFF, 0.7) : rgba(0xFF616161);
    // White on the light theme's pale own bubble cannot be read: there it takes the muted colour.
    s.deletedOwn = dark ? withAlpha(0xFFFFFFFF, 0.6) : s.mutedText;
    // This and onSurfaceVariant copy mutedText, so mutedText must be set before them.
    s.deletedOther = s.mutedText;
    s.selectedTintOwn = withAlpha(0xFFFFFFFF, 0.22);
    s.selectedTintOther = withAlpha(0xFF008069, 0.14);
    s.circleBorderOwn = withAlpha(0xFFFFFFFF, 0.85);
    s.circleBorderOther = dark ? withAlpha(0xFFFFFFFF, 0.54) : withAlpha(0xFF000000, 0.35);
    s.quoteBackground = withAlpha(0xFF000000, dark ? 0.18 : 0.05);
    s.quoteText = dark ? withAlpha(0xFFE9EDEF, 0.85) : withAlpha(0xFF111B21, 0.78);
    s.stripBackground = dark ? withAlpha(0xFFE9EDEF, 0.05) : withAlpha(0xFF111B21, 0.05);
    s.stripLine = dark ? withAlpha(0xFFE9EDEF, 0.8) : withAlpha(0xFF111B21, 0.8);
    s.surfaceHighest = rgba(dark ? 0xFF2A3942 : 0xFFE9EDEF);
    s.onSurfaceVariant = s.mutedText;
    s.ownStripAccent = dark ? withAlpha(0xFFFFFFFF, 0.5) : s.accent;
    s.shadow = dark ? QColor(Qt::transparent) : withAlpha(0xFF000000, 0.06);

    s.body = DesktopTypography::sansFont(400, 14.5);
    s.meta = DesktopTypography::sansFont(400, 11);
    s.edited = DesktopTypography::sansFont(400, 10, true);
    s.senderName = DesktopTypography::sansFont(700, 13);
    s.quoteName = DesktopTypography::sansFont(600, 12);
    s.quoteBody = DesktopTypography::sansFont(400, 12);
    s.stripTitle = DesktopTypography::sansFont(600, 13);
    s.stripLineFont = DesktopTypography::sansFont(400, 12);
    s.reaction = DesktopTypography::sansFont(400, 12);
    s.deleted = DesktopTypography::sansFont(400, 15, true);
    s.system = DesktopTypography::sansFont(400, 12.5, true);
    s.readMore = DesktopTypography::sansFont(600, 14);
    // pixelSize() is a whole number, and -1 for a font sized in points, so the fonts must carry a
    // pixel size. A stored size of 14 gives a line height of 19.6.
    s.bodyLineHeight = s.body.pixelSize() * 1.4;
    s.systemLineHeight = s.system.pixelSize() * 1.25;
    return s;
}

} // namespace

const MessageBubbleStyle &MessageBubbleStyle::forTheme(bool dark)
{
    // Built on the first call, not at program start, because a QFont needs the application object
    // to exist.
    static const MessageBubbleStyle light = make(false);
    static const MessageBubbleStyle darkStyle = make(true);
    return dark ? darkStyle : light;
}
