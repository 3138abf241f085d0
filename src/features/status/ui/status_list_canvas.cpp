/*
 * Paints the whole status section on one widget and turns clicks into signals. setContent stores
 * the prepared rows; painting, height and hit tests then work from the same fields and row
 * rectangles, so a row is clicked where it is drawn. A picture that is not cached yet is requested
 * during painting, and the loader's ready() triggers the repaint that finds it. The local helpers
 * draw the teal discs used where there is no picture to show.
 */
#include "features/status/ui/status_list_canvas.h"

#include "core/media/image_loader.h"
#include "widgets/desktop_typography.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The ring is 60 high, so 12 + 60 + 12 gives 84 here and 8 + 60 + 8 gives 76 below. paintEvent
// adds the same 12 and 8 by hand, so they must change together.
constexpr double kOwnRowHeight = 84;    // 12 + ring + 12
constexpr double kPersonRowHeight = 76; // 8 + ring + 8
constexpr double kHeaderHeight = 20;
constexpr double kHeaderGap = 16;
constexpr double kMessageHeight = 84;
constexpr double kAddButtonSize = 40;
constexpr QRgb kOwnAvatarTeal = 0xFF008069;

// White initial on teal, the avatar content of a person without a picture.
QImage statusInitialAvatar(const QString &name, double diameter)
{
    // Twice the pixels at a pixel ratio of 2: a diameter of 50 gives a 100 × 100 image that is
    // still drawn in units of 50. The teal fills the full square, since StatusRing::paint cuts the
    // circle.
    QImage image(QSize(qRound(diameter), qRound(diameter)) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor::fromRgba(kOwnAvatarTeal));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::white);
    painter.setFont(DesktopTypography::sansFont(600, 20));
    painter.drawText(QRectF(0, 0, diameter, diameter), Qt::AlignCenter, name.left(1).toUpper());
    return image;
}

// The teal disc with a person drawn in white: one's own avatar inside the ring.
QImage statusOwnAvatar(double diameter)
{
    QImage image(QSize(qRound(diameter), qRound(diameter)) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor::fromRgba(kOwnAvatarTeal));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // For a diameter of 50 the centre is 25: the head is a circle of radius 7 around (25, 19), and
    // the shoulders reach from y = 28 to y = 41.
    const double c = diameter / 2;
    painter.drawEllipse(QPointF(c, c - 6), 7, 7);
    QPainterPath body;
    body.addRoundedRect(QRectF(c - 12, c + 3, 24, 13), 7, 7);
    painter.drawPath(body);
    return image;
}

} // namespace

StatusListStyle StatusListStyle::of(bool dark)
{
    StatusListStyle style;
    style.background = dark ? QColor(0x11, 0x1b, 0x21) : QColor(Qt::white);
    style.text = dark ? QColor(0xe9, 0xed, 0xef) : QColor(0x11, 0x1b, 0x21);
    // A QColor built from a plain number ignores the alpha bits and is opaque, so six digits are
    // enough here. fromRgba would read the missing alpha as fully transparent.
    style.secondaryText = dark ? QColor(0x8696a0) : QColor(0x667781);
    style.divider = dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 24);
    style.muted = dark ? QColor(255, 255, 255, 97) : QColor::fromRgba(StatusRing::kViewedColour);
    style.accent = QColor(0x00, 0xa8, 0x84);
    return style;
}

StatusListCanvas::StatusListCanvas(bool dark, ImageLoader *images, QWidget *parent) : QWidget(parent), _style(StatusListStyle::of(dark)), _images(images)
{
    setAutoFillBackground(false);
    // No row is remembered as the one that asked for a picture, so ready() repaints the whole
    // canvas.
    if (_images)
        connect(_images, &ImageLoader::ready, this, [this] { update(); });
}

