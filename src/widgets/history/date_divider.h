#pragma once

#include "widgets/history/history_item.h"

#include <QDate>
#include <QRectF>

// The centred day label above the first message of each calendar day: "Today", "Yesterday" or
// the full date. Keeps no state beyond its label, worked out when it is made.
class DateDivider final : public HistoryItem {
public:
    // `today` is the user's current local date, read by whoever builds the list.
    DateDivider(QDate date, QDate today);

    // "d:" and the ISO date.
    [[nodiscard]] static QString anchorKeyFor(QDate date);
    [[nodiscard]] const QString &label() const { return _label; }
    [[nodiscard]] QRectF pillRect() const { return _pill; }

    [[nodiscard]] QString anchorKey() const override { return anchorKeyFor(_date); }
    void paint(QPainter &painter, const HistoryPaintContext &context) const override;

protected:
    int layout(int width) override;

private:
    QDate _date;
    QString _label;
    QRectF _pill;
};
