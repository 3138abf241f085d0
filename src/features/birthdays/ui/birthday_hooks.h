#pragma once

#include "features/birthdays/birthday_summary.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

class ProviderContainer;
class QWidget;

// The main window's side of birthdays: it holds the summary behind the banner and answers the
// banner and the celebrants panel — open the panel, dismiss the banner, open the birthday
// setting, send a sticker, start a wish in the celebrant's chat (the text waits in its composer;
// nothing is sent). Toasts and state changes happen only while `screen` lives; it owns this
// object. `container` must outlive it. UI thread only.
class BirthdayHooks : public QObject {
    Q_OBJECT
public:
    BirthdayHooks(ProviderContainer &container, QWidget *screen);

    [[nodiscard]] const BirthdaySummary &summary() const { return _summary; }

    [[nodiscard]] QCoro::Task<> loadBirthdaySummary();
    [[nodiscard]] QCoro::Task<> openBirthdayCelebrants();
    [[nodiscard]] QCoro::Task<> dismissBirthdayBanner();
    void openBirthdaySettings();
    [[nodiscard]] QCoro::Task<> sendBirthdaySticker(BirthdayCelebrant celebrant);
    [[nodiscard]] QCoro::Task<> sendBirthdayWish(BirthdayCelebrant celebrant);

Q_SIGNALS:
    void summaryChanged();

private:
    void setSummary(BirthdaySummary summary);
    void closeTopPage();

    ProviderContainer &_container;
    QPointer<QWidget> _screen;
    BirthdaySummary _summary;
};
