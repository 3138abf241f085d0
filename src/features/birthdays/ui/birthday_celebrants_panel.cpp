/*
 * Builds the panel of birthday people and checks who a coin gift may go to. The constructor lays
 * out everything once from the summary: an optional add button on top, then a scrolling list of
 * section headers and tiles. Each tile runs one callback for a click on its row, and its buttons
 * run their own, all on copies of the celebrant. The lookup methods find widgets again by type and
 * object name, so those names and the order of creation matter to them.
 */
#include "features/birthdays/ui/birthday_celebrants_panel.h"

#include "widgets/colored_avatar.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"
#include "widgets/styled_label.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr QRgb kCelebrantAccent = 0xFF008069;
constexpr QRgb kGiftPink = 0xFFE91E8C;

enum class TileIcon { sticker, gift, wish };

// The label lets mouse events through, so a click on the text lands on the tile and counts as a
// click on the row.
QLabel *celebrantText(const QString &text, const TextStyle &style)
{
    QLabel *label = styledLabel(text, style);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The round button of one way to celebrate: its glyph on a circle of its colour at 12 %.
QPixmap celebrantIcon(TileIcon icon, const QColor &color)
{
    constexpr int kSide = 36;
    // Twice the pixels at a device pixel ratio of 2 keeps the icon sharp on dense screens. All
    // drawing below is in logical units from 0 to 36.
    QPixmap pixmap(kSide * 2, kSide * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QColor circle = color;
    circle.setAlphaF(0.12F);
    p.setPen(Qt::NoPen);
    p.setBrush(circle);
    p.drawEllipse(QRectF(0, 0, kSide, kSide));
    // 20 units inside a circle of 36 leaves a margin of 8 on each side, with the centre at 18, 18.
    const QRectF box(8, 8, 20, 20);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case TileIcon::sticker: // a smiley outline
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. From
        // 200 degrees over 140 the arc ends at 340 and passes 270, the lowest point, which makes
        // the mouth smile.
        p.drawArc(box.adjusted(5, 6, -5, -4), 200 * 16, 140 * 16);
        p.setBrush(color);
        p.drawEllipse(QPointF(box.center().x() - 3.5, box.center().y() - 2.5), 1.2, 1.2);
        p.drawEllipse(QPointF(box.center().x() + 3.5, box.center().y() - 2.5), 1.2, 1.2);
        break;
    case TileIcon::gift: // a gift card: a box with a ribbon
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        // With the box at 8, 8 this body runs from 9 to 27 across and from 13 to 27 down, leaving
        // the top 5 units for the bow.
        p.drawRoundedRect(box.adjusted(1, 5, -1, -1), 2.5, 2.5);
        p.setBrush(Qt::white);
        // The upright band starts at the body's top edge, 13, and is 14 high, so it ends exactly
        // at the bottom edge.
        p.drawRect(QRectF(box.center().x() - 1.2, box.top() + 5, 2.4, box.height() - 6));
        p.drawRect(QRectF(box.left() + 1, box.top() + 9, box.width() - 2, 2.4));
        p.setPen(QPen(color, 1.8));
        p.setBrush(Qt::NoBrush);
        // The two loops meet at the centre line, 18, and end at 13, where the body begins.
        p.drawEllipse(QRectF(box.center().x() - 6, box.top(), 6, 5));
        p.drawEllipse(QRectF(box.center().x(), box.top(), 6, 5));
        break;
    case TileIcon::wish:
        ShellGlyphs::paint(p, ShellGlyph::chatBubble, box, color);
        break;
    }
    return pixmap;
}

QToolButton *celebrantButton(TileIcon icon, const QColor &color, const QString &tooltip)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(QIcon(celebrantIcon(icon, color)));
    button->setIconSize(QSize(36, 36));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    return button;
}

