#pragma once

#include "core/async/clock.h"
#include "core/models/conversation_summary.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ChatAvatarImages;
class PickerRowList;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class SearchHistoryManager;
class SearchRepository;

// The full-page search of the service ("/search"): a field with a typing pause, the recent
// searches with quick filters, the service's filter dialog, and the hits by kind. A hit leads to
// its chat, group or person in the chats section and closes the page. Searches go as typed (not
// trimmed) and each is kept first in the recent searches. An answer for text the field no longer
// holds is dropped, so a slow answer never replaces a newer one. UI thread only.
class SearchScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kTypingPauseMs = 500;

    struct Deps {
        Clock &clock;
        SearchRepository &repository;
        SearchHistoryManager &history;
        std::function<QCoro::Task<QList<qint64>>()> hiddenConversationIds{};
        std::function<QCoro::Task<bool>(qint64 conversationId)> isHidden{};
        // Asks for the secret code of the locked chats and shows them.
        std::function<QCoro::Task<>(QWidget *context)> openVault{};
        std::function<QCoro::Task<QList<ConversationSummary>>()> conversations{};
        std::function<QCoro::Task<qint64>(qint64 userId)> startConversation{};
        // Select the chat in the chats section (the page closes after).
        std::function<void(qint64 conversationId)> openConversation{};
        std::function<void(qint64 groupId)> openGroup{};
        ChatAvatarImages *pictures = nullptr;
    };
    enum class Body { loading, history, empty, results, noResults };

    SearchScreen(Deps deps, std::optional<QString> initialQuery, bool dark, QWidget *parent = nullptr);
    ~SearchScreen() override;

    [[nodiscard]] QLineEdit *field() const { return _field; }
    [[nodiscard]] Body body() const { return _shown; }
    [[nodiscard]] const QStringList &selectedFilters() const { return _filters; }
    [[nodiscard]] QStringList recentSearches() const { return _recent; }
    [[nodiscard]] PickerRowList *resultList() const { return _results; }
    [[nodiscard]] PickerRowList *historyList() const { return _historyRows; }
    [[nodiscard]] QStringList sectionTitles() const;
    [[nodiscard]] int rowOf(const QString &title) const;
    [[nodiscard]] QPushButton *chip(const QString &value) const;
    [[nodiscard]] QToolButton *filterButton() const { return _filterButton; }
    [[nodiscard]] QPushButton *clearFiltersButton() const { return _clearFilters; }
    [[nodiscard]] QPushButton *clearHistoryButton() const { return _clearHistory; }

    void searchNow(const QString &text);
    void openFilterDialog();
    void tapResult(int row);
    void removeRecent(const QString &query);

Q_SIGNALS:
    // Back, or a hit opened its chat: the page goes.
    void closeRequested();
    // The filter dialog opened (tests reach its boxes through it).
    void filterDialogOpened(QWidget *dialog);

private:
    struct ShownHit {
        QJsonObject hit;
        QString bucket;
    };
    QWidget *buildBar(bool dark);
    QWidget *buildHistory(bool dark);
    QWidget *buildEmpty(bool dark);
    QWidget *buildNoResults(bool dark);
    void onTextChanged(const QString &text);
    void refresh();
    void showResults();
    void refreshHistoryRows();
    void toggleChip(const QString &value, bool on);
    QCoro::Task<> openHistory();
    QCoro::Task<> run(QString text, std::optional<QStringList> filters);
    QCoro::Task<> loadFilters();
    QCoro::Task<> open(QJsonObject hit, QString bucket);
    // The conversation with a person: the first of the list, else one the service starts.
    static QCoro::Task<qint64> conversationWith(Deps deps, qint64 userId);
    QCoro::Task<> reloadRecent();

    Deps _deps;
    bool _dark;
    bool _historyOpen = false;
    bool _showHistory = false;
    int _searching = 0;
    QStringList _filters;
    QStringList _recent;
    std::optional<QJsonObject> _answer;
    Body _shown = Body::empty;
    QList<std::optional<ShownHit>> _hits;
    // Every pending check of the typing pause; none is cancelled, each compares the text.
    std::vector<std::unique_ptr<Clock::Timer>> _checks;

    QLineEdit *_field;
    QToolButton *_filterButton;
    QStackedWidget *_stack;
    QWidget *_loading;
    QWidget *_history;
    PickerRowList *_historyRows;
    QPushButton *_clearHistory;
    QList<QPushButton *> _chips;
    QWidget *_empty;
    QWidget *_noResults;
    QPushButton *_clearFilters;
    PickerRowList *_results;
};
