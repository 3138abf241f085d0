/*
 * Assembles the broadcast list screens' dependencies, with a reload of its own in place of the one
 * cellSourceOf supplies.
 */
#include "shell/broadcast_lists_deps.h"

#include "app/composition/broadcast_lists_providers.h"
#include "core/providers/core_providers.h"
#include "features/broadcast_lists/broadcast_repository.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "shell/cell_sources.h"

BroadcastScreensDeps broadcastScreensDeps(ProviderContainer &c)
{
    CellSource<BroadcastListsCell> lists = cellSourceOf(c, broadcastListsProvider);
    // A reload keeps the lists on screen until the answer replaces them.
    lists.reload = [&c] { c.read(broadcastListsProvider).refresh(); };
    // The explicit reference return type of listCells matters: without it the lambda would deduce
    // a value and try to copy the cells.
    return {.repository = c.read(broadcastRepositoryProvider),
            .lists = std::move(lists),
            .listCells = [&c]() -> BroadcastListCells & { return c.read(broadcastListProvider); },
            .contacts = c.read(broadcastContactDirectoryProvider),
            .api = c.read(apiServiceProvider),
            .filePicker = c.read(filePickerProvider)};
}
