#pragma once

#include "features/birthdays/birthday_summary.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

class ApiService;
class BirthdayRepository;
class BirthdaySurfaces;
class QWidget;

// The main window's side of birthdays: it holds the summary behind the banner and answers the
// banner and the celebrants panel — open the panel, dismiss the banner, open the birthday
// setting, send a sticker, start a wish in the celebrant's chat (the text waits in its composer;
// nothing is sent). Toasts and state changes happen only while `screen` lives; it owns this
// object. What `Deps` refers to outlives it. UI thread only.
class BirthdayHooks : public QObject {
    Q_OBJECT
public:
    struct Deps {
        BirthdayRepository &repository;
        BirthdaySurfaces &surfaces;
        ApiService &api;
        // Shows a section of the main window ("/settings").
        std::function<void(const QString &section)> showSection;
        // Queues the sticker file for the conversation; throws when it cannot be sent.
        std::function<void(qint64 conversationId, const QString &stickerFile)> sendSticker;
        // Leaves `text` waiting in the conversation's composer (nothing is sent).
        std::function<void(qint64 conversationId, const QString &text)> leaveDraft;
        // Makes the conversation the shared selected one; the main screen opens it.
        std::function<void(qint64 conversationId)> openConversation;
    };
    BirthdayHooks(Deps deps, QWidget *screen);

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

    Deps _deps;
    QPointer<QWidget> _screen;
    BirthdaySummary _summary;
};
