#pragma once

#include "core/providers/provider_container.h"

#include <QMap>
#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// The process-wide intake of "corvessa://" links: from the command line, from a second launch
// and from other parts of the program. A link that arrives before a handler is installed waits
// and is handed over, once, the moment one is.
class DeepLinkService : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &link)>;
    // "route" always, and at most one of "conversationId", "groupId", "channelId", "userId"
    // holding the id as written in the link.
    using Result = QMap<QString, QString>;

    // Begins with "corvessa://", in exactly that letter case.
    [[nodiscard]] static bool isDeepLink(const QString &text);

    // Takes the first argument that is a link; later ones are ignored, even further links.
    void initialize(const QStringList &arguments);
    void setLinkHandler(Handler handler);
    // Hands the link to the handler, or keeps it until one is installed. Other texts are ignored.
    void handleIncomingLink(const QString &link);

    [[nodiscard]] const std::optional<QString> &pendingLink() const { return _pending; }

    // Where a link leads: none for a text that is not a "corvessa://" link; a malformed link
    // falls back to the chats section.
    [[nodiscard]] static std::optional<Result> parseLink(const QString &link);

private:
    Handler _handler;
    std::optional<QString> _pending;
};

// The operating system's search integration. This platform has none: the service only keeps
// the open handler and never calls it.
class IosSpotlightService {
public:
    using OpenHandler = std::function<void(const QString &link)>;
    void setOpenHandler(OpenHandler handler) { _openHandler = std::move(handler); }
    void donateOpen(const QString &) {}
    void clearAll() {}

private:
    OpenHandler _openHandler;
};

extern const Provider<IosSpotlightService> iosSpotlightServiceProvider;
