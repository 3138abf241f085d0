/*
 * Paints one feed post and tells which part of it a click lands on. The constructor copies what it
 * needs out of the post map; after that the layout is computed on demand from the page rectangle,
 * the style and those copies, and none of it is stored. Painting and hit testing share the same
 * geometry helpers, so changing a helper moves both the picture and its click area. Pictures are
 * read from the loader's cache while painting, and a missing one is requested and left for a later
 * paint. Hit testing needs the same bar state that was painted, or the name's click area shifts.
 */
#include "features/world_feed/ui/world_post_page.h"

#include "core/media/image_loader.h"
#include "features/world_feed/ui/world_feed_glyphs.h"
#include "features/world_feed/world_post.h"
#include "widgets/desktop_typography.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace {

// `rect` scaled to fit inside `bounds` with its aspect kept, centred.
QRectF fittedIn(QSizeF size, const QRectF &bounds)
{
    // An empty size, such as that of a null image, has no aspect to keep, so the result is an
    // empty rectangle.
    if (size.isEmpty())
        return {};
    // A 1600 by 900 picture in a 400 by 800 page at the origin becomes 400 by 225 and starts at y
    // = 400 - 112.5 = 287.5, which leaves equal bands above and below.
    size.scale(bounds.size(), Qt::KeepAspectRatio);
    return {bounds.center().x() - size.width() / 2, bounds.center().y() - size.height() / 2, size.width(), size.height()};
}

void drawFitted(QPainter &painter, const QImage &image, const QRect &page)
{
    painter.drawImage(fittedIn(image.size(), page), image);
}

// Up to `maxLines` lines of `text` within `width`, the last one cut with an ellipsis.
QStringList wrappedLines(const QString &text, const QFont &font, int width, int maxLines)
{
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    // Each line gets its width before the next one is created, because QTextLayout works out from
    // it where the following line starts.
    while (lines.size() < maxLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    // One line beyond those kept is asked for, only to learn whether text is left over. This has
    // to come before endLayout.
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (!lines.isEmpty()) {
        const QFontMetrics metrics(font);
        QString last = lines.takeLast();
        // The kept line already fits the width, so elidedText alone would leave it whole and hide
        // that more text follows. With the ellipsis appended first, elidedText shortens the line
        // only if the addition made it too wide.
        if (more)
            last += QStringLiteral("…");
        lines.append(metrics.elidedText(last.simplified(), Qt::ElideRight, width));
    }
    return lines;
}

void paintSoftShadowText(QPainter &painter, const QRect &rect, int flags, const QString &text)
{
    // The caller's pen colours the upper copy of the text and is back in place on return; only the
    // copy one pixel lower uses the shadow colour.
    const QPen pen = painter.pen();
    painter.setPen(QColor(0, 0, 0, 110));
    painter.drawText(rect.translated(0, 1), flags, text);
    painter.setPen(pen);
    painter.drawText(rect, flags, text);
}

} // namespace

// `_images` is initialised from `_video`, so `_video` must stay declared before it in the class,
// as members are initialised in declaration order. A video gets an empty image list, which also
// leaves it without a gallery label and dots.
WorldPostPage::WorldPostPage(const QVariantMap &post, const QString &baseUrl, QRect page, bool showShare, bool showMenu,
                             const WorldPostStyle &style)
    : _s(style),
      _page(page),
      _showShare(showShare),
      _showMenu(showMenu),
      _video(WorldPost::isVideo(post)),
      _hasCreator(WorldPost::hasCreator(post)),
      _liked(WorldPost::isLiked(post)),
      _likes(WorldPost::likesCount(post)),
      _comments(WorldPost::commentsCount(post)),
      _name(WorldPost::creatorName(post, QStringLiteral("Unknown"))),
      _caption(WorldPost::caption(post)),
      _avatar(WorldPost::avatarUrl(post, baseUrl)),
      _poster(WorldPost::posterUrl(post, baseUrl)),
      _images(_video ? QStringList() : WorldPost::imageUrls(post, baseUrl))
{
}

