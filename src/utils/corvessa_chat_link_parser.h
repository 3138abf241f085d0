#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

class EnvConfig;

// The service's two web hosts (deployment settings, ".env" keys CHAT_WEB_HOST and WEB_APP_HOST,
// kept in lower case): the chat web host serves group, channel and world-feed post links, the
// web app host group links only. An empty host matches nothing.
struct CorvessaWebHosts {
    QString chatWeb;
    QString webApp;
    // The public site's origin ("https://corvessa.com", no trailing slash): help and policy pages.
    QString publicSite{};

    [[nodiscard]] static CorvessaWebHosts fromConfig(const EnvConfig &config);
};

enum class CorvessaChatLinkKind { worldFeed, groupJoin, groupOpen, channel };

// "CorvessaChatLinkKind.<name>".
[[nodiscard]] QString toString(CorvessaChatLinkKind kind);

// A link in a message that the chat acts on itself; `url` is the link as found (trimmed).
struct CorvessaChatLinkMatch {
    CorvessaChatLinkKind kind;
    QString url;
    std::optional<qint64> groupId{};
    std::optional<QString> inviteCode{};
    std::optional<qint64> channelId{};
    friend bool operator==(const CorvessaChatLinkMatch &, const CorvessaChatLinkMatch &) = default;
};

// Every http(s) and "corvessa://" link in `text`, left to right, with trailing ")", ".", ",",
// ";" and "]" removed.
[[nodiscard]] QStringList corvessaLinksInText(const QString &text);

// The first link of `text` that is a world-feed post, a group invite, a group or a channel of
// the service; later links are not examined. None when no link qualifies.
[[nodiscard]] std::optional<CorvessaChatLinkMatch> parseFirstCorvessaSpecialLink(const QString &text, const CorvessaWebHosts &hosts);
