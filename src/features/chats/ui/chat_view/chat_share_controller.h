#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

class ChatMessageSender;
class ChatSendHost;
struct ChatViewDeps;
class LocationService;
class QWidget;

// Where the user picks one of their contacts to share; none when they cancel.
class ShareContactPicker {
public:
    virtual ~ShareContactPicker() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<qint64>> pickContact(QWidget *context) = 0;
};
extern const Provider<ShareContactPicker> shareContactPickerProvider;
// The computer's location: Qt Positioning unless a test overrides it.
extern const Provider<LocationService> locationServiceProvider;

// Shares the computer's location (with a readable address where the reverse-geocoding service
// gives one) or a contact into the chat, through the chat's sender like any message. Lives as a
// child of the view; UI thread only.
class ChatShareController : public QObject {
    Q_OBJECT
public:
    ChatShareController(const ChatViewDeps &deps, ChatSendHost &host, ChatMessageSender &sender, QObject *parent = nullptr);

    void shareLocation();
    void shareContact();

private:
    QCoro::Task<> location();
    QCoro::Task<> contact();

    const ChatViewDeps &_deps;
    ChatSendHost &_host;
    ChatMessageSender &_sender;
    bool _locating = false;
};
