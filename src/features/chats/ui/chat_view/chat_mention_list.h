#pragma once

#include "widgets/chat_kind_layer.h"

#include <QListView>

class MentionRowsModel;

// The members offered for the "@" word being typed, above the composer: one dense painted row
// each (a round person avatar, the name, "@username" under it when there is one), at most
// 200 px high and scrolling beyond. Shown while it has rows; a click chooses one.
class ChatMentionList : public QListView {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 48;
    static constexpr int kMaxHeight = 200;

    explicit ChatMentionList(bool dark, QWidget *parent = nullptr);

    void setSuggestions(const QList<MentionSuggestion> &suggestions);
    [[nodiscard]] const QList<MentionSuggestion> &suggestions() const;
    // Where the row of `index` stands, for tests and screen readers.
    [[nodiscard]] QRect rowRect(int index) const;

Q_SIGNALS:
    void chosen(const MentionSuggestion &suggestion);

private:
    MentionRowsModel *_rows;
};
