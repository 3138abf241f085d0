/*
 * Turns a list of contacts into the painted rows of a list view. ContactListModel holds the list
 * and a flag for one extra row at its end, and answers for both through roles; ContactRowDelegate
 * reads those roles to size a row, paint it and choose its tooltip. Pictures come from the image
 * loader's cache: on a miss the row is drawn with an initial and the picture is requested, so it
 * shows at a repaint after it has arrived. The delegate keeps no state per row, so whatever a row
 * shows must come through the model.
 */
#include "features/contacts/ui/contact_list_model.h"

#include "core/media/image_loader.h"
#include "utils/avatar_utils.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QToolTip>

namespace {

QFont contactRowFont(double px, int weight = QFont::Normal)
{
    QFont f(DesktopTypography::fontFamily());
    // setPixelSize takes whole pixels, hence the rounding: an avatar radius of 20 gives 20 * 0.8 =
    // 16 px for the initial.
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

} // namespace

// List and flag change inside one model reset, so a view never sees the new contacts with the old
// row count. References into contacts() must not be kept across this call.
void ContactListModel::setContacts(QList<VaskContact> contacts, bool progressRow)
{
    beginResetModel();
    _contacts = std::move(contacts);
    _progressRow = progressRow;
    endResetModel();
}

// A flat list: a valid parent has no children. 20 contacts with the progress row give 21 rows,
// numbered 0 to 20.
int ContactListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_contacts.size()) + (_progressRow ? 1 : 0);
}

QVariant ContactListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    // The row just past the contacts is the progress row; the bounds check above lets it through
    // only while _progressRow is set. It has to be answered before at(), which would be out of
    // range for it.
    if (index.row() == _contacts.size())
        return role == IsProgressRole ? QVariant(true) : QVariant();
    const VaskContact &contact = _contacts.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return contact.displayName;
    case PhoneRole:
        // A missing phone is an invalid QVariant rather than an empty string: paint tests isNull()
        // to leave the whole line out.
        return contact.phone ? QVariant(*contact.phone) : QVariant();
    case AvatarUrlRole:
        return contact.avatarUrl.value_or(QString());
    case IsRegisteredRole:
        return contact.isRegistered;
    case IsProgressRole:
        return false;
    default:
        return {};
    }
}

// Only the theme-dependent colours are set here; sizes and status colours keep their member
// defaults. The hover colour is nearly transparent, so it tints the background instead of covering
// it.
ContactRowStyle ContactRowStyle::forTheme(bool dark)
{
    ContactRowStyle style;
    style.title = dark ? QColor(0xFFE9EDEF) : QColor(0, 0, 0, 222);
    style.muted = dark ? QColor(0xFF8696A0) : QColor(0, 0, 0, 138);
    style.hover = dark ? QColor(255, 255, 255, 12) : QColor(0, 0, 0, 10);
    return style;
}

// The loader may be null, and the QPointer turns null if it is destroyed first; rows then show
// initials.
ContactRowDelegate::ContactRowDelegate(bool dark, ImageLoader *images, QObject *parent)
    : QStyledItemDelegate(parent), _style(ContactRowStyle::forTheme(dark)), _images(images)
{
}

QString ContactRowDelegate::actionTip(bool registered)
{
    return registered ? QStringLiteral("Start conversation") : QStringLiteral("Invite to Corvessa");
}

QString ContactRowDelegate::initial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // One whole character, so that an emoji or an accented letter is never cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // The boundary counts UTF-16 units, so an emoji stored as a surrogate pair gives 2 and both
    // halves are kept.
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

QSize ContactRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return {option.rect.width(), index.data(ContactListModel::IsProgressRole).toBool() ? _style.progressRowHeight : _style.rowHeight};
}

bool ContactRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip || index.data(ContactListModel::IsProgressRole).toBool())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // Follows the trailing area laid out in paint; the two have to change together, or the tooltip
    // appears away from the icon.
    const QRectF trailing(option.rect.right() - _style.sidePadding - _style.trailingSize, option.rect.center().y() - _style.trailingSize / 2,
                          _style.trailingSize, _style.trailingSize);
    if (!trailing.contains(event->pos())) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), actionTip(index.data(ContactListModel::IsRegisteredRole).toBool()), view);
    return true;
}

void ContactRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF row = option.rect;
    if (index.data(ContactListModel::IsProgressRole).toBool()) {
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This arc starts at twelve and runs 270 degrees clockwise to nine, leaving a quarter
        // open.
        const QRectF ring(row.center().x() - 8, row.center().y() - 8, 16, 16);
        p->setPen(QPen(_style.accent, 2, Qt::SolidLine, Qt::RoundCap));
        p->drawArc(ring, 90 * 16, -270 * 16);
        p->restore();
        return;
    }
    if (option.state & QStyle::State_MouseOver)
        p->fillRect(row, _style.hover);

    const QString name = index.data(Qt::DisplayRole).toString();
    const double radius = _style.avatarRadius;
    const QRectF avatar(row.left() + _style.sidePadding, row.center().y() - radius, 2 * radius, 2 * radius);
    QImage picture;
    const QString url = index.data(ContactListModel::AvatarUrlRole).toString();
    // Asked for in device pixels so that the picture stays sharp: a 40 px avatar at a ratio of 1.5
    // is decoded at 60 x 60. The cache lookup and the request must use the same size.
    const QSize decode = QSize(qRound(2 * radius), qRound(2 * radius)) * p->device()->devicePixelRatioF();
    if (_images && !url.isEmpty()) {
        picture = _images->cached(url, decode);
        if (picture.isNull())
            _images->request(url, decode);
    }
    QPainterPath circle;
    circle.addEllipse(avatar);
    if (!picture.isNull()) {
        p->setClipPath(circle);
        // Fills the circle without distortion: an 80 x 40 picture in a 40 x 40 avatar keeps its
        // size and loses 20 px on either side to the clip. The clip is lifted afterwards, or the
        // icon and text would be cut to the circle too.
        const QSizeF cover = QSizeF(picture.size()).scaled(avatar.size(), Qt::KeepAspectRatioByExpanding);
        p->drawImage(QRectF(avatar.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), picture);
        p->setClipping(false);
    } else {
        p->fillPath(circle, AvatarUtils::getColorForName(name));
        p->setPen(Qt::white);
        p->setFont(contactRowFont(radius * 0.8, QFont::Medium));
        p->drawText(avatar, Qt::AlignCenter, initial(name));
    }

    const bool registered = index.data(ContactListModel::IsRegisteredRole).toBool();
    const QRectF trailing(row.right() - _style.sidePadding - _style.trailingSize, row.center().y() - _style.trailingSize / 2, _style.trailingSize,
                          _style.trailingSize);
    const QRectF icon(trailing.center() - QPointF(_style.iconSize / 2, _style.iconSize / 2), QSizeF(_style.iconSize, _style.iconSize));
    ShellGlyphs::paint(*p, registered ? ShellGlyph::chatBubble : ShellGlyph::personAdd, icon, _style.accent);

    const double textLeft = avatar.right() + _style.avatarGap;
    // The text gets what avatar and icon leave over. In a row 400 px wide it starts at 16 + 40 +
    // 16 = 72 and the icon area at 344, so with the 8 px gap 264 px remain.
    const double textWidth = trailing.left() - 8 - textLeft;
    const QFont titleFont = contactRowFont(_style.titlePx);
    const QFont phoneFont = contactRowFont(_style.subtitlePx);
    const QFont statusFont = contactRowFont(_style.statusPx);
    const QFontMetricsF titleMetrics(titleFont), phoneMetrics(phoneFont), statusMetrics(statusFont);
    const QVariant phone = index.data(ContactListModel::PhoneRole);
    // The height of all lines is summed first so that the block is centred as a whole, with or
    // without a phone. It must match what the drawLine calls below add to y.
    const double block = titleMetrics.height() + (phone.isNull() ? 0 : phoneMetrics.height()) + _style.statusGap + statusMetrics.height();
    double y = row.center().y() - block / 2;
    // Names and numbers come in any script: each line is laid out by its own direction and cut
    // at the row's width.
    const auto drawLine = [&](const QString &text, const QFont &font, const QFontMetricsF &metrics, const QColor &colour) {
        p->setFont(font);
        p->setPen(colour);
        const QString shown = metrics.elidedText(text, Qt::ElideRight, textWidth);
        p->drawText(QRectF(textLeft, y, textWidth, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, shown);
        y += metrics.height();
    };
    drawLine(name, titleFont, titleMetrics, _style.title);
    if (!phone.isNull())
        drawLine(phone.toString(), phoneFont, phoneMetrics, _style.muted);
    y += _style.statusGap;
    drawLine(registered ? QStringLiteral("Registered on Corvessa") : QStringLiteral("Not registered on Corvessa"), statusFont, statusMetrics,
             registered ? _style.registered : _style.unregistered);
    p->restore();
}
