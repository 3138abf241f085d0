#pragma once

#include "core/providers/state_cell.h"

#include <QString>

#include <optional>

// A text another part of the main window leaves for a conversation's composer. The composer
// clears the provider when it takes the text, so each draft is served once.
struct DesktopPendingComposerDraft {
    qint64 conversationId = 0;
    QString text;
};

extern const Provider<StateCell<std::optional<DesktopPendingComposerDraft>>> pendingDesktopComposerDraftProvider;