// One person: avatar, name and second line, the buttons; a click on the rest of the row runs
// `onRow`.
class CelebrantTile : public QWidget {
public:
    // `subtitle` replaces the last-seen label when given. The buttons are not made here: the
    // caller adds them with addButton, and they appear from left to right in that order.
    CelebrantTile(const BirthdayCelebrant &celebrant, bool dark, const std::optional<QString> &subtitle, std::function<void()> onRow)
        : _onRow(std::move(onRow))
    {
        setObjectName(QStringLiteral("celebrantTile"));
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        row->setSpacing(14);
        auto *avatar = new ColoredAvatar(celebrant.name, 24, QUrl(celebrant.avatarUrl.value_or(QString())));
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar);
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        const QColor ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
        column->addWidget(celebrantText(celebrant.name, DesktopTypography::_sans(ink, 600, 16)));
        // With neither a subtitle nor a last-seen label this is blank, and no second label is
        // made, so the name stands alone.
        const QString second = subtitle.value_or(celebrant.lastSeenLabel.value_or(QString()));
        if (!second.isEmpty())
            column->addWidget(celebrantText(second, DesktopTypography::_sans(dark ? QColor(0x8696A0) : QColor(0x667781), 400, 13)));
        // The stretch gives the texts all spare width and so pushes the buttons to the right edge.
        row->addLayout(column, 1);
        _buttons = new QHBoxLayout;
        _buttons->setSpacing(4);
        row->addLayout(_buttons);
    }
    void addButton(QToolButton *button) { _buttons->addWidget(button); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed, even when the pointer has left it.
        // The position test lets the user cancel by dragging off the row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onRow();
    }

private:
    std::function<void()> _onRow;
    QHBoxLayout *_buttons;
};

} // namespace

// The own entry is tested first, so it gets its friendly message even when it has no user id.
// `openGift` is reached only with an id above 0.
void showBirthdayGiftSheet(QWidget *context, const BirthdayCelebrant &celebrant,
                           const std::function<void(QWidget *context, qint64 userId, const QString &name)> &openGift)
{
    if (celebrant.isSelf) {
        SnackbarHelper::showInfo(context, QStringLiteral("Treat yourself from your Veko wallet"));
        return;
    }
    // The service names no one with id 0: coins must not go to whoever that would be.
    if (celebrant.userId <= 0) {
        SnackbarHelper::showError(context, QStringLiteral("Could not find who to send the gift to"));
        return;
    }
    openGift(context, celebrant.userId, celebrant.name);
}

