#pragma once

#include "widgets/history/history_item.h"

#include <QDateTime>
#include <QObject>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

// What one kind of chat brings to the chat screen, chosen when the chat opens: the header above
// the history, the rows above the first message and what the screen learns about the other side
// (a peer's profile and presence for a one-to-one chat). The rest of the screen (history,
// composer, realtime, paging) is the same for every kind.
class ChatSection : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The header widget; the view places it above the history.
    [[nodiscard]] virtual QWidget *header() const = 0;
    // Paints the header from what the view and the section know now.
    virtual void renderHeader() = 0;
    // The rows above the first message (none when there is nothing to show).
    [[nodiscard]] virtual std::vector<std::unique_ptr<HistoryItem>> leadingRows() = 0;
    // What is known without asking the service (another chat was opened, or its inputs changed).
    virtual void syncFromInputs() = 0;
    // Learns the other side again from the service.
    virtual void refresh() = 0;
    // Whether a typing or recording event of `userId` is the other side's.
    [[nodiscard]] virtual bool isOtherSide(std::optional<qint64> userId) const = 0;
    // The other side was active at `at` (now when none): it is online.
    virtual void otherSideActive(std::optional<QDateTime> at) = 0;

Q_SIGNALS:
    void headerChanged();
    void leadingRowsChanged();
};
