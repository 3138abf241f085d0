/*
 * Defines the shared cell through which a draft reaches the composer.
 */
#include "features/chats/pending_composer_draft.h"

const Provider<StateCell<std::optional<DesktopPendingComposerDraft>>> pendingDesktopComposerDraftProvider =
    stateProvider<std::optional<DesktopPendingComposerDraft>>("pendingDesktopComposerDraftProvider");
