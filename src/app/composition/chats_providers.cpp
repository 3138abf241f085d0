// The chat feature's services, composed once per container from the core services they use. Files
// the user saves from a chat land under the documents folder, where people look for them.
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/config/env_config.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "data/chats/chat_repository.h"
#include "features/chats/archive/archived_conversations_provider.h"
#include "features/chats/conversation_exporter.h"
#include "features/chats/hidden/hidden_chat_vault_source.h"
#include "features/chats/manual_unread_marker_store.h"
#include "features/chats/media/document_downloads.h"
#include "features/chats/media/message_media_downloads.h"
#include "features/chats/phone_chat_starter.h"
#include "features/chats/reverse_geocoder.h"
#include "services/download_path_service.h"
#include "utils/platform_media_providers.h"
#include "utils/storage_url.h"

#include <QStandardPaths>

namespace {

QString chatDocumentsFolder()
{
    // Qt only names the folder and may return one that does not exist yet; nothing here creates
    // it.
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString chatDownloadsFolder()
{
    // Message media and documents both take their folder from here, so a change moves the two
    // together. With documents in /home/user/Documents, saved files go two levels below it, under
    // its Downloads folder.
    return chatDocumentsFolder() + QStringLiteral("/Downloads/Corvessa");
}

} // namespace

const Provider<FutureCell<QList<ConversationSummary>>> archivedPageConversationsProvider("archivedPageConversationsProvider", [](ProviderContainer &c) {
    // The repository is looked up once, as the cell is built, and the loader keeps its address, so
    // the repository must stay alive for as long as the cell can load.
    ChatRepository *repository = &c.read(chatRepositoryProvider);
    return std::make_unique<FutureCell<QList<ConversationSummary>>>([repository] { return repository->getArchivedConversations(); });
});

const Provider<HiddenChatVaultSource> hiddenChatVaultSourceProvider("hiddenChatVaultSourceProvider", [](ProviderContainer &c) {
    return std::make_unique<HiddenChatVaultSource>(c.read(apiServiceProvider), c.read(storageUrlResolverProvider));
});

const Provider<ManualUnreadMarkerStore> manualUnreadMarkerStoreProvider("manualUnreadMarkerStoreProvider", [](ProviderContainer &c) {
    return std::make_unique<ManualUnreadMarkerStore>(c.read(preferencesProvider));
});

const Provider<MessageMediaDownloads> messageMediaDownloadsProvider("messageMediaDownloadsProvider", [](ProviderContainer &c) {
    // The folder is worked out when the service is built and handed over as a finished path, so a
    // later change of the documents location does not reach an existing service.
    return std::make_unique<MessageMediaDownloads>(c.read(downloadPathServiceProvider), chatDownloadsFolder());
});

const Provider<DocumentDownloads> documentDownloadsProvider("documentDownloadsProvider", [](ProviderContainer &c) {
    return std::make_unique<DocumentDownloads>(c.read(apiServiceProvider), c.read(downloadPathServiceProvider), c.read(pdfPreviewRendererProvider),
                                               chatDownloadsFolder());
});

const Provider<ConversationExporter> conversationExporterProvider("conversationExporterProvider", [](ProviderContainer &c) {
    // Exports get the documents folder itself, not the downloads folder below it that the two
    // download services use.
    return std::make_unique<ConversationExporter>(c.read(apiServiceProvider), c.read(clockProvider), chatDocumentsFolder());
});

const Provider<PhoneChatDirectory> phoneChatDirectoryProvider("phoneChatDirectoryProvider", [](ProviderContainer &c) {
    return std::make_unique<RepositoryPhoneChatDirectory>(c.watch(chatRepositoryProvider), c.watch(apiServiceProvider));
});

const Provider<ReverseGeocoder> reverseGeocoderProvider("reverseGeocoderProvider", [](ProviderContainer &c) {
    const EnvConfig &env = c.read(envConfigProvider);
    // The configuration is searched only once it has loaded. Not loaded, no such key, an empty
    // value and a value of blanks all end as the same empty string: three spaces, for instance,
    // are trimmed to nothing.
    const QString configured = env.isLoaded() ? env.find(QStringLiteral("REVERSE_GEOCODING_URL")).value_or(QString()).trimmed() : QString();
    // An empty setting becomes nullopt rather than an empty QUrl, so the geocoder can tell "not
    // configured" from an address. The setting is read here once, when the geocoder is built.
    return std::make_unique<ReverseGeocoder>(configured.isEmpty() ? std::nullopt : std::optional<QUrl>(QUrl(configured)));
});
