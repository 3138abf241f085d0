#pragma once

#include "features/polls/poll_card_store.h"
#include "widgets/history/history_item.h"

#include <QPointer>
#include <QRgb>
#include <QRectF>
#include <QSizeF>

#include <vector>

class QPainter;

// The poll card inside a poll message's bubble: a painted piece, not a widget. The row that
// holds it lays it out for the room it has, paints it at a box of that size and hands clicks to
// it. Its poll comes from the list's PollCardStore: the first paint starts the one load, and the
// row lays itself out again when the store says the card changed (the spinner and the poll
// differ in size).
//
// Shows a 24 px spinner while loading, "Poll unavailable" or "Could not load poll" in red, or
// the poll: a header ("Poll" or "Anonymous Poll", a "CLOSED" badge), the question, one bar per
// option with its figure, and the footer. A click on a bar of an open poll votes for its option
// (or takes the vote back).
class PollMessageWidget {
public:
    static constexpr double kMinWidth = 220;
    static constexpr double kMaxWidth = 320;
    static constexpr QRgb kAccent = 0xFF008069;
    // The value of the hit on an option bar: this prefix and the option id.
    static constexpr auto kOptionHitPrefix = "poll-option:";

    PollMessageWidget(qint64 messageId, bool isGroup, bool isDark, PollCardStore *store);

    [[nodiscard]] qint64 messageId() const { return _messageId; }
    [[nodiscard]] bool isGroup() const { return _isGroup; }

    // Lays the card out for at most `availableWidth` (the poll itself takes 220 to 320 px) with
    // the store's current state, and returns its size.
    QSizeF layout(double availableWidth);
    [[nodiscard]] QSizeF size() const { return _size; }
    // Paints the laid-out card into `box` (its size); the first paint starts the load. A list
    // whose theme can change under a built row passes the theme of the moment.
    void paint(QPainter &painter, const QRectF &box) const { paint(painter, box, _dark); }
    void paint(QPainter &painter, const QRectF &box, bool dark) const;
    // `local` is relative to the card's box. An option bar of an open poll is an Action hit whose
    // value is kOptionHitPrefix and the option id; the rest of the card is a Bubble hit.
    [[nodiscard]] HistoryHit hitTest(QPointF local) const;
    // Votes when `hit` names an option bar.
    void activate(const HistoryHit &hit);

    // What the laid-out card shows: "loading", "unavailable", "error" or "poll".
    [[nodiscard]] QString face() const;
    // The box of option `index` relative to the card, once laid out with a poll.
    [[nodiscard]] QRectF optionRect(int index) const;

private:
    struct OptionSlot {
        qint64 id = 0;
        QRectF box;
    };

    qint64 _messageId;
    bool _isGroup;
    bool _dark;
    QPointer<PollCardStore> _store;
    PollCardState _state;
    QSizeF _size;
    double _questionHeight = 0;
    std::vector<OptionSlot> _options;
    mutable bool _loadAsked = false;
};
