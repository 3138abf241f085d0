// The calls feature's services, built from the REST client, the clock and the stored preferences.
#include "core/api/api_service.h"
#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/prefs/preferences.h"
#include "core/providers/core_providers.h"
#include "features/calls/api_chat_call_gateway.h"
#include "features/calls/chat_call_gateway.h"
#include "features/calls/dismissed_dead_calls.h"
#include "features/calls/incoming_call_handler.h"
#include "utils/invitation.h"
#include "utils/storage_url.h"

const Provider<IncomingCallHandler> incomingCallHandlerProvider("incomingCallHandlerProvider", [](ProviderContainer &c) {
    return std::make_unique<IncomingCallHandler>(c.read(clockProvider), c.read(storageUrlResolverProvider));
});

// The REST client's requests are not part of the program yet: every retry fails and its id stays
// stored for the next try.
const Provider<CallManager> callManagerProvider("callManagerProvider", [](ProviderContainer &c) {
    return std::make_unique<CallManager>(c.read(preferencesProvider), [](QString) -> QCoro::Task<> {
        throw CorvessaException(QStringLiteral("REST client not available"));
        co_return;
    });
});

const Provider<DismissedDeadCalls> dismissedDeadCallKeysProvider("dismissedDeadCallKeysProvider", [](ProviderContainer &c) {
    const QUrl site(c.read(publicWebUrlProvider));
    return std::make_unique<DismissedDeadCalls>(c.read(preferencesProvider),
                                                site.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
});

const Provider<ChatCallGateway> chatCallGatewayProvider("chatCallGatewayProvider", [](ProviderContainer &c) -> std::unique_ptr<ChatCallGateway> {
    return std::make_unique<ApiChatCallGateway>(c.read(apiServiceProvider), c.read(dismissedDeadCallKeysProvider), c.read(startedCallProvider));
});
