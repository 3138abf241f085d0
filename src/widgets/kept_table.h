#pragma once

#include <QCoreApplication>
#include <QHash>

#include <utility>

// A table of things worked out once (shaped lines, emoji pictures, bubble pieces) kept until the
// application ends, and let go while it still runs: what it holds keeps fonts and paint engines,
// which must go before Qt tears their machinery down. One table per key and value type.
template <typename Key, typename Value>
QHash<Key, Value> &keptTable()
{
    static QHash<Key, Value> *table = nullptr;
    if (!table) {
        table = new QHash<Key, Value>;
        qAddPostRoutine([] {
            delete table;
            table = nullptr;
        });
    }
    return *table;
}

// The kept value for `key`, made by `make()` the first time; a table that reaches `bound` entries
// starts again empty. The reference holds until the next new value.
template <typename Key, typename Value, typename Make>
const Value &keptValue(Key key, qsizetype bound, Make &&make)
{
    QHash<Key, Value> &table = keptTable<Key, Value>();
    if (const auto it = table.constFind(key); it != table.constEnd())
        return *it;
    if (table.size() >= bound)
        table.clear();
    return *table.insert(std::move(key), make());
}
