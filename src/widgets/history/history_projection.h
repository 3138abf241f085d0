#pragma once

#include "widgets/history/history_items_builder.h"

#include <QList>
#include <QString>

#include <memory>
#include <vector>

class HistoryListWidget;

// The rows of a history list as a projection of the window of messages a chat shows (oldest
// first). The whole list is made only when the chat opens or a page comes in; a message added
// or changed afterwards touches its own row, with its day's divider when it opens a day and the
// neighbours whose bubbles join or close a cluster with it, so the rows on screen, the anchor,
// the hover and a text selection elsewhere stay as they were.
//
// Each call is given the window as it stands after the change; the rows above the messages (a
// peer card) are the caller's and stay on top.
class HistoryProjection {
public:
    explicit HistoryProjection(HistoryListWidget &list) : _list(list) {}

    // Every row again: `leading` above the messages of `window`.
    void reset(const QList<Message> &window, std::vector<std::unique_ptr<HistoryItem>> leading, const HistoryBuildOptions &options);
    // `window[index]` is new. False when the list does not show the window (its neighbour has no
    // row): the caller makes the rows again.
    bool inserted(const QList<Message> &window, qsizetype index, const HistoryBuildOptions &options);
    // `window[index]` changed in place; its row was shown under `shownKey` (a message the
    // service has just stored changes key). False when no row shows it.
    bool replaced(const QList<Message> &window, qsizetype index, const QString &shownKey, const HistoryBuildOptions &options);
    // The `count` oldest messages of `window` came in as an older page.
    void prepended(const QList<Message> &window, qsizetype count, const HistoryBuildOptions &options);

    // The list row of `window[index]`, or -1.
    [[nodiscard]] int rowOf(const QList<Message> &window, qsizetype index) const;

private:
    // Builds the bubble of `window[index]` again in its row (its neighbours changed).
    void rebuild(const QList<Message> &window, qsizetype index, const HistoryBuildOptions &options,
                 const std::shared_ptr<const ConversationMessages> &loaded);

    HistoryListWidget &_list;
    int _leading = 0;
};
