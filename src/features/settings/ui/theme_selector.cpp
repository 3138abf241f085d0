/*
 * Paints and assembles the theme dialog. familyLook maps each colour family to its label, colour
 * and pictogram, and the two button classes draw themselves from that and from the current theme.
 * openThemeSelector reads the theme mode once, marks the matching family and brightness as
 * selected, and opens the card as a modal. The selection marks are never updated afterwards,
 * because a choice dismisses the dialog and hands the change to the notifier as a launched task,
 * so the dialog does not wait for it.
 */
#include "features/settings/ui/theme_selector.h"

#include "core/async/launch.h"
#include "core/theme/theme_mode_notifier.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_theme.h"
#include "widgets/shell_glyphs.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

enum class Pictogram { glyph, heart, moon, sun };

// `glyph` counts only when `pictogram` is Pictogram::glyph; for the heart and the moon it is a
// filler that paintPictogram ignores.
struct FamilyLook {
    const char *label;
    QRgb color;
    Pictogram pictogram;
    ShellGlyph glyph;
};

FamilyLook familyLook(ThemeColor family)
{
    switch (family) {
    case ThemeColor::classic:
        return {"Classic", 0xFF008069, Pictogram::glyph, ShellGlyph::chatBubble};
    case ThemeColor::golden:
        return {"Golden", 0xFFD4AF37, Pictogram::glyph, ShellGlyph::sparkle};
    case ThemeColor::azure:
        return {"Azure", 0xFF3390EC, Pictogram::glyph, ShellGlyph::send};
    case ThemeColor::blue:
        return {"Blue", 0xFF2196F3, Pictogram::glyph, ShellGlyph::tune};
    case ThemeColor::pink:
        return {"Pink", 0xFFE91E63, Pictogram::heart, ShellGlyph::chatBubble};
    case ThemeColor::amoled:
        return {"AMOLED", 0xFF000000, Pictogram::moon, ShellGlyph::chatBubble};
    case ThemeColor::ios:
        return {"iOS", 0xFF007AFF, Pictogram::glyph, ShellGlyph::phone};
    }
    // Reached only by a value outside the enumerators above, which then looks like Classic.
    return {"Classic", 0xFF008069, Pictogram::glyph, ShellGlyph::chatBubble};
}

