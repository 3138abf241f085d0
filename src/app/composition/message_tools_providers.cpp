/*
 * Registers the repositories for labels, automatic replies and quick replies. Each is built on the
 * container's shared API service when its provider is read, holds no link to the others, and is
 * handed to the container as its owner.
 */
#include "core/providers/core_providers.h"
#include "features/auto_reply/auto_reply_repository.h"
#include "features/labels/labels_repository.h"
#include "features/quick_replies/quick_replies_repository.h"

const Provider<LabelsRepository> labelsRepositoryProvider("labelsRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<LabelsRepository>(c.read(apiServiceProvider));
});

const Provider<AutoReplyRepository> autoReplyRepositoryProvider("autoReplyRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<AutoReplyRepository>(c.read(apiServiceProvider));
});

const Provider<QuickRepliesRepository> quickRepliesRepositoryProvider("quickRepliesRepositoryProvider", [](ProviderContainer &c) {
    return std::make_unique<QuickRepliesRepository>(c.read(apiServiceProvider));
});
