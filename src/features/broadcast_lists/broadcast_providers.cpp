/*
 * Keeps one loading cell per broadcast list id, made on first request; a refresh reaches only ids
 * asked for before.
 */
#include "features/broadcast_lists/broadcast_providers.h"

BroadcastListCell &BroadcastListCells::of(qint64 listId)
{
    auto it = _cells.find(listId);
    if (it == _cells.end())
        it = _cells.insert(listId, std::make_shared<BroadcastListCell>([load = _load, listId] { return load(listId); }));
    // The hash holds shared pointers, so this reference stays good when later inserts move the
    // entries.
    return **it;
}

void BroadcastListCells::refresh(qint64 listId)
{
    if (auto it = _cells.find(listId); it != _cells.end())
        (*it)->refresh();
}
