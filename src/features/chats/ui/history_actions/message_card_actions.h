#pragma once

#include "core/models/message_parts.h"
#include "core/providers/provider_container.h"
#include "utils/corvessa_chat_link_parser.h"
#include "widgets/history/message_card_taps.h"

#include <QCoroTask>
#include <QString>

#include <functional>

class GroupLinkActions;
class QWidget;
class UrlOpener;

// What the cards, link previews and view-once placeholders of a bubble do when tapped, with the
// program's services. A toast after an await is skipped once the widget it shows over has gone.
// Every service must outlive the object; a missing one leaves its taps doing nothing.
class MessageCardActions final : public MessageCardTaps {
public:
    struct Services {
        // Opens a world-feed post link in the program's world-feed section; false when the text is
        // no such link. It throws when there is no main screen to show it on.
        std::function<bool(const QString &url)> openWorldFeedUrl;
        UrlOpener *urlOpener = nullptr;
        // Joins the call behind an active call card; a failure throws with the text to show.
        std::function<QCoro::Task<>(QString callLink, CallCard call)> joinCall;
        GroupLinkActions *groupLinks = nullptr;
        QString mapSearchUrl; // the public map search page a location card opens
        CorvessaWebHosts webHosts;
    };

    explicit MessageCardActions(Services services) : _s(std::move(services)) {}

    [[nodiscard]] QString mapSearchUrl() const override { return _s.mapSearchUrl; }
    [[nodiscard]] CorvessaWebHosts webHosts() const override { return _s.webHosts; }

    // The map link in the browser; a failure is only logged.
    void openMap(const QString &url) const override;
    // A preview's link: a world-feed post opens in the program; otherwise an http(s) link goes
    // to the desktop's handler (a failure only logged), and any other scheme is ignored.
    void openPreview(const QString &url) const override;
    // The world-feed placeholder card: the post of the message's link, in the program.
    void openWorldFeed(const QString &linkText) const override;
    // Joins the call of an active call card; a failure ends in one error toast.
    void joinCall(QWidget *context, const QString &callLink, const CallCard &call) const override;
    // View-once media open only in the mobile app: a toast says so.
    void openViewOnce(QWidget *context) const override;

    // The group-link row, kept by GroupLinkActions under the message's and link's key; without
    // it the row shows the link's plain label and does nothing.
    [[nodiscard]] QString groupLinkLabel(const QString &messageKey, const CorvessaChatLinkMatch &match) const override;
    [[nodiscard]] bool groupLinkBusy(const QString &messageKey, const CorvessaChatLinkMatch &match) const override;
    void watchGroupLink(const QString &messageKey, const CorvessaChatLinkMatch &match, const std::optional<QString> &previewType, QObject *guard,
                        std::function<void()> changed) const override;
    // The group-link row's button: its action, then its one toast.
    void tapGroupLink(QWidget *context, const QString &messageKey, const CorvessaChatLinkMatch &match) const override;

private:
    [[nodiscard]] bool openWorldFeedInApp(const QString &url) const;

    Services _s;
};

// The program's card actions, built by the composition: the world-feed section, URL opener, call
// gateway and group-link rows, and the map page of the ".env" setting MAP_SEARCH_URL (a public
// map search page when unset).
extern const Provider<MessageCardActions> messageCardActionsProvider;
