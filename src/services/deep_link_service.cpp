#include "services/deep_link_service.h"

#include "core/logging/log_categories.h"

#include <QDebug>
#include <QUrl>
#include <QUrlQuery>

namespace {

const QString kScheme = QStringLiteral("corvessa://");
const QString kChats = QStringLiteral("/chats");

DeepLinkService::Result route(const QString &path)
{
    return {{QStringLiteral("route"), path}};
}

DeepLinkService::Result route(const QString &path, const QString &key, const QString &id)
{
    return {{QStringLiteral("route"), path}, {key, id}};
}

QString lastPiece(const QString &path)
{
    return path.split(u'/').constLast();
}

// A web link of the service carried in "url": the chat it names, or a section.
DeepLinkService::Result parseWebLink(const QString &text)
{
    const QUrl web(text, QUrl::StrictMode);
    if (!web.isValid()) {
        qCDebug(lcShell).noquote() << QStringLiteral("Error parsing web URL: ") + web.errorString();
        return route(kChats);
    }
    const QString path = web.path(QUrl::FullyDecoded);
    if (path.startsWith(QLatin1String("/c/")))
        return route(kChats, QStringLiteral("conversationId"), lastPiece(path));
    if (path.startsWith(QLatin1String("/g/")))
        return route(kChats, QStringLiteral("groupId"), lastPiece(path));
    static const QList<std::pair<QString, QString>> kSections{
        {QStringLiteral("/channels"), QStringLiteral("/channels")}, {QStringLiteral("/settings"), QStringLiteral("/settings")},
        {QStringLiteral("/calls"), QStringLiteral("/calls")},       {QStringLiteral("/status"), QStringLiteral("/status")},
        {QStringLiteral("/world-feed"), QStringLiteral("/world")},
    };
    for (const auto &[prefix, section] : kSections)
        if (path.startsWith(prefix))
            return route(section);
    return route(kChats);
}

DeepLinkService::Result parseAppLink(const QString &kind, const std::optional<QString> &id)
{
    static const QMap<QString, std::pair<QString, QString>> kWithId{
        {QStringLiteral("chat"), {kChats, QStringLiteral("conversationId")}},
        {QStringLiteral("group"), {kChats, QStringLiteral("groupId")}},
        {QStringLiteral("channel"), {QStringLiteral("/channels"), QStringLiteral("channelId")}},
        {QStringLiteral("user"), {kChats, QStringLiteral("userId")}},
    };
    static const QMap<QString, QString> kSections{
        {QStringLiteral("settings"), QStringLiteral("/settings")},
        {QStringLiteral("calls"), QStringLiteral("/calls")},
        {QStringLiteral("status"), QStringLiteral("/status")},
        {QStringLiteral("world"), QStringLiteral("/world")},
    };
    if (const auto it = kWithId.constFind(kind); it != kWithId.cend())
        return id ? route(it->first, it->second, *id) : route(it->first);
    return route(kSections.value(kind, kChats));
}

} // namespace

bool DeepLinkService::isDeepLink(const QString &text)
{
    return text.startsWith(kScheme);
}

void DeepLinkService::initialize(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (isDeepLink(argument)) {
            handleIncomingLink(argument);
            return;
        }
}

void DeepLinkService::setLinkHandler(Handler handler)
{
    _handler = std::move(handler);
    if (_handler && _pending) {
        const QString link = *_pending;
        _pending.reset();
        _handler(link);
    }
}

void DeepLinkService::handleIncomingLink(const QString &link)
{
    if (!isDeepLink(link))
        return;
    // The rest of a link may name a chat or carry a web address: only its host is logged.
    qCDebug(lcShell).noquote() << QStringLiteral("🔗 Deep link received: ") + QUrl(link).host();
    if (_handler)
        _handler(link);
    else
        _pending = link;
}

std::optional<DeepLinkService::Result> DeepLinkService::parseLink(const QString &link)
{
    if (!isDeepLink(link))
        return std::nullopt;
    const QUrl uri(link);
    if (!uri.isValid()) {
        qCDebug(lcShell).noquote() << QStringLiteral("Error parsing deep link: ") + uri.errorString();
        return route(kChats);
    }
    const QString host = uri.host().toLower();
    const QString path = uri.path(QUrl::FullyDecoded);
    const QUrlQuery query(uri);
    if (query.hasQueryItem(QStringLiteral("url"))
        && (host == QLatin1String("web") || path == QLatin1String("web") || path == QLatin1String("/web")))
        return parseWebLink(query.queryItemValue(QStringLiteral("url"), QUrl::FullyDecoded));

    const QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    if (!host.isEmpty())
        return parseAppLink(host, pieces.isEmpty() ? std::nullopt : std::optional<QString>(pieces.first()));
    // corvessa:///chat/5: no host, the kind is the first piece of the path.
    if (pieces.isEmpty())
        return route(kChats);
    return parseAppLink(pieces.first(), pieces.size() > 1 ? std::optional<QString>(pieces.at(1)) : std::nullopt);
}

const Provider<IosSpotlightService> iosSpotlightServiceProvider("iosSpotlightServiceProvider", [](ProviderContainer &) {
    return std::make_unique<IosSpotlightService>();
});
