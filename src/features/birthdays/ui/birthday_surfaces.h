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

// Until the birthday panels exist: a "Birthdays" modal listing today's and yesterday's
// celebrants with a wish and a sticker button each, and a picker that offers no sticker.
class SimpleBirthdaySurfaces final : public BirthdaySurfaces {
public:
    QCoro::Task<> showCelebrants(QWidget *context, BirthdaySummary summary, BirthdayCelebrantActions actions) override;
    QCoro::Task<std::optional<QString>> pickSticker(QWidget *context, QString recipientName) override;
};

extern const Provider<BirthdaySurfaces> birthdaySurfacesProvider;