void StatusListCanvas::setContent(std::optional<OwnRow> own, QList<PersonRow> people, QString message, bool loading)
{
    _own = std::move(own);
    _people = std::move(people);
    _message = std::move(message);
    _loading = loading;
    // Must follow the assignments above, because sizeHint() reads them. The minimum height stops a
    // scroll area that resizes the canvas from squeezing the rows into its viewport.
    setMinimumHeight(sizeHint().height());
    updateGeometry();
    update();
}

QSize StatusListCanvas::sizeHint() const
{
    // With an own row and two people: bodyTop() is 149, the bottom inset adds 16 and the rows 2 ×
    // 76, so the height is 317. A message or the loading text takes 84 instead of the rows.
    double height = bodyTop() + _style.inset;
    height += _message.isEmpty() && !_loading ? kPersonRowHeight * _people.size() : kMessageHeight;
    return {360, qRound(height)};
}

double StatusListCanvas::bodyTop() const
{
    // Repeats the steps by which paintEvent moves `y` down to the body: 16 + 84 + 1 + 12 + 20 + 16
    // = 149 with an own row, 65 without. If the two differ, people's rows overlap the header or
    // leave a gap.
    return _style.inset + (_own ? kOwnRowHeight : 0) + 1 + 12 + kHeaderHeight + kHeaderGap;
}

QRectF StatusListCanvas::ownRowRect() const
{
    // Without an own row the rectangle is empty and contains no point, so clicks need no separate
    // check.
    return _own ? QRectF(_style.inset, _style.inset, width() - 2 * _style.inset, kOwnRowHeight) : QRectF();
}

QRectF StatusListCanvas::addButtonRect() const
{
    if (!_own || !_own->hasStatus)
        return {};
    const QRectF row = ownRowRect();
    return {row.right() - kAddButtonSize, row.center().y() - kAddButtonSize / 2, kAddButtonSize, kAddButtonSize};
}

// `position` counts the rows shown here. It is not PersonRow::listIndex, which may be larger where
// people were left out.
QRectF StatusListCanvas::personRowRect(int position) const
{
    return {_style.inset, bodyTop() + position * kPersonRowHeight, width() - 2 * _style.inset, kPersonRowHeight};
}

QImage StatusListCanvas::avatarOf(const PersonRow &row) const
{
    const QSize size(qRound(StatusRing::kAvatarDiameter * 2), qRound(StatusRing::kAvatarDiameter * 2));
    // Runs on every paint, so a failed picture is not requested again; otherwise each repaint
    // would retry it. The initial stands in while the picture loads and after a failure. All three
    // loader calls take the same size, 100 × 100 pixels for the 50-wide disc.
    if (row.avatarUrl && _images) {
        QImage picture = _images->cached(*row.avatarUrl, size);
        if (picture.isNull() && !_images->failed(*row.avatarUrl, size))
            _images->request(*row.avatarUrl, size);
        if (!picture.isNull())
            return picture;
    }
    return statusInitialAvatar(row.name, StatusRing::kAvatarDiameter);
}

