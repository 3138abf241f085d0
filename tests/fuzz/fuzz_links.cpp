// Links that arrive from outside: command-line and desktop-entry deep links, links in message
// text (chat, group, channel and world-feed links), world-feed addresses and the payloads of
// notification actions, and call links. Each must be read or refused, never crash; a link the text
// scanner finds is read by the same parser.
#include "fuzz_input.h"

#include "features/calls/call_data.h"
#include "features/notifications/notification_payload_text.h"
#include "services/deep_link_service.h"
#include "utils/corvessa_chat_link_parser.h"
#include "utils/world_feed_link_navigation.h"

#include <QUrl>

namespace {
const CorvessaWebHosts kHosts{QStringLiteral("chat.corvessa.test"), QStringLiteral("app.corvessa.test")};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    const QString text = input.rest();

    if (DeepLinkService::isDeepLink(text))
        (void)DeepLinkService::parseLink(text);
    (void)DeepLinkService::parseLink(text);

    for (const QString &link : corvessaLinksInText(text))
        FUZZ_CHECK(text.contains(link), "a found link is part of the text");
    if (const auto match = parseFirstCorvessaSpecialLink(text, kHosts))
        FUZZ_CHECK(!match->url.isEmpty(), "a matched link has its address");

    (void)looksLikeCorvessaWorldFeedNavigationUrl(text, kHosts);
    (void)parseWorldFeedTargetFromUri(QUrl(text.trimmed()), kHosts);
    (void)parseWorldFeedTargetFromUri(QUrl(text, QUrl::TolerantMode), kHosts);

    for (const QString &origin : {QStringLiteral("https://chat.corvessa.test"), QString()}) {
        if (const auto code = joinCodeFromCallLink(text, origin)) {
            FUZZ_CHECK(!code->isEmpty() && !code->contains(QLatin1Char('/')), "a join code is one segment of the link");
            // The code goes into the join request's path: a dot segment would move the request.
            FUZZ_CHECK(*code != u"." && *code != u"..", "a join code never names a parent or the same folder");
        }
    }

    for (const PayloadValues values : {PayloadValues::asWritten, PayloadValues::percentDecoded}) {
        if (const auto payload = parseNotificationPayloadText(text, values))
            FUZZ_CHECK(!payload->isEmpty(), "a payload that reads holds something");
    }
    return 0;
}
