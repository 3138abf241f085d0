#pragma once

#include "core/providers/provider_container.h"

#include <QCoroTask>
#include <QObject>

#include <optional>

class ChatSendHost;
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
// gives one) or a contact into the chat. Neither is optimistic: the service's message is added
// when it answers, in the place of its realtime echo if that came first. Lives as a child of the
// view; UI thread only.
class ChatShareController : public QObject {
    Q_OBJECT
public:
    ChatShareController(ProviderContainer &container, ChatSendHost &host, QObject *parent = nullptr);

    void shareLocation();
    void shareContact();

private:
    QCoro::Task<> location();
    QCoro::Task<> contact();
    void addMessage(const struct Message &message);

    ProviderContainer &_container;
    ChatSendHost &_host;
    bool _locating = false;
};
