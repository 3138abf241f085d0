/*
 * Shares a location or a contact into the chat by gathering the data in a coroutine and handing a
 * draft to `_sender`, which does the sending. The location path checks the service switch, the
 * permission, the position and the address in that order, and stops with a toast at the first
 * failure, except for the address, which is optional. Any wait may outlast the controller, so a
 * guarded pointer is tested before its members are used again.
 */
#include "features/chats/ui/chat_view/chat_share_controller.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "data/chats/chat_repository.h"
#include "data/chats/conversation_message_list.h"
#include "features/chats/reverse_geocoder.h"
#include "features/chats/ui/chat_view/chat_message_sender.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "features/chats/ui/chat_view/chat_view_state.h"
#include "platform/location/location_service.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// A busy indicator that a click outside does not close.
CentredModal *openProgress(QWidget *context)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("LocationProgress"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 32, 32, 32);
    auto *busy = new QProgressBar;
    // A range from 0 to 0 makes Qt draw a moving busy bar without a percentage.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(120);
    column->addWidget(busy);
    return CentredModal::open(context, content, false);
}

} // namespace

ChatShareController::ChatShareController(const ChatViewDeps &deps, ChatSendHost &host, ChatMessageSender &sender, QObject *parent)
    : QObject(parent), _deps(deps), _host(host), _sender(sender)
{
}

void ChatShareController::shareLocation()
{
    // The flag is set while a position is being fetched, so a second click then starts no other
    // request.
    if (_locating)
        return;
    launchGuarded(location(), QStringLiteral("chat_view: share location"));
}

void ChatShareController::shareContact()
{
    launchGuarded(contact(), QStringLiteral("chat_view: share contact"));
}

QCoro::Task<> ChatShareController::location()
{
    QPointer<ChatShareController> self(this);
    LocationService &service = *_deps.location;
    QWidget *view = _host.sendToastContext();
    if (!co_await service.isEnabled()) {
        if (self)
            SnackbarHelper::showInfo(view, QStringLiteral("Location services are disabled. Please enable location services."));
        co_return;
    }
    LocationPermission permission = co_await service.checkPermission();
    if (permission == LocationPermission::denied) {
        permission = co_await service.requestPermission();
        if (permission == LocationPermission::denied) {
            if (self)
                SnackbarHelper::showError(view, QStringLiteral("Location permissions are denied"));
            co_return;
        }
    }
    // Reached with a stored answer as well as after the request above, which can itself end in a
    // permanent refusal.
    if (permission == LocationPermission::deniedForever) {
        if (self)
            SnackbarHelper::showError(view, QStringLiteral("Location permissions are permanently denied. Please enable them in settings."));
        co_return;
    }
    if (!self)
        co_return;
    _locating = true;
    // Guarded because the modal can go away by itself during the wait.
    QPointer<CentredModal> progress = openProgress(view);
    try {
        std::optional<GeoPosition> position;
        // Kept and thrown again further down, so that the progress closes and `_locating` is reset
        // on success and failure alike before the outer catch shows the toast.
        std::exception_ptr positionFailure;
        try {
            position = co_await service.currentPosition();
        } catch (...) {
            positionFailure = std::current_exception();
        }
        // Closed once, however the position request ended.
        if (progress)
            progress->finish(CentredModal::kNoAnswer);
        if (self)
            _locating = false;
        if (positionFailure)
            std::rethrow_exception(positionFailure);
        if (!self)
            co_return;
        // Stays empty when the lookup fails: the location is then shared with its coordinates
        // alone, and the reader sees no error.
        ReverseGeocodedPlace place;
        try {
            place = co_await _deps.geocoder->lookUp(position->latitude, position->longitude);
        } catch (...) {
            qCDebug(lcChats).noquote() << QStringLiteral("Reverse geocoding failed: ") + describeException(std::current_exception());
        }
        if (!self)
            co_return;
        _sender.share(LocationDraft{position->latitude, position->longitude, place.address, place.placeName}, QStringLiteral("Failed to get location: "));
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (self)
            SnackbarHelper::showError(_host.sendToastContext(), QStringLiteral("Failed to get location: ") + failure);
    }
}

QCoro::Task<> ChatShareController::contact()
{
    QPointer<ChatShareController> self(this);
    const std::optional<qint64> contactId = co_await _deps.contactPicker->pickContact(_host.sendToastContext());
    // No id means that the user cancelled, which ends the share without a toast.
    if (!self || !contactId)
        co_return;
    _sender.share(ContactDraft{*contactId}, QStringLiteral("Failed to share contact: "));
}
