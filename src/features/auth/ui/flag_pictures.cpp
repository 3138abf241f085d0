#include "features/auth/ui/flag_pictures.h"

#include "widgets/desktop_typography.h"

#include <QFont>
#include <QPainter>

#include <cmath>
#include <utility>

namespace {

constexpr int kIdleThreadKeptMs = 1000;

// Runs on the drawing thread: the font is made there, never shared with the UI thread's.
QImage drawFlag(const QString &flag, const QString &family, QSize box, int pixelSize, qreal devicePixelRatio)
{
    QImage picture((QSizeF(box) * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QFont font(family);
    font.setPixelSize(pixelSize);
    QPainter painter(&picture);
    painter.setFont(font);
    // Where the line of text the flag stands in would put it: a line's height and baseline are
    // its font's, whichever font draws the emoji.
    painter.drawText(QRect(QPoint(), box), Qt::AlignLeft | Qt::AlignVCenter, flag);
    return picture;
}

} // namespace

const Provider<FlagPictures> flagPicturesProvider("flagPicturesProvider", [](ProviderContainer &) {
    return std::make_unique<FlagPictures>(DesktopTypography::fontFamily());
});

FlagPictures::FlagPictures(QString family) : _family(std::move(family))
{
    // One thread: the emoji font is opened once, and the flags come in the order they were asked.
    // It ends once idle for a moment, and the font engines it made (its own) go with it.
    _painter.setMaxThreadCount(1);
    _painter.setExpiryTimeout(kIdleThreadKeptMs);
}

FlagPictures::~FlagPictures()
{
    _painter.clear();
    _painter.waitForDone();
}

QSize FlagPictures::boxFor(int pixelSize, int lineHeight)
{
    // A colour emoji's advance is about an em; its picture reaches a little past it.
    return {(pixelSize * 4 + 2) / 3, lineHeight};
}

QImage FlagPictures::picture(const QString &flag, int pixelSize, int lineHeight, qreal devicePixelRatio)
{
    const Key key{flag, pixelSize, lineHeight, static_cast<int>(std::lround(devicePixelRatio * 100))};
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
            const QImage picture = drawFlag(key.flag, family, boxFor(key.pixelSize, key.lineHeight), key.pixelSize, key.dprPercent / 100.0);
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
