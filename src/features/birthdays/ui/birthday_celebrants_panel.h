#pragma once

#include "features/birthdays/birthday_summary.h"
#include "features/birthdays/ui/birthday_surfaces.h"

#include <QWidget>

class QAbstractButton;

// Who celebrates: "Add your birthday" when the user has none set, then today's and yesterday's
// celebrants and the user's own birthday, each person with a sticker, a gift and a wish button
// (the user's own tile only with the gift). A click on a row wishes (gifts, on the own tile).
class BirthdayCelebrantsPanel : public QWidget {
    Q_OBJECT
public:
    // `gift` starts a coin gift to a celebrant.
    BirthdayCelebrantsPanel(const BirthdaySummary &summary, BirthdayCelebrantActions actions, std::function<void(const BirthdayCelebrant &)> gift,
                            bool dark, QWidget *parent = nullptr);

    // The texts shown top to bottom (section headers, names, second lines, notes), for tests.
    [[nodiscard]] QStringList texts() const;
    // The action buttons of tile `index` (in the order shown), by tooltip.
    [[nodiscard]] QList<QAbstractButton *> tileButtons(int index) const;
    [[nodiscard]] QList<QWidget *> tiles() const;
};

// Starts a coin gift to `celebrant` through `openGift` (user id, name): the user's own entry gets
// a toast instead, and so does an entry without a user id. UI thread only.
void showBirthdayGiftSheet(QWidget *context, const BirthdayCelebrant &celebrant,
                           const std::function<void(QWidget *context, qint64 userId, const QString &name)> &openGift);
