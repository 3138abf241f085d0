/*
 * Builds messages with a fixed sender, time and send state, turns them into history rows, and
 * shows them in a real window where a test can click a card and see what reached the fakes. A test
 * creates FakeCardServices, passes its `actions` to rows(), and gives the result to the list of a
 * ShownHistory. A click from clickPiece() then travels through the list's viewport and
 * MessageCardActions to the URL opener or the call gateway. The services have to outlive the
 * history, because the actions go into the rows as a plain pointer.
 */
#pragma once

#include "app/composition/world_feed_links.h"
#include "core/media/image_loader.h"
#include "features/calls/fake_chat_call_gateway.h"
#include "features/calls/ui/call_card_piece.h"
#include "features/chats/ui/history_actions/message_card_actions.h"
#include "platform/files/fake_url_opener.h"
#include "widgets/history/history_items_builder.h"
#include "widgets/history/history_list_widget.h"

#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

// Messages with cards, and a shown history whose card taps reach fakes.
namespace CardFixture {

inline constexpr qint64 kMe = 7;
inline constexpr qint64 kPeer = 9;

inline Message message(qint64 id, qint64 sender, QString body = {})
{
    Message m;
    m.id = id;
    m.senderId = sender;
    // The same day as `options.today` in rows(), so the messages count as today's whenever the
    // test runs.
    m.createdAt = ChatDateTime(QDateTime(QDate(2026, 1, 7), QTime(14, 5)));
    m.body = std::move(body);
    m.sendState = SendState::Sent;
    return m;
}

inline CorvessaWebHosts hosts()
{
    return {QStringLiteral("chat.corvessa.com"), QStringLiteral("app.corvessa.com")};
}

// The fakes behind the cards' taps; world-feed links open the section of `container` through
// `router` when both are given.
struct FakeCardServices {
    FakeUrlOpener urlOpener;
    FakeChatCallGateway calls;
    // Declared after the two fakes and therefore destroyed before them, since it holds a pointer
    // to `urlOpener` and a callback into `calls`.
    std::unique_ptr<MessageCardActions> actions;

    // The object must stay where it was built: the join callback captures `this`, and the actions
    // get the address of `urlOpener`.
    explicit FakeCardServices(GroupLinkActions *groupLinks = nullptr, ProviderContainer *container = nullptr,
                              const RouteNavigator *router = nullptr)
    {
        MessageCardActions::Services s;
        // With either one missing, `openWorldFeedUrl` stays unset. The callback keeps `router` as
        // a pointer, so the router has to live as long as these services.
        if (container && router)
            s.openWorldFeedUrl = [opener = worldFeedLinkOpenerFrom(*container), router](const QString &url) { return opener.tryOpenUrl(*router, url); };
        s.urlOpener = &urlOpener;
        s.joinCall = [this](QString link, CallCard call) { return calls.joinCallFromChatLink(std::move(link), std::move(call)); };
        s.groupLinks = groupLinks;
        s.mapSearchUrl = QStringLiteral("https://maps.example.com/search");
        s.webHosts = hosts();
        actions = std::make_unique<MessageCardActions>(s);
    }
};

// A history list in a window with the chat area's colour of the theme.
struct ShownHistory {
    QWidget window;
    // Owned by `window` as its child; this pointer is just for access.
    HistoryListWidget *list = nullptr;

    ShownHistory(ImageLoader *images, QSize size, bool dark)
    {
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(dark ? 0xFF0B141A : 0xFFEFEAE2));
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        list = new HistoryListWidget(images, &window);
        layout->addWidget(list);
        window.resize(size);
        window.show();
    }

    // Rows are found by key, so id 8 is looked up as "m:8". The result is null when the row is not
    // a message bubble.
    [[nodiscard]] MessageBubble *bubble(qint64 id) const
    {
        return dynamic_cast<MessageBubble *>(list->itemAt(list->indexOfKey(QStringLiteral("m:%1").arg(id))));
    }

    // Clicks the middle of piece `index` of message `id`'s cards (-1: the last piece).
    void clickPiece(qint64 id, int index = 0) const
    {
        // The message must be in the list and have cards; neither is checked here.
        const MessageCardSection *cards = bubble(id)->cardSection();
        const QRectF box = cards->pieceRect(index < 0 ? cards->count() - 1 : index);
        const int row = list->indexOfKey(QStringLiteral("m:%1").arg(id));
        // The piece's box is measured from the top of its row, while the click needs viewport
        // coordinates, so the row's top is added: a centre at y 40 in a row starting at 300 is
        // clicked at y 340.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, (box.center() + QPointF(0, list->rowRect(row)->top())).toPoint());
    }
};

inline std::vector<std::unique_ptr<HistoryItem>> rows(const QList<Message> &messages, const MessageCardActions *actions)
{
    HistoryBuildOptions options;
    options.currentUserId = kMe;
    options.today = QDate(2026, 1, 7);
    options.peerName = QStringLiteral("Ama");
    options.webHosts = hosts();
    options.media.cards = actions;
    // Call cards are registered separately from the other options, and this has to happen before
    // buildHistoryItems() gets them.
    registerCallCard(options.media.cardKinds);
    return buildHistoryItems(messages, options);
}

} // namespace CardFixture