QString WorldPostPage::galleryLabel() const
{
    return _images.size() >= 2 ? QStringLiteral("Gallery · %1 images").arg(_images.size()) : QString();
}

QString WorldPostPage::likeCountText() const
{
    // Zero gives an empty string, and paintActions then draws no number. The button keeps its full
    // height, so the column doesn't move when the first like arrives.
    return _likes > 0 ? WorldPost::formatCount(_likes) : QString();
}

QString WorldPostPage::commentCountText() const
{
    return _comments > 0 ? WorldPost::formatCount(_comments) : QString();
}

// Builds the column from the bottom up but prepends each entry, so the list reads from top to
// bottom. A button that isn't shown takes neither height nor gap, and those above it move down.
QList<WorldPostPage::Button> WorldPostPage::buttons() const
{
    // Stacked upwards from the menu, 80 above the bottom, centred on one column.
    const int column = _s.avatarRadius * 2;
    // QRect::right() and bottom() name the last pixel inside, hence the + 1 to reach the edge
    // itself. With the default style and a 400 by 800 page at the origin, left is 400 - 16 - 44 =
    // 340 and the menu spans y 692 to 720; with share shown too, its button starts at 678 - 32 =
    // 646.
    const int left = _page.right() + 1 - _s.actionsRight - column;
    int bottom = _page.bottom() + 1 - _s.actionsBottom;
    QList<Button> stacked;
    const auto push = [&](WorldPostTarget target, int height) {
        stacked.prepend({target, QRect(left, bottom - height, column, height)});
        bottom -= height;
    };
    if (_showMenu) {
        push(WorldPostTarget::menu, _s.menuIconSize);
        bottom -= _s.buttonGap;
    }
    if (_showShare) {
        push(WorldPostTarget::share, _s.iconSize);
        bottom -= _s.buttonGap;
    }
    push(WorldPostTarget::comments, _s.iconSize + _s.countHeight);
    bottom -= _s.buttonGap;
    push(WorldPostTarget::like, _s.iconSize + _s.countHeight);
    if (_hasCreator) {
        bottom -= _s.avatarGap;
        push(WorldPostTarget::profile, column);
    }
    return stacked;
}

QRect WorldPostPage::buttonRect(WorldPostTarget target) const
{
    for (const Button &button : buttons())
        if (button.target == target)
            return button.rect;
    return {};
}

QList<QRect> WorldPostPage::dotRects(int current) const
{
    QList<QRect> dots;
    if (_images.size() < 2)
        return dots;
    int width = 0;
    // The total doesn't depend on which dot is current, as long as `current` is a valid index.
    // Three images in the default style give 8 + 6 + 6 + 3 * 6 = 38, so the row starts 19 left of
    // the centre.
    for (int i = 0; i < _images.size(); ++i)
        width += (i == current ? _s.dotLarge : _s.dotSmall) + 2 * _s.dotGap;
    int x = _page.center().x() - width / 2;
    const int centreY = _page.bottom() + 1 - _s.dotsBottom - _s.dotLarge / 2;
    for (int i = 0; i < _images.size(); ++i) {
        const int size = i == current ? _s.dotLarge : _s.dotSmall;
        dots.append(QRect(x + _s.dotGap, centreY - size / 2, size, size));
        x += size + 2 * _s.dotGap;
    }
    return dots;
}

QRect WorldPostPage::barRect() const
{
    return {_page.left() + _s.side, _page.bottom() + 1 - _s.barBottom - _s.barHeight, _page.width() - 2 * _s.side, _s.barHeight};
}