void StatusListCanvas::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), _style.background);
    const QFont title = DesktopTypography::sansFont(600, 16);
    const QFont titleMedium = DesktopTypography::sansFont(500, 16);
    const QFont subtitle = DesktopTypography::sansFont(400, 13);
    const QFont time = DesktopTypography::sansFont(400, 14);
    double y = _style.inset;
    if (_own) {
        const QRectF row = ownRowRect();
        const QPointF ringAt(row.left(), row.top() + 12);
        if (_own->hasStatus) {
            _own->ring.paint(painter, ringAt, statusOwnAvatar(StatusRing::kAvatarDiameter));
        } else {
            painter.setPen(QPen(_style.muted, 2));
            painter.setBrush(Qt::NoBrush);
            // The 2-wide pen reaches 1 beyond its path on each side, so the circle is drawn 1
            // further in to stay within the ring's 60.
            painter.drawEllipse(QRectF(ringAt, QSizeF(_style.ringSize, _style.ringSize)).adjusted(1, 1, -1, -1));
            const QPointF c = ringAt + QPointF(_style.ringSize / 2, _style.ringSize / 2);
            painter.setPen(QPen(_style.muted, 3, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(c + QPointF(-11, 0), c + QPointF(11, 0));
            painter.drawLine(c + QPointF(0, -11), c + QPointF(0, 11));
        }
        const double textLeft = row.left() + _style.ringSize + 16;
        painter.setPen(_style.text);
        painter.setFont(titleMedium);
        painter.drawText(QRectF(textLeft, row.top() + 20, row.width() - textLeft, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("My Status"));
        painter.setPen(_style.secondaryText);
        painter.setFont(subtitle);
        painter.drawText(QRectF(textLeft, row.top() + 44, row.width() - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         _own->hasStatus ? QStringLiteral("Tap to view") : QStringLiteral("Tap to add status update"));
        if (_own->hasStatus) {
            // The visible circle is 28 across, but the whole 40 × 40 square takes the click.
            const QRectF add = addButtonRect().adjusted(6, 6, -6, -6);
            painter.setPen(QPen(_style.accent, 2.2));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(add);
            painter.drawLine(QPointF(add.center().x() - 7, add.center().y()), QPointF(add.center().x() + 7, add.center().y()));
            painter.drawLine(QPointF(add.center().x(), add.center().y() - 7), QPointF(add.center().x(), add.center().y() + 7));
        }
        y += kOwnRowHeight;
    }
    painter.fillRect(QRectF(_style.inset, y, width() - 2 * _style.inset, 1), _style.divider);
    y += 1 + 12;
    painter.setPen(_style.secondaryText);
    painter.setFont(DesktopTypography::sansFont(600, 14));
    painter.drawText(QRectF(_style.inset, y, width() - 2 * _style.inset, kHeaderHeight), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Recent Updates"));
    y += kHeaderHeight + kHeaderGap;
    // Loading wins over a message, and either one replaces the rows. mousePressEvent tests the
    // same two conditions, so rows that are not painted cannot be clicked.
    if (_loading || !_message.isEmpty()) {
        painter.setPen(_style.secondaryText);
        painter.setFont(subtitle);
        painter.drawText(QRectF(_style.inset + 32, y, width() - 2 * (_style.inset + 32), kMessageHeight), Qt::AlignCenter | Qt::TextWordWrap,
                         _loading ? QStringLiteral("Loading…") : _message);
        return;
    }
    for (int i = 0; i < _people.size(); ++i) {
        const PersonRow &person = _people.at(i);
        const QRectF row = personRowRect(i);
        person.ring.paint(painter, QPointF(row.left(), row.top() + 8), avatarOf(person));
        const double textLeft = row.left() + _style.ringSize + 12;
        painter.setPen(_style.text);
        // The font is set before the name is shortened, because fontMetrics() measures with the
        // painter's current font.
        painter.setFont(title);
        painter.drawText(QRectF(textLeft, row.top() + 14, row.right() - textLeft, 24), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(person.name, Qt::ElideRight, qRound(row.right() - textLeft)));
        painter.setPen(_style.secondaryText);
        painter.setFont(time);
        painter.drawText(QRectF(textLeft, row.top() + 40, row.right() - textLeft, 20), Qt::AlignLeft | Qt::AlignVCenter, person.time);
    }
}

void StatusListCanvas::mousePressEvent(QMouseEvent *event)
{
    const QPointF at = event->position();
    // The add button lies inside the own row, so it is tested first; in the other order the row
    // would take its clicks.
    if (addButtonRect().contains(at)) {
        Q_EMIT addClicked();
        return;
    }
    if (ownRowRect().contains(at)) {
        Q_EMIT ownRowClicked();
        return;
    }
    if (!_loading && _message.isEmpty())
        for (int i = 0; i < _people.size(); ++i)
            if (personRowRect(i).contains(at)) {
                // Emits the index in the full list rather than the row's position, then leaves the
                // loop at once, as a slot may replace `_people` through setContent.
                Q_EMIT personClicked(_people.at(i).listIndex);
                return;
            }
    QWidget::mousePressEvent(event);
}
