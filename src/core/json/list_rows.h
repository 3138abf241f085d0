#pragma once

#include "core/json/json_reader.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <concepts>
#include <exception>
#include <utility>

// Reading the rows of a list (conversations, groups, contacts, labels…), from the service or from
// the cache: a row that cannot be read (not an object, a field of the wrong kind, a time that is
// not a date, an id of 0 or less) is left out with one log line naming the list and the reason,
// and every other row is kept. One odd row must never empty a whole list, and a row without a
// real id must never reach the cache or the screen.
namespace ListRows {

// A row whose `id` is a number: such a row is readable only with an id above 0.
template <typename Row>
concept NumberedRow = requires(const Row &row) {
    { row.id } -> std::convertible_to<qint64>;
};

// Writes the one log line of a skipped row: "Skipping an unreadable row of the <list> list: <reason>".
void logSkipped(const QString &list, const QString &reason);

// The readable rows of one list, added one at a time.
template <typename Row>
class Collector {
public:
    explicit Collector(QString list) : _list(std::move(list)) {}

    // Keeps the row `read` returns; `read` throws when the row cannot be read.
    template <typename ReadRow>
    void add(ReadRow &&readRow)
    {
        try {
            Row row = std::forward<ReadRow>(readRow)();
            if constexpr (NumberedRow<Row>) {
                if (row.id <= 0) {
                    logSkipped(_list, QStringLiteral("its id %1 is not above 0").arg(row.id));
                    return;
                }
            }
            _rows.append(std::move(row));
        } catch (...) {
            logSkipped(_list, describeException(std::current_exception()));
        }
    }

    [[nodiscard]] QList<Row> take() { return std::exchange(_rows, {}); }

private:
    QString _list;
    QList<Row> _rows;
};

// The readable rows of a JSON list, each element read by `read` from its object; an element that
// is not an object is unreadable.
template <typename Row, typename ReadRow>
QList<Row> read(const QJsonArray &rows, const QString &list, ReadRow readRow)
{
    Collector<Row> collector(list);
    for (const QJsonValue &element : rows) {
        collector.add([&element, &readRow] {
            if (!element.isObject())
                throw JsonFormatException(QStringLiteral("the row is %1, not an object").arg(Json::kindName(element)));
            return readRow(element.toObject());
        });
    }
    return collector.take();
}

// The same with the row's own reader, Row::fromJson.
template <typename Row>
QList<Row> read(const QJsonArray &rows, const QString &list)
{
    return read<Row>(rows, list, [](const QJsonObject &object) { return Row::fromJson(object); });
}

} // namespace ListRows
