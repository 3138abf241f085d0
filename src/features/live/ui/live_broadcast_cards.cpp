/*
 * Turns listed broadcasts into ready display texts and paints them as a column of cards in one
 * widget. The owner builds the cards with LiveBroadcastCard::of and passes them to setCards, which
 * also sets the widget's height. Painting, clicks and the cursor shape all take their geometry
 * from cardRect and watchRect, so a layout change made there holds for both drawing and hit
 * testing. A click reports just a position, which is an index into the list given last.
 */
#include "features/live/ui/live_broadcast_cards.h"

#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

LiveBroadcastCard LiveBroadcastCard::of(const QJsonObject &broadcast)
{
    LiveBroadcastCard card;
    card.broadcast = broadcast;
    const QJsonValue title = broadcast.value(QLatin1String("title"));
    // Only a title that is not a string is replaced; an empty string stays empty.
    card.title = title.isString() ? title.toString() : QStringLiteral("Untitled Broadcast");
    // A missing broadcaster reads as an empty object, so its name is no string and the host
    // becomes "Unknown" without a separate check.
    const QJsonValue name = broadcast.value(QLatin1String("broadcaster")).toObject().value(QLatin1String("name"));
    card.hostName = name.isString() ? name.toString() : QStringLiteral("Unknown");
    const QJsonValue viewers = broadcast.value(QLatin1String("viewers_count"));
    card.viewersText = QString::number(viewers.isDouble() ? viewers.toInteger() : 0) + QStringLiteral(" viewers");
    const QJsonValue id = broadcast.value(QLatin1String("id"));
    // Accepts whole numbers only: 7 equals its integer form and is kept, while 7.5 does not and
    // leaves broadcastId empty.
    if (id.isDouble() && id.toDouble() == static_cast<double>(id.toInteger()))
        card.broadcastId = id.toInteger();
    return card;
}

LiveBroadcastCards::LiveBroadcastCards(bool dark, QWidget *parent) : QWidget(parent), _style(LiveLobbyStyle::of(dark))
{
    // Without tracking, move events come only while a button is held, and the cursor would not
    // change on plain hovering.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void LiveBroadcastCards::setCards(QList<LiveBroadcastCard> cards, bool showWatch)
{
    _cards = std::move(cards);
    _showWatch = showWatch;
    // Must follow the assignment above, since sizeHint counts the new cards.
    setFixedHeight(sizeHint().height());
    update();
}

QSize LiveBroadcastCards::sizeHint() const
{
    // Each card brings its gap, the last one too; without cards the two insets remain.
    const double height = _style.inset * 2 + _cards.size() * (_style.cardHeight + _style.cardGap);
    return {400, static_cast<int>(height)};
}

// Card 0 starts at the inset and each further one lies a card height plus a gap lower. The
// position is not checked against the list.
QRectF LiveBroadcastCards::cardRect(int position) const
{
    return {_style.inset, _style.inset + position * (_style.cardHeight + _style.cardGap), width() - 2 * _style.inset, _style.cardHeight};
}

QRectF LiveBroadcastCards::watchRect(int position) const
{
    // The null rectangle contains no point, so the mouse handlers need no check of their own, and
    // paintCard reads it as "no button".
    if (!_showWatch)
        return {};
    const QRectF card = cardRect(position);
    return {card.right() - 16 - _style.watchWidth, card.center().y() - _style.watchHeight / 2, _style.watchWidth, _style.watchHeight};
}

void LiveBroadcastCards::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), _style.page);
    // Skips cards outside the area to be repainted, so a small update does not draw the whole
    // list.
    for (int i = 0; i < _cards.size(); ++i)
        if (cardRect(i).intersects(QRectF(event->rect())))
            paintCard(painter, i);
}

