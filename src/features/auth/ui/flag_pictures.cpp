#include "features/auth/ui/flag_pictures.h"

#include "widgets/desktop_typography.h"

#include <QFont>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

// The part of `image` anything was drawn on.
QRect inkedPart(const QImage &image)
{
    int left = image.width();
    int right = -1;
    int top = image.height();
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Runs on the drawing thread: the font is made there, never shared with the UI thread's.
QImage drawFlag(const QString &flag, const QString &family, int pixelSize, qreal devicePixelRatio)
{
    const QSize box = (QSizeF(FlagPictures::boxFor(pixelSize)) * devicePixelRatio).toSize();
    QImage picture(box, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QFont font(family);
    font.setPixelSize(static_cast<int>(std::lround(pixelSize * devicePixelRatio)));
    // Drawn at the text's own size with room to spare (colour glyphs reach past their advance),
    // then the transparent margins go, so every flag sits in the middle of its box.
    QImage drawn(box * 2, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter painter(&drawn);
        painter.setFont(font);
        painter.drawText(drawn.rect(), Qt::AlignCenter, flag);
    }
    if (const QRect inked = inkedPart(drawn); !inked.isEmpty()) {
        QImage trimmed = drawn.copy(inked);
        if (trimmed.width() > box.width() || trimmed.height() > box.height())
            trimmed = trimmed.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&picture);
        painter.drawImage((box.width() - trimmed.width()) / 2, (box.height() - trimmed.height()) / 2, trimmed);
    }
    picture.setDevicePixelRatio(devicePixelRatio);
    return picture;
}

} // namespace

const Provider<FlagPictures> flagPicturesProvider("flagPicturesProvider", [](ProviderContainer &) {
    return std::make_unique<FlagPictures>(DesktopTypography::fontFamily());
});

FlagPictures::FlagPictures(QString family) : _family(std::move(family))
{
    // One thread: the emoji font is opened once, and the flags come in the order they were asked.
    _painter.setMaxThreadCount(1);
}

FlagPictures::~FlagPictures()
{
    _painter.clear();
    _painter.waitForDone();
}

QSize FlagPictures::boxFor(int pixelSize)
{
    // Flags are about three wide by two high; the box leaves a margin on each side.
    return {(pixelSize * 4 + 2) / 3, pixelSize};
}

QImage FlagPictures::picture(const QString &flag, int pixelSize, qreal devicePixelRatio)
{
    const Key key{flag, pixelSize, static_cast<int>(std::lround(devicePixelRatio * 100))};
    if (const auto it = _drawn.constFind(key); it != _drawn.constEnd())
        return *it;
    if (!_asked.contains(key)) {
        _asked.insert(key);
        _waiting.append(key);
        if (!_held && _waiting.size() == 1)
            QMetaObject::invokeMethod(this, &FlagPictures::startWaiting, Qt::QueuedConnection);
    }
    return {};
}

void FlagPictures::holdDrawing()
{
    _held = true;
}

void FlagPictures::releaseDrawing()
{
    _held = false;
    startWaiting();
}

void FlagPictures::startWaiting()
{
    if (_held)
        return;
    for (const Key &key : std::exchange(_waiting, {})) {
        _painter.start([this, key, family = _family] {
            const QImage picture = drawFlag(key.flag, family, key.pixelSize, key.dprPercent / 100.0);
            QMetaObject::invokeMethod(this, [this, key, picture] { keep(key, picture); }, Qt::QueuedConnection);
        });
    }
}

void FlagPictures::keep(const Key &key, const QImage &picture)
{
    _asked.remove(key);
    _drawn.insert(key, picture);
    Q_EMIT pictureReady();
}
