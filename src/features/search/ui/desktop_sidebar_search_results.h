#pragma once

#include "core/models/conversation_summary.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <optional>

class ChatAvatarImages;
class PickerRowList;
class QLabel;
class QStackedWidget;

// The sidebar's search results in place of the chat list while the search box holds text: a
// progress indicator while searching (even over older results); "Type to search chats,
// contacts, and messages" before an answer; `No results for "<query>"` for an answer without
// hits; else the painted sections "Chats", "Contacts" (the answer's contacts, then its users),
// "Groups" and "Messages". Hits of other kinds never show.
//
// A tap follows the hit's kind: a group opens the group, a message its group or conversation at
// the message, anything else its conversation or, for a person, the conversation with them
// (found in the conversation list, else started). A failure on the way shows "Could not open
// result: <cause>". UI thread only.
class DesktopSidebarSearchResults : public QWidget {
    Q_OBJECT
public:
    enum class Shown { progress, prompt, hits, none };

    // How the view finds the conversation with a person: the user's conversations first, so no
    // start request goes out for someone already chatted with.
    struct PersonChats {
        std::function<QCoro::Task<QList<ConversationSummary>>()> conversations{};
        std::function<QCoro::Task<qint64>(qint64 userId)> start{};
    };

    explicit DesktopSidebarSearchResults(bool dark, ChatAvatarImages *pictures = nullptr, QWidget *parent = nullptr);

    void setPersonChats(PersonChats chats) { _personChats = std::move(chats); }
    // `results`: the answer without the hits of hidden chats, none before an answer.
    void present(const QString &trimmedQuery, const std::optional<QJsonObject> &results, bool searching);
    // What a tap on row `row` does.
    void tapRow(int row);

    [[nodiscard]] Shown shown() const { return _shown; }
    [[nodiscard]] QString text() const;
    [[nodiscard]] QStringList sectionTitles() const;
    // The entries' titles, in order (headers left out).
    [[nodiscard]] QStringList rowTitles() const;
    // The row of the entry titled `title`; -1 when none shows.
    [[nodiscard]] int rowOf(const QString &title) const;
    [[nodiscard]] PickerRowList *list() const { return _list; }

Q_SIGNALS:
    void conversationChosen(qint64 conversationId, std::optional<qint64> messageId);
    void groupChosen(qint64 groupId, std::optional<qint64> messageId);

private:
    struct ShownHit {
        QJsonObject hit;
        QString bucket;
    };
    QCoro::Task<> open(QJsonObject hit, QString bucket);
    QCoro::Task<qint64> conversationWith(qint64 userId);

    Shown _shown = Shown::prompt;
    QStackedWidget *_stack;
    QWidget *_progress;
    QLabel *_text;
    PickerRowList *_list;
    QList<std::optional<ShownHit>> _hits; // one per row; none for headers
    PersonChats _personChats;
};
