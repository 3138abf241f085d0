#pragma once

#include "core/providers/cell_source.h"
#include "features/broadcast_lists/broadcast_providers.h"

#include <functional>

class ApiService;
class BroadcastContactDirectory;
class BroadcastRepository;
class FilePicker;

// What the broadcast list screens work with, handed over by the shell. Every reference outlives
// the screens; the cells may be replaced (a change of account), which `lists` announces and
// `listCells` answers afresh on each call.
struct BroadcastScreensDeps {
    BroadcastRepository &repository;
    // The user's lists. `reload` loads them again, keeping what is shown until the answer comes.
    CellSource<BroadcastListsCell> lists;
    std::function<BroadcastListCells &()> listCells;
    BroadcastContactDirectory &contacts;
    ApiService &api; // uploads the composer's files
    FilePicker &filePicker;
};
