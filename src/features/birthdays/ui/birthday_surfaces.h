#pragma once

#include "core/providers/provider_container.h"
#include "features/birthdays/birthday_summary.h"

#include <QCoroTask>

#include <functional>

class QWidget;

// What the celebrants panel lets the user do with an entry.
struct BirthdayCelebrantActions {
    std::function<void()> openBirthdaySetting;
    std::function<void(const BirthdayCelebrant &)> sendSticker;
    std::function<void(const BirthdayCelebrant &)> sendWish;
};

// The birthday panels the main window opens: the celebrants panel and the sticker picker. Both
// open over the window of `context` and complete when they close. UI thread only.
class BirthdaySurfaces {
public:
    virtual ~BirthdaySurfaces() = default;
    [[nodiscard]] virtual QCoro::Task<> showCelebrants(QWidget *context, BirthdaySummary summary, BirthdayCelebrantActions actions) = 0;
    // The chosen sticker as an image file, none when the picker closed without one.
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> pickSticker(QWidget *context, QString recipientName) = 0;
};

// The panels in centred modals: "Birthdays" (420 px wide, 0.82 of the window high) and "Birthday
// stickers" (380 px, 0.72), whose chosen sticker is drawn into `stickerDirectory` (the user's
// own cache folder). A gift opens the wallet's send sheet through `openGift`.
class DesktopBirthdaySurfaces final : public BirthdaySurfaces {
public:
    struct Deps {
        std::function<void(QWidget *context, qint64 userId, const QString &name)> openGift;
        QString stickerDirectory;
    };
    explicit DesktopBirthdaySurfaces(Deps deps) : _deps(std::move(deps)) {}

    QCoro::Task<> showCelebrants(QWidget *context, BirthdaySummary summary, BirthdayCelebrantActions actions) override;
    QCoro::Task<std::optional<QString>> pickSticker(QWidget *context, QString recipientName) override;

private:
    Deps _deps;
};

extern const Provider<BirthdaySurfaces> birthdaySurfacesProvider;