// The pictograms the glyph set lacks are drawn here; the rest come from it.
void paintPictogram(QPainter &p, const QRectF &box, Pictogram kind, ShellGlyph glyph, const QColor &color)
{
    // The pen, brush and render hints changed below are put back at the end, so callers can go on
    // drawing with their own. All shapes are fractions of the box width, so the box is expected to
    // be square.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = box.width();
    switch (kind) {
    case Pictogram::glyph:
        p.drawPixmap(box.toRect(), ShellGlyphs::pixmap(glyph, int(s), color, p.device()->devicePixelRatioF()));
        break;
    case Pictogram::heart: {
        // Two mirrored curves run from the bottom tip to the notch and back. In a 24px box the tip
        // is 21.12px and the notch 6.72px below the top; the control points lie partly outside the
        // box to round the lobes.
        QPainterPath heart;
        const double x = box.left(), y = box.top();
        heart.moveTo(x + s * 0.5, y + s * 0.88);
        heart.cubicTo(x - s * 0.1, y + s * 0.45, x + s * 0.15, y - s * 0.05, x + s * 0.5, y + s * 0.28);
        heart.cubicTo(x + s * 0.85, y - s * 0.05, x + s * 1.1, y + s * 0.45, x + s * 0.5, y + s * 0.88);
        p.fillPath(heart, color);
        break;
    }
    case Pictogram::moon: {
        // The crescent is a disc minus an equal disc moved right and up. In a 24px box both are
        // 19.2px wide and the second is shifted by 6px and 3.6px, which leaves the lower left
        // edge.
        QPainterPath disc, bite;
        disc.addEllipse(box.adjusted(s * 0.1, s * 0.1, -s * 0.1, -s * 0.1));
        bite.addEllipse(box.adjusted(s * 0.35, -s * 0.05, s * 0.15, -s * 0.25));
        p.fillPath(disc.subtracted(bite), color);
        break;
    }
    case Pictogram::sun: {
        const QPointF c = box.center();
        p.setPen(QPen(color, s * 0.08, Qt::SolidLine, Qt::RoundCap));
        // Eight rays at 45° steps, each drawn straight up in a rotated frame. The inner save and
        // restore keep the translation and rotation from adding up between rays. In a 24px box a
        // ray spans 8.64 to 11.04px from the centre, clear of the 5.28px disc.
        for (int i = 0; i < 8; ++i) {
            p.save();
            p.translate(c);
            p.rotate(i * 45.0);
            p.drawLine(QPointF(0, -s * 0.36), QPointF(0, -s * 0.46));
            p.restore();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(c, s * 0.22, s * 0.22);
        break;
    }
    }
    p.restore();
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QString themeFamilyLabel(ThemeColor family)
{
    return QString::fromLatin1(familyLook(family).label);
}

ThemeFamilyCell::ThemeFamilyCell(ThemeColor family, bool selected, QWidget *parent) : QAbstractButton(parent), _family(family), _selected(selected)
{
    // The cell paints its own label, but keeps the text in the button so that paintEvent and
    // accessibility tools read the same string.
    setText(themeFamilyLabel(family));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(141); // 0.85 × as wide as high at the dialog's column width
}

void ThemeFamilyCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const FamilyLook look = familyLook(_family);
    const QColor color = QColor::fromRgba(look.color);
    const ThemeData &theme = DesktopTheme::current();
    // The 2px outline is centred on the edge of the box; the 1px inset keeps its outer half inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(_selected ? QPen(color, 2) : Qt::NoPen);
    p.setBrush(_selected ? withAlpha(color, 0.2) : theme.scheme.surfaceVariant);
    p.drawRoundedRect(box, 12, 12);

    // An AMOLED circle would vanish on a dark page: its pictogram stays black on a lighter ring.
    const double circle = 48;
    // Circle, gap and label take 74px; the check mark adds 20 (a 4px gap and 16px), so a selected
    // cell's content is 94px high. In the 141px cell it then starts at 23.5 instead of 33.5, which
    // keeps either form centred.
    const double contentHeight = circle + 8 + 18 + (_selected ? 20 : 0);
    double y = box.center().y() - contentHeight / 2;
    const QRectF disc(box.center().x() - circle / 2, y, circle, circle);
    p.setPen(Qt::NoPen);
    // A black family takes its circle from the text colour in both brightnesses, whereas its
    // pictogram changes to that colour only in dark mode.
    p.setBrush(withAlpha(color == Qt::black ? theme.scheme.onSurface : color, 0.2));
    p.drawEllipse(disc);
    paintPictogram(p, QRectF(disc.center().x() - 12, disc.center().y() - 12, 24, 24), look.pictogram, look.glyph,
                   color == Qt::black && DesktopTheme::isDark() ? theme.scheme.onSurface : color);
    y += circle + 8;
    QFont label = font();
    label.setPixelSize(13);
    label.setWeight(_selected ? QFont::DemiBold : QFont::Normal);
    p.setFont(label);
    p.setPen(theme.scheme.onSurface);
    const QRectF labelBox(box.left() + 6, y, box.width() - 12, 18);
    p.drawText(labelBox, Qt::AlignCenter, QFontMetrics(label).elidedText(text(), Qt::ElideRight, int(labelBox.width())));
    if (_selected) {
        // Steps over the 18px label and the 4px gap that contentHeight allows for.
        y += 22;
        const QRectF check(box.center().x() - 8, y, 16, 16);
        p.drawPixmap(check.toRect(), ShellGlyphs::pixmap(ShellGlyph::checkCircleOutline, 16, color, devicePixelRatioF()));
    }
}

ThemeBrightnessRow::ThemeBrightnessRow(bool dark, bool selected, QWidget *parent) : QAbstractButton(parent), _dark(dark), _selected(selected)
{
    setText(dark ? QStringLiteral("Dark") : QStringLiteral("Light"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(48);
}

void ThemeBrightnessRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ThemeData &theme = DesktopTheme::current();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_selected) {
        p.setPen(QPen(theme.scheme.outline, 1));
        p.setBrush(theme.scheme.surfaceVariant);
        p.drawRoundedRect(box, 10, 10);
    }
    const QColor ink = theme.scheme.onSurface;
    // The glyph argument has no effect for the moon and the sun.
    paintPictogram(p, QRectF(16, (height() - 24) / 2.0, 24, 24), _dark ? Pictogram::moon : Pictogram::sun, ShellGlyph::chatBubble, ink);
    QFont label = font();
    label.setPixelSize(15);
    label.setWeight(_selected ? QFont::Bold : QFont::Normal);
    p.setFont(label);
    p.setPen(ink);
    // The text starts 12px after the pictogram, which ends at 40, and stops 8px short of the check
    // mark. In a 420px row it spans 52 to 376 and the check mark 384 to 404. The space stays
    // reserved when the row is not selected, so the label does not move.
    p.drawText(QRectF(52, 0, width() - 52 - 44, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (_selected)
        p.drawPixmap(QRect(width() - 36, (height() - 20) / 2, 20, 20), ShellGlyphs::pixmap(ShellGlyph::check, 20, theme.primary, devicePixelRatioF()));
}

CentredModal *openThemeSelector(QWidget *context, ThemeModeNotifier &themeMode)
{
    // The click handlers keep this pointer, so the notifier must outlive the dialog. `current` is
    // the mode at opening.
    ThemeModeNotifier *theme = &themeMode;
    const AppThemeMode current = theme->value();

    auto *card = new DesktopAlertCard(QStringLiteral("Theme Settings"));
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, #themeContent { background: transparent; }"));
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("themeContent"));
    content->setFixedWidth(420);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto heading = [content](const QString &text) {
        auto *label = new QLabel(text, content);
        label->setStyleSheet(QStringLiteral("font-size: 14px; font-weight: 600; color: %1;").arg(DesktopAlertCard::titleColor().name()));
        return label;
    };
    column->addWidget(heading(QStringLiteral("Theme Colors")));
    column->addSpacing(12);
    auto *grid = new QGridLayout;
    grid->setSpacing(12);
    QList<QAbstractButton *> choices;
    for (int i = 0; i < int(kThemeColors.size()); ++i) {
        auto *cell = new ThemeFamilyCell(kThemeColors[size_t(i)], kThemeColors[size_t(i)] == current.family(), content);
        // Fills row by row, three to a row: index 4 lands in row 1, column 1. The equal stretch
        // below gives the columns the same width, (420 - 2 × 12) / 3 = 132px.
        grid->addWidget(cell, i / 3, i % 3);
        choices << cell;
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    column->addSpacing(24);
    column->addWidget(heading(QStringLiteral("Brightness")));
    column->addSpacing(12);
    auto *light = new ThemeBrightnessRow(false, !current.isDark(), content);
    auto *dark = new ThemeBrightnessRow(true, current.isDark(), content);
    column->addWidget(light);
    column->addSpacing(8);
    column->addWidget(dark);
    // The content's layout is already in place here; QScrollArea would not show a widget whose
    // layout is added after setWidget.
    scroll->setWidget(content);
    scroll->setMinimumWidth(420);
    // The whole selector shows when the window has room; a low window scrolls it.
    const int room = context->window()->height() - 200;
    // In a window 700px high the room is 500: content of 450 is shown whole, content of 600 gets
    // 500 and scrolls. Under 200px the room turns negative, and qMax keeps the minimum height
    // valid.
    scroll->setMinimumHeight(qMax(0, qMin(content->sizeHint().height(), room)));
    card->addWidget(scroll, 16);
    QPushButton *close = card->addButton(QStringLiteral("Close"), false);

    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    // Each choice closes at once; the theme state stores it on its own.
    for (QAbstractButton *choice : choices) {
        // The cast relies on `choices` holding nothing but the ThemeFamilyCell objects added in
        // the grid loop.
        const ThemeColor family = static_cast<ThemeFamilyCell *>(choice)->family();
        // Using the modal as the context object drops the connection when the modal is destroyed,
        // so the handler cannot run with a dangling pointer to it.
        QObject::connect(choice, &QAbstractButton::clicked, modal, [modal, theme, family] {
            modal->dismiss();
            launchGuarded(theme->setColorScheme(family), QStringLiteral("Theme colour"));
        });
    }
    for (ThemeBrightnessRow *row : {light, dark}) {
        const bool wantsDark = row == dark;
        QObject::connect(row, &QAbstractButton::clicked, modal, [modal, theme, wantsDark] {
            modal->dismiss();
            launchGuarded(theme->setBrightness(wantsDark), QStringLiteral("Theme brightness"));
        });
    }
    return modal;
}
