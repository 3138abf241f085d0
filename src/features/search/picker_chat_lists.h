#pragma once

#include "core/models/conversation_summary.h"
#include "core/models/group_summary.h"

#include <QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

// The user's conversations and groups for a picker, loaded once when it opens: every keystroke
// and tick after that filters these lists, it never asks the service again. Conversations
// locked on this device are left out. UI thread only.
class PickerChatLists : public QObject {
    Q_OBJECT
public:
    struct Sources {
        std::function<QCoro::Task<QList<ConversationSummary>>()> conversations{};
        std::function<QCoro::Task<QList<GroupSummary>>()> groups{};
        std::function<QCoro::Task<QList<qint64>>()> hiddenConversationIds{};
    };
    // One list: loading, failed with its error text, or loaded.
    template <typename T>
    struct List {
        bool loading = true;
        std::optional<QString> error{};
        QList<T> items{};
    };

    explicit PickerChatLists(Sources sources, QObject *parent = nullptr);

    // Starts both loads; once per picker.
    void load();
    [[nodiscard]] const List<ConversationSummary> &conversations() const { return _conversations; }
    [[nodiscard]] const List<GroupSummary> &groups() const { return _groups; }

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> loadConversations();
    QCoro::Task<> loadGroups();

    Sources _sources;
    List<ConversationSummary> _conversations;
    List<GroupSummary> _groups;
};
