#pragma once

#include "core/models/conversation_summary.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

class DesktopTheme;
class HiddenChatService;
class HiddenChatVaultSource;
class QVBoxLayout;

// What the locked-chat screens work with; every reference must outlive the screens and flows
// made with it.
struct HiddenChatsDeps {
    HiddenChatService &service;
    HiddenChatVaultSource &vaultSource;
    DesktopTheme &theme;
    // Selects the conversation in the main window.
    std::function<void(qint64 conversationId)> openConversation;
};

// The locked chats of this device: opening one selects it in the main window and closes the
// vault; unlocking one puts it back in the chat list. Loaded on opening and after each unlock.
class HiddenChatsVaultScreen : public QWidget {
    Q_OBJECT
public:
    explicit HiddenChatsVaultScreen(HiddenChatsDeps deps, QWidget *parent = nullptr);

    [[nodiscard]] bool isLoading() const { return _loading; }
    [[nodiscard]] const QList<ConversationSummary> &lockedChats() const { return _locked; }

    QCoro::Task<> reload();
    void open(qint64 conversationId);
    QCoro::Task<> unlock(qint64 conversationId);

Q_SIGNALS:
    void closeRequested();

private:
    void render();
    [[nodiscard]] QWidget *row(const ConversationSummary &conversation, QWidget *parent);

    HiddenChatsDeps _deps;
    QVBoxLayout *_body;
    QWidget *_content = nullptr;
    bool _loading = true;
    QList<ConversationSummary> _locked;
};
