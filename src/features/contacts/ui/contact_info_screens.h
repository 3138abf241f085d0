#pragma once

#include "core/models/user.h"
#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QWidget>

#include <functional>

// What a contact information page is opened with.
struct ContactInfoScreenInputs {
    User user;
    bool embedded = false;       // drawn as a side panel with its own close control
    bool isSavedMessages = false;
    qint64 conversationId = 0;
    std::function<void()> onClose;       // the close control was pressed
    std::function<QCoro::Task<>()> clearChat; // clears the conversation; "Clear chat" shows when set
    std::function<void()> onChatCleared; // the page cleared the conversation
};

// Makes contact information pages. The caller owns each page it gets. UI thread only.
class ContactInfoScreens {
public:
    virtual ~ContactInfoScreens() = default;
    [[nodiscard]] virtual QWidget *contactInfoScreen(const ContactInfoScreenInputs &inputs, bool dark) = 0;
};

// Until the full page exists: the person's avatar and name, a close control and "Clear chat"
// (the one action whose outcome the chat needs to hear about).
class PlaceholderContactInfoScreens final : public ContactInfoScreens {
public:
    QWidget *contactInfoScreen(const ContactInfoScreenInputs &inputs, bool dark) override;
};

extern const Provider<ContactInfoScreens> contactInfoScreensProvider;
