#include "services/badge_icon_generator.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

QHash<QString, QString> BadgeIconGenerator::_iconCache;

namespace {

constexpr QRgb kDiscColour = 0xFFE53935;
constexpr qreal kRadius = 14;
constexpr int kTextPixels = 16;
constexpr int kLongTextPixels = 12;
constexpr int kLongText = 5;

// The process's own folder for badge files: unpredictable name, removed at exit.
QTemporaryDir &badgeDir()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/corvessa-badges-XXXXXX"));
    return dir;
}

} // namespace

QString BadgeIconGenerator::badgeText(int count)
{
    return count < 100 ? QString::number(count) : QStringLiteral("99+");
}

QImage BadgeIconGenerator::drawBadge(const QString &text)
{
    QImage image(kSize, kSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(kDiscColour));
    p.drawEllipse(QPointF(kSize / 2.0, kSize / 2.0), kRadius, kRadius);

    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Open Sans")});
    font.setPixelSize(text.size() > kLongText ? kLongTextPixels : kTextPixels);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QSizeF textSize(metrics.horizontalAdvance(text), metrics.height());
    const QPointF topLeft((kSize - textSize.width()) / 2, (kSize - textSize.height()) / 2 - 1);
    p.setPen(Qt::white);
    p.drawText(QRectF(topLeft, textSize), Qt::AlignLeft | Qt::AlignTop, text);
    p.end();
    return image;
}

QString BadgeIconGenerator::generateBadgeIcon(int count)
{
    const QString text = badgeText(count);
    try {
        if (auto it = _iconCache.constFind(text); it != _iconCache.constEnd()) {
            if (QFileInfo::exists(*it))
                return *it;
            _iconCache.remove(text);
        }
        if (!badgeDir().isValid())
            throw CorvessaException(QStringLiteral("No private temporary directory for badge icons"));

        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        drawBadge(text).save(&buffer, "PNG");
        if (png.isEmpty())
            throw CorvessaException(QStringLiteral("Failed to generate badge icon bytes"));

        const QString path = badgeDir().filePath(QStringLiteral("badge_") + text + QStringLiteral(".png"));
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
            throw CorvessaException(QStringLiteral("Cannot write ") + path);
        _iconCache.insert(text, path);
        return path;
    } catch (...) {
        qCDebug(lcShell).noquote() << QStringLiteral("Error generating badge icon: ") + describeException(std::current_exception());
        throw;
    }
}
