#pragma once

#include "core/providers/state_cell.h"

#include <QString>
#include <QVariantMap>

#include <optional>

// Where the world feed is to go next, left by other parts of the program (a notification, a
// shared link): a post to show first, or a post to scroll to by id or by slug. The feed clears
// the provider when it acts, so each request is served once.
extern const Provider<StateCell<std::optional<QVariantMap>>> worldFeedInitialPostProvider;
extern const Provider<StateCell<std::optional<qint64>>> worldFeedNavigateToPostProvider;
extern const Provider<StateCell<std::optional<QString>>> worldFeedNavigateToPostSlugProvider;