void WorldPostPage::paint(QPainter &painter, ImageLoader *images, const WorldPostVideo &video, int image, double phase) const
{
    // The clip, render hints, pens and fonts set from here on must not leak into the caller's
    // painter, which may go on to paint another page.
    painter.save();
    painter.setClipRect(_page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(_page, Qt::black);
    // Later layers cover earlier ones: the media lies under the shade, and the shade under the
    // bar, text, buttons and dots it helps to set off.
    paintMedia(painter, images, video, image, phase);

    QLinearGradient shade(0, _page.bottom() + 1 - _s.shadeHeight, 0, _page.bottom() + 1);
    shade.setColorAt(0, Qt::transparent);
    shade.setColorAt(1, _s.shadeColor);
    painter.fillRect(QRect(_page.left(), _page.bottom() + 1 - _s.shadeHeight, _page.width(), _s.shadeHeight), shade);

    // Decided once and passed on, so that the text rises exactly when the bar is painted.
    const bool barShown = showsBar(video);
    if (barShown)
        paintBar(painter, video);
    paintText(painter, barShown);
    paintActions(painter, images);
    if (!_video) {
        const QList<QRect> dots = dotRects(image);
        for (int i = 0; i < dots.size(); ++i) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 60));
            painter.drawEllipse(QRectF(dots.at(i)).translated(0, 1));
            painter.setBrush(i == image ? QColor(Qt::white) : _s.dotDim);
            painter.drawEllipse(dots.at(i));
        }
    }
    painter.restore();
}

void WorldPostPage::paintMedia(QPainter &painter, ImageLoader *images, const WorldPostVideo &video, int image, double phase) const
{
    const QSize size = pictureSize();
    if (_video && video.ready) {
        // A ready video without a frame yet leaves the page black; it doesn't fall back to the
        // poster or the ring.
        if (!video.frame.isNull())
            drawFitted(painter, video.frame, _page);
        return;
    }
    if (!_video) {
        if (_images.isEmpty() || !images)
            return;
        // An index past either end shows the nearest image. The empty list was ruled out above, as
        // the upper bound would otherwise be -1, below the lower one.
        const QString &url = _images.at(std::clamp(image, 0, static_cast<int>(_images.size()) - 1));
        const QImage picture = images->cached(url, size);
        if (!picture.isNull()) {
            drawFitted(painter, picture, _page);
            return;
        }
        // Checked before the request, so that a failed picture shows the error sign and isn't
        // asked for again on each repaint.
        if (images->failed(url, size)) {
            WorldFeedGlyphs::error(painter, QRectF(_page.center() - QPointF(24, 24), QSizeF(48, 48)), QColor(255, 255, 255, 97));
            return;
        }
        images->request(url, size);
        // While a gallery image loads, the post's poster stands in.
        if (!_poster.isEmpty() && _poster != url) {
            const QImage poster = images->cached(_poster, size);
            if (!poster.isNull())
                drawFitted(painter, poster, _page);
            else
                images->request(_poster, size);
        }
        return;
    }
    // A video without a ready player: its poster under a loading ring.
    if (images && !_poster.isEmpty()) {
        const QImage poster = images->cached(_poster, size);
        if (!poster.isNull())
            drawFitted(painter, poster, _page);
        else
            images->request(_poster, size);
    }
    // The ring is drawn with or without a poster, and also when there is no loader.
    const QRectF ring(_page.center() - QPointF(_s.spinnerSize / 2.0, _s.spinnerSize / 2.0), QSizeF(_s.spinnerSize, _s.spinnerSize));
    WorldFeedGlyphs::spinner(painter, ring, Qt::white, phase);
}

