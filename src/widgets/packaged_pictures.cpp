#include "widgets/packaged_pictures.h"

#include "core/config/packaged_assets.h"

#include <QCoreApplication>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <array>
#include <utility>

namespace {

struct Waiter {
    QPointer<QObject> context;
    std::function<void(const QImage &)> ready;
};

struct Pictures {
    QHash<QString, QImage> kept;
    QHash<QString, QList<Waiter>> waiting; // by key, while its picture is being made
};

Pictures &pictures()
{
    static Pictures all;
    return all;
}

} // namespace

std::optional<QImage> PackagedPictures::picture(const QString &key, const std::function<QImage()> &make, QObject *context,
                                                std::function<void(const QImage &)> ready)
{
    Pictures &all = pictures();
    if (const auto kept = all.kept.constFind(key); kept != all.kept.cend())
        return *kept;
    const bool started = all.waiting.contains(key);
    all.waiting[key].append(Waiter{context, std::move(ready)});
    if (!started)
        QtConcurrent::run(make).then(QCoreApplication::instance(), [key](const QImage &made) {
            Pictures &all = pictures();
            all.kept.insert(key, made);
            for (const Waiter &waiter : all.waiting.take(key))
                if (waiter.context)
                    waiter.ready(made);
        });
    return std::nullopt;
}

QImage PackagedPictures::pictureNow(const QString &key, const std::function<QImage()> &make)
{
    Pictures &all = pictures();
    if (const auto kept = all.kept.constFind(key); kept != all.kept.cend())
        return *kept;
    // One being made on a worker is made again here; the first to finish is kept.
    QImage made = make();
    all.kept.insert(key, made);
    return made;
}

QImage PackagedPictures::scaledLogo(int pixels)
{
    // Premultiplied before scaling: Qt scales such a picture smoothly on the calling thread, where
    // it would scale the file's straight alpha through a painter whose fills start the global
    // thread pool's threads (two more stacks and malloc arenas kept for the process's life, for
    // one small picture).
    static constexpr std::array packagedSizes{32, 64, 128, 256};
    const int size = *std::find_if(packagedSizes.begin(), packagedSizes.end() - 1, [pixels](int packaged) { return packaged >= pixels; });
    QImage packaged = readPackagedPng(packagedAssetPath(QStringLiteral("icons/gold_no_text/%1x%1.png").arg(size)));
    packaged.convertTo(QImage::Format_ARGB32_Premultiplied);
    return packaged.isNull() || packaged.width() == pixels ? packaged : packaged.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QImage PackagedPictures::appLogo(int pixels)
{
    return pictureNow(QStringLiteral("app-logo/%1").arg(pixels), [pixels] { return scaledLogo(pixels); });
}