void LiveBroadcastCards::paintCard(QPainter &painter, int position) const
{
    const LiveBroadcastCard &card = _cards.at(position);
    const QRectF box = cardRect(position);
    painter.setPen(QPen(_style.cardBorder, 1));
    painter.setBrush(_style.card);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), _style.cardRadius, _style.cardRadius);

    const QRectF watch = watchRect(position);
    const double textLeft = box.left() + 16 + _style.dotSize + 12;
    // The text ends 16 px before the button or, without one, 16 px before the card's edge.
    const double textRight = (watch.isNull() ? box.right() : watch.left()) - 16;
    painter.setPen(Qt::NoPen);
    painter.setBrush(_style.live);
    // The dot's centre lies 22 px below the card's top, level with the middle of the title box,
    // which spans 12 to 32.
    painter.drawEllipse(QRectF(box.left() + 16, box.top() + 22 - _style.dotSize / 2, _style.dotSize, _style.dotSize));

    const QFont titleFont = DesktopTypography::sansFont(600, 15);
    painter.setFont(titleFont);
    painter.setPen(_style.text);
    const QRectF titleBox(textLeft, box.top() + 12, textRight - textLeft, 20);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(titleFont).elidedText(card.title, Qt::ElideRight, titleBox.width()));

    // The host, then the viewers, each behind its icon.
    const QFont metaFont = DesktopTypography::sansFont(400, 13);
    const QFontMetricsF meta(metaFont);
    painter.setFont(metaFont);
    const double metaTop = box.top() + 42;
    double x = textLeft;
    // Draws one icon with its text and moves x past the text as shown, plus 18 px, so the next
    // item follows directly. On a narrow card maxWidth can fall below 0, hence the clamp for the
    // elision.
    const auto metaItem = [&](ShellGlyph glyph, const QString &text, double maxWidth) {
        ShellGlyphs::paint(painter, glyph, QRectF(x, metaTop + 3, _style.iconSize, _style.iconSize), _style.secondaryText);
        x += _style.iconSize + 6;
        const QString shown = meta.elidedText(text, Qt::ElideRight, std::max(0.0, maxWidth));
        painter.setPen(_style.secondaryText);
        painter.drawText(QRectF(x, metaTop, maxWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, shown);
        x += meta.horizontalAdvance(shown) + 18;
    };
    // The host may take at most 55% of the text width, 220 of 400 px for example, so a long name
    // cannot push the viewers out. The viewers then get what is left from the x the first call
    // moved on.
    metaItem(ShellGlyph::person, card.hostName, (textRight - textLeft) * 0.55);
    metaItem(ShellGlyph::eye, card.viewersText, textRight - x - _style.iconSize - 6);

    if (watch.isNull())
        return;
    painter.setPen(Qt::NoPen);
    painter.setBrush(_style.live);
    painter.drawRoundedRect(watch, watch.height() / 2, watch.height() / 2);
    const QFont buttonFont = DesktopTypography::sansFont(600, 13);
    const double labelWidth = QFontMetricsF(buttonFont).horizontalAdvance(QStringLiteral("Watch"));
    // Icon, 6 px gap and label are centred as one group: with a 16 px icon and a 40 px label the
    // group is 62 wide and starts 31 px left of the button's middle.
    const double contentLeft = watch.center().x() - (_style.iconSize + 6 + labelWidth) / 2;
    ShellGlyphs::paint(painter, ShellGlyph::play, QRectF(contentLeft, watch.center().y() - _style.iconSize / 2, _style.iconSize, _style.iconSize),
                       _style.onLive);
    painter.setFont(buttonFont);
    painter.setPen(_style.onLive);
    painter.drawText(QRectF(contentLeft + _style.iconSize + 6, watch.top(), labelWidth + 2, watch.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Watch"));
}

void LiveBroadcastCards::mousePressEvent(QMouseEvent *event)
{
    for (int i = 0; i < _cards.size(); ++i)
        if (watchRect(i).contains(event->position())) {
            // Emitted even for a card without a broadcastId, so a slot has to check that first.
            // The return right after it ends the loop, so a slot may replace the cards.
            Q_EMIT watchClicked(i);
            return;
        }
    QWidget::mousePressEvent(event);
}

void LiveBroadcastCards::mouseMoveEvent(QMouseEvent *event)
{
    bool overButton = false;
    // Stops at the first button hit; away from the buttons the arrow is set again.
    for (int i = 0; i < _cards.size() && !overButton; ++i)
        overButton = watchRect(i).contains(event->position());
    setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}