WorldPostPage::TextBlock WorldPostPage::textBlock(bool barShown) const
{
    TextBlock block;
    const int left = _page.left() + _s.side;
    // The text stops `textRight` short of the page's right edge, which leaves room for the button
    // column. If nothing remains, the block stays empty: paintText draws nothing and the name
    // can't be hit.
    const int width = _page.width() - _s.side - _s.textRight;
    if (width <= 0)
        return block;
    block.nameFont = DesktopTypography::sansFont(QFont::Bold, _s.nameSize);
    block.captionFont = DesktopTypography::sansFont(QFont::Normal, _s.captionSize);
    const int nameLine = QFontMetrics(block.nameFont).lineSpacing();
    const int captionLine = QFontMetrics(block.captionFont).lineSpacing();
    block.caption = _caption.isEmpty() ? QStringList() : wrappedLines(_caption, block.captionFont, width, _s.captionLines);
    block.gallery = galleryLabel();

    // The block hangs from its bottom edge, so its heights are subtracted first and the rows then
    // laid out downwards with the same steps. If both line heights were 20, two caption lines and
    // a gallery label above a bottom of 776 would give 736, 714 and then 690 for the name. A
    // change to one of these gaps has to be made in both passes.
    int y = _page.bottom() + 1 - (barShown ? _s.textBottomOverBar : _s.textBottom);
    y -= static_cast<int>(block.caption.size()) * captionLine;
    if (!block.gallery.isEmpty())
        y -= captionLine + 2;
    y -= nameLine + 4;
    // The rectangle is only as wide as the name, because hitTest uses it and the empty space
    // beside a short name should count as media. The extra pixel lets a name that fits pass
    // through elidedText whole.
    const int nameWidth = std::min(width, QFontMetrics(block.nameFont).horizontalAdvance(_name) + 1);
    block.name = QRect(left, y, nameWidth, nameLine);
    y += nameLine + 4;
    if (!block.gallery.isEmpty()) {
        block.galleryRect = QRect(left, y, width, captionLine);
        y += captionLine + 2;
    }
    for (qsizetype i = 0; i < block.caption.size(); ++i) {
        block.captionRects.append(QRect(left, y, width, captionLine));
        y += captionLine;
    }
    return block;
}

void WorldPostPage::paintText(QPainter &painter, bool barShown) const
{
    const TextBlock block = textBlock(barShown);
    if (block.name.isEmpty())
        return;
    painter.setPen(Qt::white);
    painter.setFont(block.nameFont);
    paintSoftShadowText(painter, block.name, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(block.nameFont).elidedText(_name, Qt::ElideRight, block.name.width()));
    painter.setFont(block.captionFont);
    if (!block.gallery.isEmpty()) {
        painter.setPen(QColor(255, 255, 255, 210));
        paintSoftShadowText(painter, block.galleryRect, Qt::AlignLeft | Qt::AlignVCenter, block.gallery);
    }
    painter.setPen(Qt::white);
    for (qsizetype i = 0; i < block.caption.size(); ++i)
        paintSoftShadowText(painter, block.captionRects.at(i), Qt::AlignLeft | Qt::AlignVCenter, block.caption.at(i));
}

