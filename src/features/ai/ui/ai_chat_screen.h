#pragma once

#include "core/models/conversation_summary.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class ApiService;
class QLabel;
class QStackedWidget;

// The main pane of "/ai": the conversation the service keeps for the user with its assistant,
// shown in the ordinary one-to-one chat view. The lookup runs after the first frame and again
// from "Retry"; while "advanced_ai" is off the pane says the assistant is unavailable and asks
// nothing. When the flag comes on after a lookup that stopped on it, the lookup runs then.
// Found, the id also becomes the shared selected conversation. What `Deps` refers to outlives
// the screen. UI thread only.
class AiChatScreen : public QWidget {
    Q_OBJECT
public:
    enum class View { unavailable, loading, error, chat };
    static inline const QString kFeatureFlag = QStringLiteral("advanced_ai");
    static inline const QString kFailureText = QStringLiteral("Failed to start AI chat. Please try again.");

    struct Deps {
        ApiService &api;
        // The conversation as the chat list knows it; throws when it cannot be had.
        std::function<QCoro::Task<ConversationSummary>(qint64 conversationId)> conversation;
        // Makes the conversation the shared selected one; the main screen follows it.
        std::function<void(qint64 conversationId)> select;
        // The ordinary one-to-one chat view of `conversation`, titled `title`, a child of `parent`.
        std::function<QWidget *(const ConversationSummary &conversation, const QString &title, bool dark, QWidget *parent)> chatView;
        // Whether a feature flag is on now, and news after every change of the flags.
        std::function<bool(const QString &flag)> flagEnabled;
        std::function<void(QObject *context, std::function<void()> onChange)> watchFlags;
    };
    AiChatScreen(Deps deps, bool dark, QWidget *parent = nullptr);

    [[nodiscard]] View view() const { return _view; }
    [[nodiscard]] const std::optional<ConversationSummary> &conversation() const { return _conversation; }
    // The chat view while the conversation is shown, and its key "ai-chat-<id>": a new key makes
    // a new view.
    [[nodiscard]] QWidget *chatView() const { return _chatView; }
    [[nodiscard]] QString chatKey() const { return _chatKey; }
    // The text of the error state.
    [[nodiscard]] QString errorText() const;
    // Looks the conversation up again (what "Retry" does).
    void retry();

private:
    QCoro::Task<> initializeAiChat();
    void onFlagsChanged();
    void showState();
    void showChat();

    Deps _deps;
    bool _dark;
    bool _loading = true;
    // The last lookup ended because the flag was off: it runs again once the flag is on.
    bool _stoppedOnFlag = false;
    std::optional<ConversationSummary> _conversation;
    std::optional<QString> _errorMessage;
    View _view = View::loading;
    QStackedWidget *_stack;
    QWidget *_unavailablePage;
    QWidget *_loadingPage;
    QWidget *_errorPage;
    QLabel *_errorLabel;
    QWidget *_chatView = nullptr;
    QString _chatKey;
};
