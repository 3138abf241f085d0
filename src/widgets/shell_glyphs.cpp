/*
 * Turns a glyph value into a tinted icon. source() wraps the glyph's shapes in an SVG document,
 * pixmap() has it rendered in one colour at the needed pixel size and keeps the result in a cache
 * shared by all callers, and paint() picks the size for a box and the painter's device, then draws
 * the cached pixmap, flipped if asked. The cache has no lock and holds QPixmaps, so pixmap() and
 * paint() belong on the GUI thread.
 */
#include "widgets/shell_glyphs.h"

#include "widgets/glyph_drawing.h"

#include <QHash>
#include <QPainter>

#include <cmath>

// Every glyph is a stroke or fill in black on a 24 × 24 grid; tinting replaces black with the
// wanted colour through the alpha channel.
QByteArray ShellGlyphs::source(ShellGlyph glyph)
{
    // A value without a case below keeps this empty body and yields a valid SVG that draws
    // nothing. There is no default branch, which lets a compiler warn when a new enumerator has no
    // drawing.
    const char *body = "";
    switch (glyph) {
    // The box spans 4 to 20 across and 3 to 17 down. Its lower left corner is replaced by a tail
    // reaching (4.8, 20.4), and the left side then runs straight up from the tail.
    case ShellGlyph::chatBubble:
        body = R"(<path d="M4 5.5A2.5 2.5 0 0 1 6.5 3h11A2.5 2.5 0 0 1 20 5.5v9a2.5 2.5 0 0 1-2.5 2.5H9l-4.2 3.4c-.33.26-.8.03-.8-.39V5.5z" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::megaphone:
        body = R"(<path d="M3.5 10v4a1 1 0 0 0 1 1H7l8 4.5V4.5L7 9H4.5a1 1 0 0 0-1 1zM7 15l1.5 5h2.5l-1.3-4.3M18 9.5a3.5 3.5 0 0 1 0 5" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/>)";
        break;
    // The needle's corners lie in pairs opposite the centre, such as (15.6, 8.4) and (8.4, 15.6).
    // Move both of a pair together or the needle looks off its pivot.
    case ShellGlyph::compass:
        body = R"(<circle cx="12" cy="12" r="8.6" fill="none" stroke="#000" stroke-width="1.8"/><path d="M15.6 8.4l-2 5.2-5.2 2 2-5.2z" fill="none" stroke="#000" stroke-width="1.6" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::envelope:
        body = R"(<rect x="3.2" y="5.5" width="17.6" height="13" rx="2" fill="none" stroke="#000" stroke-width="1.8"/><path d="M4 7l8 6 8-6" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::videoCamera:
        body = R"(<rect x="3" y="6.5" width="12.5" height="11" rx="2.2" fill="none" stroke="#000" stroke-width="1.8"/><path d="M15.5 10.5l5.5-3v9l-5.5-3z" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::phone:
        body = R"(<path d="M6.6 3.5h2.6l1.5 4-2 1.4a11 11 0 0 0 6.4 6.4l1.4-2 4 1.5v2.6a2 2 0 0 1-2.2 2A16.5 16.5 0 0 1 4.6 5.7a2 2 0 0 1 2-2.2z" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::gear:
        body = R"(<circle cx="12" cy="12" r="3" fill="none" stroke="#000" stroke-width="1.8"/><path d="M12 2.8l1.6 2.3 2.7-.6.6 2.7 2.3 1.6-1.2 2.5 1.2 2.5-2.3 1.6-.6 2.7-2.7-.6L12 21.2l-1.6-2.3-2.7.6-.6-2.7-2.3-1.6L6 12.7 4.8 10.2l2.3-1.6.6-2.7 2.7.6z" fill="none" stroke="#000" stroke-width="1.6" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::bellInCircle:
        body = R"(<circle cx="12" cy="12" r="9.2" fill="none" stroke="#000" stroke-width="1.6"/><path d="M8.2 15.2h7.6l-1-1.4v-3a2.8 2.8 0 0 0-5.6 0v3zM11 17h2" fill="none" stroke="#000" stroke-width="1.5" stroke-linejoin="round" stroke-linecap="round"/>)";
        break;
    // Three filled four-pointed stars: a large one around (9, 10) reaching 7 units, and two small
    // ones around (18, 5) and (18, 17) reaching 3.
    case ShellGlyph::sparkle:
        body = R"(<path d="M9 3l1.6 5.4L16 10l-5.4 1.6L9 17l-1.6-5.4L2 10l5.4-1.6zM18 2l.8 2.2L21 5l-2.2.8L18 8l-.8-2.2L15 5l2.2-.8zM18 14l.8 2.2 2.2.8-2.2.8L18 20l-.8-2.2L15 17l2.2-.8z" fill="#000"/>)";
        break;
    case ShellGlyph::personInCircle:
        body = R"(<circle cx="12" cy="12" r="9.2" fill="none" stroke="#000" stroke-width="1.6"/><circle cx="12" cy="9.6" r="3.1" fill="none" stroke="#000" stroke-width="1.6"/><path d="M6.2 18.2a6.6 6.6 0 0 1 11.6 0" fill="none" stroke="#000" stroke-width="1.6"/>)";
        break;
    case ShellGlyph::chevronDown:
        body = R"(<path d="M6.5 9.5L12 15l5.5-5.5" fill="none" stroke="#000" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    // A corner radius of 3 on a width of 6 makes the capsule's ends half circles. The cradle is a
    // half circle of radius 6.5 starting at y 11, so its lowest point is 17.5, exactly where the
    // stand begins.
    case ShellGlyph::microphone:
        body = R"(<rect x="9" y="3" width="6" height="11" rx="3" fill="none" stroke="#000" stroke-width="1.8"/><path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    // The outline is cut into open pieces that leave room around the slash from (3.5, 3.5) to
    // (20.5, 20.5). Since only alpha survives the tinting, such a gap cannot be painted in a
    // background colour; the strokes have to be left out.
    case ShellGlyph::microphoneOff:
        body = R"(<path d="M15 10.5V6a3 3 0 0 0-5.6-1.5M9 9v2a3 3 0 0 0 4.6 2.5M5.5 11a6.5 6.5 0 0 0 10.6 5M18.5 11a6.5 6.5 0 0 1-.5 2.5M12 17.5V21M8.5 21h7M3.5 3.5l17 17" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::close:
        body = R"(<path d="M6 6l12 12M18 6L6 18" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::remove:
        body = R"(<path d="M5.5 12h13" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::addInCircle:
        body = R"(<circle cx="12" cy="12" r="9" fill="none" stroke="#000" stroke-width="1.7"/><path d="M12 7.5v9M7.5 12h9" fill="none" stroke="#000" stroke-width="1.7" stroke-linecap="round"/>)";
        break;
    // The arrow points left. Drawn with mirrored set in paint(), the same shape points right.
    case ShellGlyph::reply:
        body = R"(<path d="M10 5L4 11l6 6M4.5 11H14a6 6 0 0 1 6 6v1.5" fill="none" stroke="#000" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::copy:
        body = R"(<rect x="8.5" y="8.5" width="11" height="12" rx="2" fill="none" stroke="#000" stroke-width="1.8"/><path d="M15.5 5.5V5a1.5 1.5 0 0 0-1.5-1.5H6A1.5 1.5 0 0 0 4.5 5v10A1.5 1.5 0 0 0 6 16.5h.5" fill="none" stroke="#000" stroke-width="1.8"/>)";
        break;
    case ShellGlyph::trash:
        body = R"(<path d="M4.5 6.5h15M9.5 6.5V4.5h5v2M6.5 6.5l1 13h9l1-13M10.5 10v6M13.5 10v6" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::pin:
        body = R"(<path d="M9 3.5h6M10 3.5v6L6.5 13h11L14 9.5v-6M12 13v7.5" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::archive:
        body = R"(<rect x="3.5" y="4" width="17" height="4.5" rx="1" fill="none" stroke="#000" stroke-width="1.8"/><path d="M5 8.5v10a1.5 1.5 0 0 0 1.5 1.5h11a1.5 1.5 0 0 0 1.5-1.5v-10M10 12.5h4" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::clock:
        body = R"(<circle cx="12" cy="12" r="8.6" fill="none" stroke="#000" stroke-width="1.8"/><path d="M12 7.5V12l3 2" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::check:
        body = R"(<path d="M4.5 12.5l5 5L19.5 7" fill="none" stroke="#000" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    // The first tick is the one from the check glyph moved 3 units left. Of the second, 6 units
    // further right than that glyph's long arm would start, only the foot and the long arm are
    // drawn, so its short arm does not cross the first tick.
    case ShellGlyph::doubleCheck:
        body = R"(<path d="M1.5 12.5l5 5L16.5 7M11.5 17l1 .5L22.5 7" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    // The dot is a filled circle and the bar a stroke, so changing the stroke width alters the bar
    // but not the dot.
    case ShellGlyph::errorOutline:
        body = R"(<circle cx="12" cy="12" r="8.6" fill="none" stroke="#000" stroke-width="1.8"/><path d="M12 7.5v5.5" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"/><circle cx="12" cy="16.3" r="1.2" fill="#000"/>)";
        break;
    // The rim of the lens crosses the diagonal at about 14.74, so a handle starting at (15, 15)
    // joins it without showing inside the glass.
    case ShellGlyph::search:
        body = R"(<circle cx="10.5" cy="10.5" r="6" fill="none" stroke="#000" stroke-width="1.9"/><path d="M15 15l5 5" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::tune:
        body = R"(<path d="M4 7h9M17 7h3M4 17h3M11 17h9M15 5v4M9 15v4" fill="none" stroke="#000" stroke-width="1.9" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::plus:
        body = R"(<path d="M12 5v14M5 12h14" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round"/>)";
        break;
    // The arcs are broken where the slash passes, for the same reason as in the crossed-out
    // microphone; the dot at the bottom stays whole.
    case ShellGlyph::wifiOff:
        body = R"(<path d="M2.5 8.5a14 14 0 0 1 5-2.8M11 5.2a14 14 0 0 1 10.5 3.3M5.5 12a9.5 9.5 0 0 1 3.8-2.2M14.5 9.8a9.5 9.5 0 0 1 4 2.2M9 15.5a4.5 4.5 0 0 1 6 0M3.5 3.5l17 17" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/><circle cx="12" cy="19" r="1.3" fill="#000"/>)";
        break;
    case ShellGlyph::shield:
        body = R"(<path d="M12 3l7.5 3v5.5c0 4.6-3.2 8.2-7.5 9.5-4.3-1.3-7.5-4.9-7.5-9.5V6z" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round"/><path d="M8.8 12.2l2.2 2.2 4.2-4.4" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::laptop:
        body = R"(<rect x="4.5" y="5" width="15" height="10" rx="1.5" fill="none" stroke="#000" stroke-width="1.8"/><path d="M2.5 18.5h19" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::smartphone:
        body = R"(<rect x="7" y="2.8" width="10" height="18.4" rx="2" fill="none" stroke="#000" stroke-width="1.8"/><path d="M11 18h2" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::desktopComputer:
        body = R"(<rect x="3" y="4" width="18" height="12" rx="1.5" fill="none" stroke="#000" stroke-width="1.8"/><path d="M12 16v4M8 20.2h8" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    // The ring's radius of 8.8 puts its top at 3.2 and its bottom at 20.8, which is where the two
    // curves of the meridian meet. Changing the radius means moving those ends too.
    case ShellGlyph::globe:
        body = R"(<circle cx="12" cy="12" r="8.8" fill="none" stroke="#000" stroke-width="1.7"/><path d="M3.5 12h17M12 3.2c2.4 2.4 3.5 5.4 3.5 8.8s-1.1 6.4-3.5 8.8c-2.4-2.4-3.5-5.4-3.5-8.8s1.1-6.4 3.5-8.8z" fill="none" stroke="#000" stroke-width="1.6"/>)";
        break;
    // The screen's outline stops at (19, 7) and the base line at x 12.5, which keeps both clear of
    // the phone that occupies 15 to 21.5 across and 9.5 to 20 down.
    case ShellGlyph::devices:
        body = R"(<path d="M4 15V6a1.5 1.5 0 0 1 1.5-1.5h12A1.5 1.5 0 0 1 19 6v1M2.5 18h10" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/><rect x="15" y="9.5" width="6.5" height="10.5" rx="1.3" fill="none" stroke="#000" stroke-width="1.8"/>)";
        break;
    // The shackle rises from the body at x 8, arches over with radius 4 and comes back down to the
    // body at x 16.
    case ShellGlyph::lock:
        body = R"(<rect x="5" y="10.5" width="14" height="10" rx="2" fill="none" stroke="#000" stroke-width="1.8"/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3M12 14.5v2.5" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    // Same body as the closed lock. The arch ends at (15.8, 6.3) without coming back down, and
    // that missing leg is the only difference, so the two icons can be swapped in place without a
    // jump.
    case ShellGlyph::lockOpen:
        body = R"(<rect x="5" y="10.5" width="14" height="10" rx="2" fill="none" stroke="#000" stroke-width="1.8"/><path d="M8 10.5V7.5a4 4 0 0 1 7.8-1.2M12 14.5v2.5" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    // The eye's outline and iris are repeated in the crossed-out eye below; change both or they
    // will no longer line up when one replaces the other.
    case ShellGlyph::eye:
        body = R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round"/><circle cx="12" cy="12" r="3" fill="none" stroke="#000" stroke-width="1.8"/>)";
        break;
    // Here the slash simply crosses the unchanged eye, with no gaps cut for it.
    case ShellGlyph::eyeOff:
        body = R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round"/><circle cx="12" cy="12" r="3" fill="none" stroke="#000" stroke-width="1.8"/><path d="M4 4l16 16" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::moreVertical:
        body = R"(<circle cx="12" cy="5.5" r="1.8" fill="#000"/><circle cx="12" cy="12" r="1.8" fill="#000"/><circle cx="12" cy="18.5" r="1.8" fill="#000"/>)";
        break;
    case ShellGlyph::personAdd:
        body = R"(<circle cx="9.5" cy="8.5" r="3.5" fill="none" stroke="#000" stroke-width="1.8"/><path d="M3 19.5a6.5 6.5 0 0 1 13 0M18.5 8v6M15.5 11h6" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::groupAdd:
        body = R"(<circle cx="8" cy="9" r="3" fill="none" stroke="#000" stroke-width="1.7"/><circle cx="14.5" cy="8" r="2.5" fill="none" stroke="#000" stroke-width="1.7"/><path d="M2.5 19a5.5 5.5 0 0 1 11 0M13 13.6a5 5 0 0 1 4 1.4M19 15.5v6M16 18.5h6" fill="none" stroke="#000" stroke-width="1.7" stroke-linecap="round"/>)";
        break;
    // The lower arrow is the upper one turned by half a turn around (12, 12): the tip at (18, 8)
    // becomes the tip at (6, 16).
    case ShellGlyph::swap:
        body = R"(<path d="M4 8h14M14.5 4.5L18 8l-3.5 3.5M20 16H6M9.5 12.5L6 16l3.5 3.5" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    // The tip is at x 15.5 and the ends at 9.5. Mirrored around the middle of the grid they become
    // 8.5 and 14.5, which gives a chevron to the left.
    case ShellGlyph::chevronRight:
        body = R"(<path d="M9.5 6l6 6-6 6" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    // The shoulders are a half disc of radius 8 standing on y 20.5, so they begin at 12.5. The
    // head ends at 12, and the half unit between them keeps the two fills apart.
    case ShellGlyph::person:
        body = R"(<circle cx="12" cy="8" r="4" fill="#000"/><path d="M4 20.5a8 8 0 0 1 16 0z" fill="#000"/>)";
        break;
    case ShellGlyph::label:
        body = R"(<path d="M3.5 6.5A1.5 1.5 0 0 1 5 5h10.3a1.5 1.5 0 0 1 1.1.5l4.4 5.5a1.5 1.5 0 0 1 0 1.9l-4.4 5.6a1.5 1.5 0 0 1-1.1.5H5a1.5 1.5 0 0 1-1.5-1.5z" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::edit:
        body = R"(<path d="M4 20l1-4.5L15.5 5a2 2 0 0 1 2.8 0l.7.7a2 2 0 0 1 0 2.8L8.5 19z M13.5 7l3.5 3.5" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::bell:
        body = R"(<path d="M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15zM10 20.5a2 2 0 0 0 4 0" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::bellOff:
        body = R"(<path d="M6 16.5V11a6 6 0 0 1 9.5-4.9M18 10.5v6l1.5 1.5h-15M10 20.5a2 2 0 0 0 4 0M3.5 3.5l17 17" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round" stroke-linecap="round"/>)";
        break;
    case ShellGlyph::pinFilled:
        body = R"(<path d="M9 3.5h6l-1 5.5 3.5 3.5v1.5h-11V12.5L10 9z" fill="#000"/><path d="M12 14v6.5" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/>)";
        break;
    // The box is that of the archive glyph; only its short slot is exchanged for an upward arrow
    // from 17.5 to 11.5. Keep the two boxes equal when changing either.
    case ShellGlyph::unarchive:
        body = R"(<rect x="3.5" y="4" width="17" height="4.5" rx="1" fill="none" stroke="#000" stroke-width="1.8"/><path d="M5 8.5v10a1.5 1.5 0 0 0 1.5 1.5h11a1.5 1.5 0 0 0 1.5-1.5v-10M12 17.5v-6M9.5 14l2.5-2.5 2.5 2.5" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::flag:
        body = R"(<path d="M5.5 21V4M5.5 4.5h11l-2 4 2 4h-11" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::download:
        body = R"(<path d="M12 4v11M7.5 10.5L12 15l4.5-4.5M5 19.5h14" fill="none" stroke="#000" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    // The envelope's top edge stops at x 13 and its right edge at y 11. The open corner leaves
    // space for the filled dot around (18.5, 5.5).
    case ShellGlyph::markUnread:
        body = R"(<path d="M13 5.5H5.5a2 2 0 0 0-2 2v9a2 2 0 0 0 2 2h13a2 2 0 0 0 2-2V11M3.5 8l8.5 5.5 3-2" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/><circle cx="18.5" cy="5.5" r="2.5" fill="#000"/>)";
        break;
    case ShellGlyph::cake:
        body = R"(<path d="M4.5 20.5v-7a1.5 1.5 0 0 1 1.5-1.5h12a1.5 1.5 0 0 1 1.5 1.5v7zM3 20.5h18M4.5 16c2.5 1.5 5 1.5 7.5 0s5-1.5 7.5 0M12 12V8.5" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/><path d="M12 3.5c1.2 1.3 1.2 2.6 0 3.3-1.2-.7-1.2-2 0-3.3z" fill="#000"/>)";
        break;
    // The stem's path has no fill attribute and so takes SVG's default black fill, but a single
    // straight line encloses no area and only the stroke shows. A bent path here would need fill
    // none.
    case ShellGlyph::infoOutline:
        body = R"(<circle cx="12" cy="12" r="8.5" fill="none" stroke="#000" stroke-width="1.8"/><path d="M12 11v5.5" stroke="#000" stroke-width="1.9" stroke-linecap="round"/><circle cx="12" cy="7.8" r="1.2" fill="#000"/>)";
        break;
    case ShellGlyph::personOutline:
        body = R"(<circle cx="12" cy="8" r="3.8" fill="none" stroke="#000" stroke-width="1.8"/><path d="M4.5 20.5a7.5 7.5 0 0 1 15 0z" fill="none" stroke="#000" stroke-width="1.8" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::checkCircleOutline:
        body = R"(<circle cx="12" cy="12" r="8.5" fill="none" stroke="#000" stroke-width="1.8"/><path d="M8 12.3l2.7 2.7L16.2 9.5" fill="none" stroke="#000" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::sweep:
        body = R"(<path d="M14.5 3.5l-4 8M7 12h8l1.5 8.5h-11zM9.5 16.5v4M12.5 16.5v4" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    // Four arcs of one circle with radius 9, separated by gaps, surround a filled disc of radius
    // 4.
    case ShellGlyph::story:
        body = R"(<path d="M12 3a9 9 0 0 1 9 9M19.8 16.5a9 9 0 0 1-3.3 3.3M12 21a9 9 0 0 1-7.8-4.5M3 12a9 9 0 0 1 4.5-7.8" fill="none" stroke="#000" stroke-width="1.8" stroke-linecap="round"/><circle cx="12" cy="12" r="4" fill="#000"/>)";
        break;
    case ShellGlyph::groups:
        body = R"(<circle cx="9" cy="8.5" r="3.2" fill="#000"/><circle cx="16.5" cy="9" r="2.6" fill="#000"/><path d="M2.5 19.5a6.5 6.5 0 0 1 13 0zM14.5 13.6a5 5 0 0 1 7 4.9v1h-4.5a8 8 0 0 0-2.5-5.9z" fill="#000"/>)";
        break;
    // The even-odd rule makes the eyes and the mouth real holes through which the background
    // shows. Under the default rule the mouth would be filled, because it is traced in the same
    // direction as the head.
    case ShellGlyph::robot:
        body = R"(<path fill-rule="evenodd" d="M8 7.5h8a3.5 3.5 0 0 1 3.5 3.5v6a3.5 3.5 0 0 1-3.5 3.5H8A3.5 3.5 0 0 1 4.5 17v-6A3.5 3.5 0 0 1 8 7.5zM9.5 11.6a1.5 1.5 0 1 0 0 3 1.5 1.5 0 1 0 0-3zM14.5 11.6a1.5 1.5 0 1 0 0 3 1.5 1.5 0 1 0 0-3zM9.8 16.4h4.4v1.3H9.8z" fill="#000"/><path d="M12 7.5V5M2.8 12.3v3.4M21.2 12.3v3.4" stroke="#000" stroke-width="1.7" stroke-linecap="round"/><circle cx="12" cy="3.9" r="1.4" fill="#000"/>)";
        break;
    case ShellGlyph::robotOutline:
        body = R"(<rect x="4.9" y="7.9" width="14.2" height="12.2" rx="3.2" fill="none" stroke="#000" stroke-width="1.7"/><circle cx="9.5" cy="13.1" r="1.4" fill="#000"/><circle cx="14.5" cy="13.1" r="1.4" fill="#000"/><path d="M10 17h4M12 7.9V5M2.8 12.3v3.4M21.2 12.3v3.4" stroke="#000" stroke-width="1.6" stroke-linecap="round"/><circle cx="12" cy="3.9" r="1.4" fill="#000"/>)";
        break;
    // The pill spans 2 to 22 across, and the knob is a hole of radius 3.7 at its right end, again
    // cut by the even-odd rule. The off state is the reverse: an outlined pill with a filled knob
    // on the left.
    case ShellGlyph::toggleOn:
        body = R"(<path fill-rule="evenodd" d="M7.5 6.5h9a5.5 5.5 0 0 1 0 11h-9a5.5 5.5 0 0 1 0-11zM16.5 8.3a3.7 3.7 0 1 0 0 7.4 3.7 3.7 0 1 0 0-7.4z" fill="#000"/>)";
        break;
    case ShellGlyph::toggleOff:
        body = R"(<rect x="2.8" y="7.3" width="18.4" height="9.4" rx="4.7" fill="none" stroke="#000" stroke-width="1.6"/><circle cx="7.6" cy="12" r="3.1" fill="#000"/>)";
        break;
    case ShellGlyph::play:
        body = R"(<path d="M8 5.2v13.6c0 .6.7 1 1.2.6l10-6.8a.75.75 0 0 0 0-1.2l-10-6.8c-.5-.4-1.2 0-1.2.6z" fill="#000"/>)";
        break;
    case ShellGlyph::stop:
        body = R"(<rect x="6.5" y="6.5" width="11" height="11" rx="1.8" fill="#000"/>)";
        break;
    // Each note head touches its stem with its right edge: 7.2 + 2.8 = 10 and 16.7 + 2.8 = 19.5.
    // Moving a stem means moving its head as well.
    case ShellGlyph::musicNote:
        body = R"(<path d="M10 17.5V5.5l9.5-2v11.5" fill="none" stroke="#000" stroke-width="1.9" stroke-linejoin="round"/><circle cx="7.2" cy="17.5" r="2.8" fill="#000"/><circle cx="16.7" cy="15" r="2.8" fill="#000"/>)";
        break;
    case ShellGlyph::trendingUp:
        body = R"(<path d="M3 17l6-6 4 4 8-8M15 7h6v6" fill="none" stroke="#000" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
        break;
    case ShellGlyph::send:
        body = R"(<path d="M3.4 20.4l17.5-7.6a.9.9 0 0 0 0-1.6L3.4 3.6a.7.7 0 0 0-1 .8L4.5 11l8.5 1-8.5 1-2.1 6.6a.7.7 0 0 0 1 .8z" fill="#000"/>)";
        break;
    // The keys are dashes 0.6 long. Round caps add half the stroke width at each end, so each
    // shows about 2.3 wide and 1.7 high.
    case ShellGlyph::keyboard:
        body = R"(<rect x="1.5" y="5" width="21" height="14" rx="2" fill="none" stroke="#000" stroke-width="1.7"/><path d="M5.6 9h.6M9.4 9h.6M13.2 9h.6M17 9h.6M5.6 12.2h.6M9.4 12.2h.6M13.2 12.2h.6M17 12.2h.6M8 15.6h8" fill="none" stroke="#000" stroke-width="1.7" stroke-linecap="round"/>)";
        break;
    }
    // The view box fixes the 24-unit grid, so the shapes scale to whatever pixel size is rendered
    // and a stroke of 1.8 keeps its proportion.
    return QByteArrayLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)") + body + QByteArrayLiteral("</svg>");
}