BirthdayCelebrantsPanel::BirthdayCelebrantsPanel(const BirthdaySummary &summary, BirthdayCelebrantActions actions,
                                                 std::function<void(const BirthdayCelebrant &)> gift, bool dark, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BirthdayCelebrantsPanel"));
    const QColor accent = QColor::fromRgba(kCelebrantAccent);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    outer->setSpacing(0);
    // The button goes into the outer layout, not into the list, so it stays in place while the
    // celebrants scroll.
    if (!summary.hasBirthdaySet) {
        auto *add = new QPushButton(QIcon(ShellGlyphs::pixmap(ShellGlyph::cake, 20, accent, 2.0)), QStringLiteral("Add your birthday"));
        add->setObjectName(QStringLiteral("addYourBirthday"));
        add->setFlat(true);
        add->setCursor(Qt::PointingHandCursor);
        add->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; font-size: 14px; text-align: left; padding: 8px 16px; border: none; }").arg(accent.name()));
        // The actions are copied into the handler because the parameter is gone by the time anyone
        // clicks.
        connect(add, &QPushButton::clicked, this, [actions] { actions.openBirthdaySetting(); });
        outer->addWidget(add, 0, Qt::AlignLeft);
    }

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("celebrantList"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);
    // Light mode uses the accent for section headers, dark mode the same grey as for secondary
    // text.
    const QColor headerColor = dark ? QColor(0x8696A0) : accent;
    const auto header = [&](const QString &text) {
        QLabel *label = celebrantText(text, DesktopTypography::_sans(headerColor, 700, 12));
        QFont spaced = label->font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        label->setFont(spaced);
        label->setObjectName(QStringLiteral("celebrantSection"));
        label->setContentsMargins(16, 14, 16, 4);
        column->addWidget(label);
    };
    const QColor grey = dark ? QColor(0x8696A0) : QColor(0x667781);
    // Makes the tile of another person, for today and yesterday alike. A click on the row does the
    // same as the wish button.
    const auto friendTile = [&](const BirthdayCelebrant &celebrant) {
        auto *tile = new CelebrantTile(celebrant, dark, std::nullopt, [actions, celebrant] { actions.sendWish(celebrant); });
        QToolButton *sticker = celebrantButton(TileIcon::sticker, grey, QStringLiteral("Send sticker"));
        QToolButton *present = celebrantButton(TileIcon::gift, QColor::fromRgba(kGiftPink), QStringLiteral("Send gift"));
        QToolButton *wish = celebrantButton(TileIcon::wish, accent, QStringLiteral("Send wish"));
        // With the tile as context the connection ends when the tile is destroyed. The celebrant
        // is captured by value because `summary` is only a reference and may not outlive the
        // constructor.
        connect(sticker, &QToolButton::clicked, tile, [actions, celebrant] { actions.sendSticker(celebrant); });
        connect(present, &QToolButton::clicked, tile, [gift, celebrant] { gift(celebrant); });
        connect(wish, &QToolButton::clicked, tile, [actions, celebrant] { actions.sendWish(celebrant); });
        // This order is the one on screen and the one tileButtons returns.
        for (QToolButton *button : {sticker, present, wish})
            tile->addButton(button);
        column->addWidget(tile);
    };
    // An empty day gets no header either, so a section title never stands over nothing.
    if (!summary.today.isEmpty()) {
        header(QStringLiteral("BIRTHDAY TODAY"));
        for (const BirthdayCelebrant &celebrant : summary.today)
            friendTile(celebrant);
    }
    if (!summary.yesterday.isEmpty()) {
        header(QStringLiteral("BIRTHDAY YESTERDAY"));
        for (const BirthdayCelebrant &celebrant : summary.yesterday)
            friendTile(celebrant);
    }
    if (summary.selfToday) {
        header(QStringLiteral("THIS IS YOU"));
        // A copy, since both handlers of this tile need the person after the constructor has
        // returned.
        const BirthdayCelebrant self = *summary.selfToday;
        auto *tile = new CelebrantTile(self, dark, QStringLiteral("Treat yourself today"), [gift, self] { gift(self); });
        QToolButton *present = celebrantButton(TileIcon::gift, QColor::fromRgba(kGiftPink), QStringLiteral("Send gift"));
        connect(present, &QToolButton::clicked, tile, [gift, self] { gift(self); });
        tile->addButton(present);
        column->addWidget(tile);
    }
    // The user's own birthday counts here too, unlike in hasCelebrants, so a lone own tile does
    // not come with this message.
    if (summary.today.isEmpty() && summary.yesterday.isEmpty() && !summary.selfToday) {
        QLabel *none = celebrantText(QStringLiteral("No birthdays to show right now."), DesktopTypography::_sans(grey, 400, 14));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(32, 32, 32, 32);
        column->addWidget(none);
    }
    // The list widget grows to the height of the viewport; the stretch takes up the excess and
    // keeps a short list at the top.
    column->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget, which switches this on for the widget it is given. Set earlier, it
    // would be undone and the list would paint its own background over the panel's.
    list->setAutoFillBackground(false);
    outer->addWidget(scroll, 1);
}

// Labels come back in the order they were attached, which the constructor keeps the same as the
// order on screen. Blank labels are left out.
QStringList BirthdayCelebrantsPanel::texts() const
{
    QStringList texts;
    for (const QLabel *label : findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    // The button is not a QLabel, so the search above misses it; it is put first because it stands
    // above the list.
    if (const auto *add = findChild<QPushButton *>(QStringLiteral("addYourBirthday")))
        texts.prepend(add->text());
    return texts;
}

QList<QWidget *> BirthdayCelebrantsPanel::tiles() const
{
    // CelebrantTile is local to this source file, so tiles are found by the object name its
    // constructor sets; the two must stay the same.
    return findChildren<QWidget *>(QStringLiteral("celebrantTile"));
}

// The index runs on across the sections: with two celebrants today and one yesterday, 2 is
// yesterday's tile and 3 the user's own, if there is one.
QList<QAbstractButton *> BirthdayCelebrantsPanel::tileButtons(int index) const
{
    QList<QAbstractButton *> buttons;
    const QList<QWidget *> all = tiles();
    // An index outside the list gives an empty result instead of an invalid access.
    if (index >= 0 && index < all.size())
        for (QToolButton *button : all.at(index)->findChildren<QToolButton *>())
            buttons.append(button);
    return buttons;
}
