#pragma once

#include "core/models/conversation_summary.h"

#include <QCoroTask>
#include <QWidget>

class ProviderContainer;
class QVBoxLayout;

// The locked chats of this device: opening one selects it in the main window and closes the
// vault; unlocking one puts it back in the chat list. Loaded on opening and after each unlock.
class HiddenChatsVaultScreen : public QWidget {
    Q_OBJECT
public:
    explicit HiddenChatsVaultScreen(ProviderContainer &container, QWidget *parent = nullptr);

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

    ProviderContainer &_container;
    QVBoxLayout *_body;
    QWidget *_content = nullptr;
    bool _loading = true;
    QList<ConversationSummary> _locked;
};
