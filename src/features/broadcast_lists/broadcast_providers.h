#pragma once

#include "core/providers/state_cell.h"
#include "features/broadcast_lists/broadcast_list.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class BroadcastRepository;

using BroadcastListsCell = FutureCell<QList<BroadcastList>>;
using BroadcastListCell = FutureCell<BroadcastList>;

// The broadcast lists one at a time, each loaded on first use and kept: the cells of
// `broadcastListProvider`. A cell lives as long as the family; refresh(id) loads that one again,
// keeping what it showed until the answer comes. UI thread only.
class BroadcastListCells : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QCoro::Task<BroadcastList>(qint64 listId)>;
    explicit BroadcastListCells(Loader load) : _load(std::move(load)) {}

    [[nodiscard]] BroadcastListCell &of(qint64 listId);
    // Loads the list again when it was loaded before; else the next of() loads it.
    void refresh(qint64 listId);

private:
    Loader _load;
    QHash<qint64, std::shared_ptr<BroadcastListCell>> _cells;
};

// Made by the composition over the account's REST client. The lists and the list records belong
// to the signed-in account: a change of account drops them.
extern const Provider<BroadcastRepository> broadcastRepositoryProvider;
extern const Provider<BroadcastListsCell> broadcastListsProvider;
extern const Provider<BroadcastListCells> broadcastListProvider;
