#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// The process-wide intake of "corvessa://" links: from the command line, from a second launch
// and from other parts of the program. A link that arrives before a handler is installed waits
// and is handed over the moment one is.
class DeepLinkService : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QString &link)>;

    static bool isDeepLink(const QString &text);

    // Keeps the first link among the command-line arguments.
    void initialize(const QStringList &arguments);
    void setLinkHandler(Handler handler);
    void handleIncomingLink(const QString &link);

    [[nodiscard]] const std::optional<QString> &pendingLink() const { return _pending; }

private:
    Handler _handler;
    std::optional<QString> _pending;
};

// The operating system's search integration. This platform has none: the service only keeps
// the open handler and never calls it.
class IosSpotlightService {
public:
    using OpenHandler = std::function<void(const QString &link)>;
    static void setOpenHandler(OpenHandler handler) { openHandler() = std::move(handler); }
    static void donateOpen(const QString &) {}
    static void clearAll() {}
    static OpenHandler &openHandler()
    {
        static OpenHandler handler;
        return handler;
    }
};