QPixmap ShellGlyphs::pixmap(ShellGlyph glyph, int size, const QColor &color, double devicePixelRatio)
{
    // A handful of glyphs in a few sizes and colours: the cache stays small.
    static QHash<QString, QPixmap> cache;
    // Renders at real device pixels to stay sharp: 18 at a ratio of 1.25 is 22.5 and rounds to 23.
    // The lower bound of 1 avoids asking for an empty image when the size is 0.
    const int pixels = std::max(1, static_cast<int>(std::lround(size * devicePixelRatio)));
    // The colour is written as hexadecimal ARGB, so two tints that differ only in opacity get
    // separate entries.
    const QString key = QStringLiteral("%1/%2/%3").arg(static_cast<int>(glyph)).arg(pixels).arg(color.rgba(), 0, 16);
    if (auto it = cache.constFind(key); it != cache.cend())
        return *it;
    QPixmap pixmap = QPixmap::fromImage(GlyphDrawing::tinted(source(glyph), QSize(pixels, pixels), color));
    // Set before the pixmap is stored, so the cached copy carries the ratio as well.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

void ShellGlyphs::paint(QPainter &painter, ShellGlyph glyph, const QRectF &box, const QColor &color, bool mirrored)
{
    // The glyph keeps its shape in a box that is not square: in a box of 30 × 20 at the origin it
    // takes the square from x 5 to 25.
    const double side = std::min(box.width(), box.height());
    const QRectF square(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    // The device tells how many real pixels a logical one covers; a painter without a device
    // counts as 1.0.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Rounding the side up means the pixmap is drawn at its own size or slightly shrunk, not
    // enlarged: a side of 19.2 asks for 20.
    const QPixmap tinted = pixmap(glyph, static_cast<int>(std::ceil(side)), color, ratio);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (mirrored) {
        // Flips around the square's own centre, so the glyph stays in place. Scaling by -1 alone
        // would flip around the painter's origin and send it elsewhere. With the square from 5 to
        // 25, x 5 lands on 25.
        painter.translate(square.center());
        painter.scale(-1, 1);
        painter.translate(-square.center());
    }
    // The source rectangle is given in the pixmap's real pixels, which is what size() returns, and
    // the target in logical units. This maps the whole pixmap onto the square whatever the ratio.
    painter.drawPixmap(square, tinted, QRectF(QPointF(0, 0), QSizeF(tinted.size())));
    // Undoes the flip and the render hint, so the caller's painter comes back as it was.
    painter.restore();
}
