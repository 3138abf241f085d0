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
    qint64 conversationId = 0;   // 0 when the opener has none
    std::function<void()> onClose;       // the close control was pressed
    std::function<QCoro::Task<>()> clearChat; // clears the conversation the opener shows; else the page clears it through the service
    std::function<void()> onChatCleared; // the page cleared the conversation
};

// Makes contact information pages. UI thread only.
class ContactInfoScreens {
public:
    virtual ~ContactInfoScreens() = default;
    // A page the caller owns, embedded or not as `inputs` says.
    [[nodiscard]] virtual QWidget *contactInfoScreen(const ContactInfoScreenInputs &inputs, bool dark) = 0;
    // Slides the page of `user` in over the window of `context` (a world post's creator, say);
    // it leaves by its own back or after its actions.
    virtual void showPage(QWidget *context, const User &user) = 0;
};

extern const Provider<ContactInfoScreens> contactInfoScreensProvider;
