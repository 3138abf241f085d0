/*
 * Draws the preview tile of one pending file and reports a click on its remove button through a
 * signal. The kind, settled once from the path, decides what is painted. Pictures come from the
 * shared image loader: takePicture() looks in its cache and requests a decode when there is
 * neither a picture nor a failure, and the loader's ready signal leads back to takePicture() and a
 * repaint. Painting repeats the lookup, so a changed pixel ratio leads to a picture of the right
 * size.
 */
#include "features/chats/ui/attach/chat_attachment_thumb.h"

#include "core/media/image_loader.h"
#include "utils/clipboard_media_helper.h"
#include "widgets/attach_glyphs.h"
#include "widgets/desktop_typography.h"

#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

namespace {

constexpr double kRadius = 8;
constexpr int kRemoveIcon = 18;
constexpr int kKindIcon = 28;
constexpr QRgb kDarkTile = 0xFF2A3942;
constexpr QRgb kLightTile = 0xFFEEEEEE;   // grey 200
constexpr QRgb kDarkVideo = 0xFF111B21;
constexpr QRgb kGrey600 = 0xFF757575;
constexpr QRgb kGrey700 = 0xFF616161;

} // namespace

ChatAttachmentThumb::Kind ChatAttachmentThumb::kindOf(const QString &path)
{
    // Pictures and videos are tested first, so an ending that the helper claims never reaches the
    // audio list.
    if (ClipboardMediaHelper::isImagePath(path))
        return Kind::image;
    if (ClipboardMediaHelper::isVideoPath(path))
        return Kind::video;
    // Lower-casing first lets "SONG.MP3" match ".mp3".
    const QString lower = path.toLower();
    for (const char *ending : {".mp3", ".wav", ".m4a", ".ogg", ".aac"})
        if (lower.endsWith(QLatin1String(ending)))
            return Kind::audio;
    return Kind::file;
}

// The kind is read from the member and not from the parameter, which has been moved from by then.
// This relies on the file being declared before the kind in the class, since members are
// initialised in that order.
ChatAttachmentThumb::ChatAttachmentThumb(QString file, bool dark, ImageLoader *images, QWidget *parent)
    : QWidget(parent), _file(std::move(file)), _kind(kindOf(_file)), _dark(dark), _images(images), _remove(new QToolButton(this))
{
    setObjectName(QStringLiteral("chatAttachmentThumb"));
    setFixedSize(sizeHint());
    _remove->setObjectName(QStringLiteral("chatAttachmentThumbRemove"));
    _remove->setToolTip(QStringLiteral("Remove"));
    _remove->setAutoRaise(true);
    _remove->setCursor(Qt::PointingHandCursor);
    _remove->setIconSize(QSize(kRemoveIcon, kRemoveIcon));
    _remove->setIcon(AttachGlyphs::pixmap(AttachGlyph::close, kRemoveIcon, _dark ? QColor(Qt::white) : QColor(0, 0, 0, 222), devicePixelRatioF()));
    _remove->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
    _remove->setFixedSize(kRemoveIcon, kRemoveIcon);
    // 64 + 4 - 18 = 50, so the button spans x from 50 to 68, ending 4 px to the right of the tile.
    // At y = 0 it also begins 4 px above it, because tileRect() starts at kOverhang.
    _remove->move(kTile + kOverhang - kRemoveIcon, 0);
    connect(_remove, &QToolButton::clicked, this, &ChatAttachmentThumb::removeRequested);
    setToolTip(QFileInfo(_file).fileName());
    // Other kinds paint an icon and never need the loader.
    if (_kind == Kind::image && _images) {
        // Any answer for this file repaints: paint asks for the size the tile needs then, which
        // may differ from the size asked for at first (the window's pixel ratio is only known
        // once the tile is in it).
        connect(_images, &ImageLoader::ready, this, [this](const QString &source, QSize) {
            // The signal carries the source it is about; answers for other files are ignored.
            if (source == _file) {
                takePicture();
                update();
            }
        });
        takePicture();
    }
}

QSize ChatAttachmentThumb::decodeSize() const
{
    // At a pixel ratio of 1.5 this is 96 by 96, so the picture stays sharp on dense screens.
    return QSize(kTile, kTile) * devicePixelRatioF();
}

void ChatAttachmentThumb::takePicture()
{
    const QSize size = decodeSize();
    // The size is part of the lookup, so after a change of pixel ratio the picture can be null
    // again until the new size is decoded.
    _picture = _images->cached(_file, size);
    // A failure counts only when there is no picture, and it also stops the request below, so a
    // broken file is not asked for again on every paint.
    _broken = _picture.isNull() && _images->failed(_file, size);
    if (_picture.isNull() && !_broken)
        _images->request(_file, size); // decoded on the loader's threads; ready() repaints
}

QString ChatAttachmentThumb::label() const
{
    if (_kind == Kind::image)
        return QStringLiteral("Photo");
    if (_kind == Kind::video)
        return QStringLiteral("Video");
    return {};
}

void ChatAttachmentThumb::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF tile = tileRect();
    QPainterPath clip;
    clip.addRoundedRect(tile, kRadius, kRadius);
    p.save();
    p.setClipPath(clip);
    // If the loader has been destroyed this is skipped and the last picture taken is still drawn.
    if (_kind == Kind::image && _images)
        takePicture();
    // Stays visible while the picture is being decoded and behind transparent parts of it.
    p.fillRect(tile, QColor::fromRgba(_dark ? kDarkTile : kLightTile));
    const QColor iconColor = _dark ? QColor(255, 255, 255, 179) : QColor::fromRgba(kGrey600);
    const QRectF iconBox(tile.center() - QPointF(kKindIcon / 2.0, kKindIcon / 2.0), QSizeF(kKindIcon, kKindIcon));
    switch (_kind) {
    case Kind::image:
        if (!_picture.isNull()) {
            // Scales until both sides cover the tile: a picture of 200 by 100 becomes 128 by 64,
            // and centring it leaves 32 px on the left and right for the clip to cut off.
            const QSizeF cover = QSizeF(_picture.size()).scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(tile.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), _picture);
        } else if (_broken) {
            AttachGlyphs::paint(p, AttachGlyph::brokenImage, iconBox, iconColor);
        }
        break;
    case Kind::video:
        // In the light theme this is a translucent black that darkens the tile colour already
        // painted; in the dark theme it replaces that colour.
        p.fillRect(tile, _dark ? QColor::fromRgba(kDarkVideo) : QColor(0, 0, 0, 31));
        AttachGlyphs::paint(p, AttachGlyph::videoCamera, iconBox, _dark ? QColor(255, 255, 255, 179) : QColor::fromRgba(kGrey700));
        break;
    case Kind::audio:
        AttachGlyphs::paint(p, AttachGlyph::audioTrack, iconBox, iconColor);
        break;
    case Kind::file:
        AttachGlyphs::paint(p, AttachGlyph::file, iconBox, iconColor);
        break;
    }
    // Drawn last so that it lies over the picture or icon. Audio and plain files have an empty
    // label and get no badge.
    if (const QString text = label(); !text.isEmpty()) {
        QFont font(DesktopTypography::fontFamily());
        font.setPixelSize(9);
        const QFontMetricsF metrics(font);
        // Sized from the text with 4 px of padding at each side, and placed 4 px in from the
        // tile's left and bottom edges.
        const QRectF badge(tile.left() + 4, tile.bottom() - 4 - (metrics.height() + 2), metrics.horizontalAdvance(text) + 8, metrics.height() + 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 138));
        p.drawRoundedRect(badge, 4, 4);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    p.restore();
}
