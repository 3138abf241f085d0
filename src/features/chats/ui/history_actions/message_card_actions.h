#pragma once

#include "core/models/message_parts.h"
#include "core/providers/provider_container.h"
#include "utils/corvessa_chat_link_parser.h"

#include <QString>

class ChatCallGateway;
class GroupLinkActions;
class QWidget;
class RouteNavigator;
class UrlOpener;

// What the cards, link previews and view-once placeholders of a bubble do when tapped. Each
// action takes the widget its toasts show over; a toast after an await is skipped once that
// widget has gone. Every service must outlive the object.
class MessageCardActions {
public:
    struct Services {
        ProviderContainer *container = nullptr; // the world-feed section opener reads it
        const RouteNavigator *router = nullptr;
        UrlOpener *urlOpener = nullptr;
        ChatCallGateway *calls = nullptr;
        GroupLinkActions *groupLinks = nullptr;
        QString mapSearchUrl; // the public map search page a location card opens
        CorvessaWebHosts webHosts;
    };

    explicit MessageCardActions(Services services) : _s(std::move(services)) {}

    [[nodiscard]] const QString &mapSearchUrl() const { return _s.mapSearchUrl; }
    [[nodiscard]] const CorvessaWebHosts &webHosts() const { return _s.webHosts; }
    [[nodiscard]] GroupLinkActions *groupLinks() const { return _s.groupLinks; }

    // The map link in the browser; a failure is only logged.
    void openMap(const QString &url) const;
    // A preview's link: a world-feed post opens in the program; otherwise an http(s) link goes
    // to the desktop's handler (a failure only logged), and any other scheme is ignored.
    void openPreview(const QString &url) const;
    // The world-feed placeholder card: the post of the message's link, in the program.
    void openWorldFeed(const QString &linkText) const;
    // Joins the call of an active call card; a failure ends in one error toast.
    void joinCall(QWidget *context, const QString &callLink, const CallCard &call) const;
    // The group-link row's button: its action, then its one toast.
    void tapGroupLink(QWidget *context, const QString &rowKey, const CorvessaChatLinkMatch &match) const;

private:
    [[nodiscard]] bool openWorldFeedInApp(const QString &url) const;

    Services _s;
};

// The program's card actions: the app router, URL opener, call gateway and group-link rows, and
// the map page of the ".env" setting MAP_SEARCH_URL (a public map search page when unset).
extern const Provider<MessageCardActions> messageCardActionsProvider;