void WorldPostPage::paintActions(QPainter &painter, ImageLoader *images) const
{
    const QFont countFont = DesktopTypography::sansFont(QFont::DemiBold, _s.countSize);
    for (const Button &button : buttons()) {
        const QRect &r = button.rect;
        // The icon sits at the top of its button, not in the middle, since the like and comments
        // rectangles also hold the count underneath.
        const QRectF icon(r.center().x() - _s.iconSize / 2.0, r.top(), _s.iconSize, _s.iconSize);
        const QRectF shadow = icon.translated(0, 1.5);
        QString count;
        switch (button.target) {
        case WorldPostTarget::profile: {
            const QRectF circle(r);
            // Until the picture arrives the circle shows only its background; the initial is for
            // posts with no avatar address at all.
            const QImage avatar = images && !_avatar.isEmpty() ? images->cached(_avatar, r.size()) : QImage();
            if (images && !_avatar.isEmpty() && avatar.isNull())
                images->request(_avatar, r.size());
            QPainterPath clip;
            clip.addEllipse(circle);
            painter.save();
            // Intersecting keeps the page clip in force as well, so an avatar on a page that is
            // partly out of view can't spill over. The restore below ends the circular clip before
            // the next button.
            painter.setClipPath(clip, Qt::IntersectClip);
            if (!_avatar.isEmpty()) {
                painter.fillRect(circle, _s.avatarBackground);
                if (!avatar.isNull())
                    painter.drawImage(circle, avatar);
            } else {
                painter.fillRect(circle, _s.initialsBackground);
                painter.setPen(Qt::white);
                painter.setFont(DesktopTypography::sansFont(QFont::Bold, 18));
                painter.drawText(circle, Qt::AlignCenter, _name.isEmpty() ? QStringLiteral("?") : _name.left(1).toUpper());
            }
            painter.restore();
            continue;
        }
        case WorldPostTarget::like:
            WorldFeedGlyphs::heart(painter, shadow, QColor(0, 0, 0, 90), true);
            WorldFeedGlyphs::heart(painter, icon, _liked ? _s.likedColor : QColor(Qt::white), true);
            count = likeCountText();
            break;
        case WorldPostTarget::comments:
            WorldFeedGlyphs::speechBubble(painter, shadow, QColor(0, 0, 0, 90));
            WorldFeedGlyphs::speechBubble(painter, icon, Qt::white);
            count = commentCountText();
            break;
        case WorldPostTarget::share:
            WorldFeedGlyphs::paperPlane(painter, shadow, QColor(0, 0, 0, 90));
            WorldFeedGlyphs::paperPlane(painter, icon, Qt::white);
            break;
        case WorldPostTarget::menu: {
            const QRectF dots(r.center().x() - _s.menuIconSize / 2.0, r.top(), _s.menuIconSize, _s.menuIconSize);
            WorldFeedGlyphs::verticalDots(painter, dots.translated(0, 1.5), QColor(0, 0, 0, 90));
            WorldFeedGlyphs::verticalDots(painter, dots, Qt::white);
            break;
        }
        default:
            break;
        }
        if (!count.isEmpty()) {
            painter.setFont(countFont);
            painter.setPen(Qt::white);
            // The count may run 8 pixels past the column on both sides, which gives it 60 pixels
            // instead of 44 in the default style.
            paintSoftShadowText(painter, QRect(r.left() - 8, r.top() + _s.iconSize, r.width() + 16, _s.countHeight), Qt::AlignCenter, count);
        }
    }
}

void WorldPostPage::paintBar(QPainter &painter, const WorldPostVideo &video) const
{
    const QRectF bar = barRect();
    // Relies on a duration above zero, which showsBar has checked before paint gets here. At 15000
    // of 60000 ms the fraction is 0.25, so a 368 pixel bar is filled for 92. Clamping keeps the
    // thumb on the bar when the position runs past the duration.
    const double fraction = std::clamp(static_cast<double>(video.positionMs) / static_cast<double>(video.durationMs), 0.0, 1.0);
    painter.setPen(Qt::NoPen);
    painter.setBrush(_s.barTrack);
    painter.drawRoundedRect(bar, 1.5, 1.5);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * fraction, bar.height()), 1.5, 1.5);
    const QPointF centre(bar.left() + bar.width() * fraction, bar.center().y());
    painter.setBrush(QColor(0, 0, 0, 102));
    painter.drawEllipse(centre + QPointF(0, 2), _s.thumbSize / 2.0, _s.thumbSize / 2.0);
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, _s.thumbSize / 2.0, _s.thumbSize / 2.0);
}

// The first match wins, from the smallest targets to the largest: buttons, gallery dots, the name,
// and then the media for the rest of the page. Only a point outside the page gives `none`.
WorldPostPage::Hit WorldPostPage::hitTest(QPoint point, bool barShown) const
{
    if (!_page.contains(point))
        return {};
    for (const Button &button : buttons())
        if (button.rect.adjusted(-6, -6, 6, 6).contains(point))
            return {button.target, -1};
    if (!_video) {
        // The shown image isn't known here, so the dots are laid out as if the first were current.
        // In the default style that moves a dot by at most 2 pixels from where it was painted,
        // which the margin of 4 absorbs.
        const QList<QRect> dots = dotRects(0);
        for (int i = 0; i < dots.size(); ++i)
            if (dots.at(i).adjusted(-4, -6, 4, 6).contains(point))
                return {WorldPostTarget::galleryDot, i};
    }
    // The name opens the profile too (when there is a creator to open).
    if (_hasCreator && textBlock(barShown).name.contains(point))
        return {WorldPostTarget::profile, -1};
    return {WorldPostTarget::media, -1};
}
