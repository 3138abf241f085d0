/*
 * Finds links in message text and decides which of them the chat can open itself. The text is cut
 * into links, and each is tested in turn as a world-feed link, as a web link on one of the
 * configured hosts, and as a link with the app's own scheme; the first match ends the search. The
 * hosts come from the configuration and are passed in by the caller, so parsing itself reads no
 * settings.
 */
#include "utils/corvessa_chat_link_parser.h"

#include "core/config/env_config.h"
#include "utils/world_feed_link_navigation.h"

#include <QRegularExpression>

namespace {

// Also rejects digits that overflow 64 bits, so a path that matches a \d+ pattern can still give
// no id.
std::optional<qint64> integerOf(const QString &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<CorvessaChatLinkMatch> webLinkMatch(const QString &link, const QUrl &uri)
{
    const QString path = uri.path();
    if (path.contains(QLatin1String("/groups/join/"))) {
        const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
        const qsizetype join = parts.indexOf(QStringLiteral("join"));
        // The code is the part after "join": "/groups/join/ab12" splits into "groups", "join",
        // "ab12" and gives "ab12". With nothing after "join" the other patterns are tried.
        if (join >= 0 && join + 1 < parts.size())
            return CorvessaChatLinkMatch{.kind = CorvessaChatLinkKind::groupJoin, .url = link, .inviteCode = parts.at(join + 1)};
    }
    // The number must end at a slash or at the end of the path: "/g/42/info" gives 42, "/g/42x"
    // does not match.
    static const QRegularExpression groupPath(QStringLiteral("^/g/(\\d+)(/|\\?|$)"));
    if (const auto m = groupPath.match(path); m.hasMatch()) {
        if (const auto id = integerOf(m.captured(1)))
            return CorvessaChatLinkMatch{.kind = CorvessaChatLinkKind::groupOpen, .url = link, .groupId = id};
    }
    static const QRegularExpression channelPath(QStringLiteral("^/channels/(\\d+)"));
    if (const auto m = channelPath.match(path); m.hasMatch()) {
        if (const auto id = integerOf(m.captured(1)))
            return CorvessaChatLinkMatch{.kind = CorvessaChatLinkKind::channel, .url = link, .channelId = id};
    }
    return std::nullopt;
}

std::optional<CorvessaChatLinkMatch> appLinkMatch(const QString &link, const QUrl &uri)
{
    // Here the kind stands in the host and the id in the path: host "group" with path "/42" opens
    // group 42. A missing or non-numeric first part is no match.
    const QStringList parts = uri.path().split(u'/', Qt::SkipEmptyParts);
    const std::optional<qint64> id = parts.isEmpty() ? std::nullopt : integerOf(parts.first());
    if (!id)
        return std::nullopt;
    if (uri.host() == QLatin1String("group"))
        return CorvessaChatLinkMatch{.kind = CorvessaChatLinkKind::groupOpen, .url = link, .groupId = id};
    if (uri.host() == QLatin1String("channel"))
        return CorvessaChatLinkMatch{.kind = CorvessaChatLinkKind::channel, .url = link, .channelId = id};
    return std::nullopt;
}

} // namespace

CorvessaWebHosts CorvessaWebHosts::fromConfig(const EnvConfig &config)
{
    const auto host = [&config](const char *key) {
        // An unloaded configuration and a missing key both give an empty host. Lower case is
        // needed because QUrl returns hosts in lower case and the comparison is exact.
        return config.isLoaded() ? config.find(QString::fromLatin1(key)).value_or(QString()).trimmed().toLower() : QString();
    };
    QString site = config.isLoaded() ? config.find(QStringLiteral("PUBLIC_WEB_URL")).value_or(QString()).trimmed() : QString();
    // Removes repeated slashes too, so a page path starting with "/" can be appended directly.
    while (site.endsWith(u'/'))
        site.chop(1);
    return {host("CHAT_WEB_HOST"), host("WEB_APP_HOST"), site};
}

QString toString(CorvessaChatLinkKind kind)
{
    switch (kind) {
    case CorvessaChatLinkKind::worldFeed:
        return QStringLiteral("CorvessaChatLinkKind.worldFeed");
    case CorvessaChatLinkKind::groupJoin:
        return QStringLiteral("CorvessaChatLinkKind.groupJoin");
    case CorvessaChatLinkKind::groupOpen:
        return QStringLiteral("CorvessaChatLinkKind.groupOpen");
    case CorvessaChatLinkKind::channel:
        return QStringLiteral("CorvessaChatLinkKind.channel");
    }
    // Reached only by a value outside the enumerators; leaving out a default lets compilers warn
    // when a new kind is not handled.
    return {};
}

QStringList corvessaLinksInText(const QString &text)
{
    // White space and any angle, square or round bracket end a link, so one written inside
    // parentheses does not swallow the closing one.
    static const QRegularExpression pattern(QStringLiteral("(https?://[^\\s<>\\[\\]()]+|corvessa://[^\\s<>\\[\\]()]+)"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList links;
    // Most bodies hold no link at all; skip the pattern for them.
    if (!text.contains(QLatin1String("://")))
        return links;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        QStringView link = it.next().capturedView(1).trimmed();
        // Strips sentence punctuation one character at a time: an ending of "/g/42.," loses the
        // comma, then the full stop.
        while (!link.isEmpty() && QStringView(u").,;]").contains(link.back()))
            link.chop(1);
        if (!link.isEmpty())
            links.append(link.toString());
    }
    return links;
}

std::optional<CorvessaChatLinkMatch> parseFirstCorvessaSpecialLink(const QString &text, const CorvessaWebHosts &hosts)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    for (const QString &link : corvessaLinksInText(text)) {
        // Tested before the host and scheme checks, so a link that fits the world feed is never
        // reported as another kind.
        if (looksLikeCorvessaWorldFeedNavigationUrl(link, hosts))
            return CorvessaChatLinkMatch{.kind = CorvessaChatLinkKind::worldFeed, .url = link};
        const QUrl uri(link, QUrl::StrictMode);
        // A link that does not parse strictly is passed over, and the search goes on with the next
        // one.
        if (!uri.isValid())
            continue;
        const QString host = uri.host();
        // The empty test matters: an unset host is an empty string and would otherwise equal the
        // host of a link that has none.
        if (!host.isEmpty() && (host == hosts.chatWeb || host == hosts.webApp)) {
            if (auto match = webLinkMatch(link, uri))
                return match;
        }
        if (uri.scheme() == QLatin1String("corvessa")) {
            if (auto match = appLinkMatch(link, uri))
                return match;
        }
    }
    return std::nullopt;
}
