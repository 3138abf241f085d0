/*
 * Sends toasts to the notification server over D-Bus and turns its signals back into activations.
 * initialize() stores the handler, subscribes to the signals and asks for the capabilities; show()
 * shapes the Notify call by those capabilities and remembers the returned id with its reply
 * arguments and payload. The signal slots look the id up in that list and drop ids they do not
 * find. Since the notifier may be destroyed during an await, a QPointer is checked before members
 * are used again.
 */
#include "platform/notifications/linux_desktop_notifier.h"

#include "core/async/launch.h"
#include "core/logging/log_categories.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingReply>
#include <QDebug>
#include <QUrl>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
const QString kInlineReplyAction = QStringLiteral("inline-reply");
// Toasts remembered for their activations; older ones are long gone from the screen.
constexpr int kRememberedToasts = 64;

} // namespace

LinuxDesktopNotifier::LinuxDesktopNotifier(QDBusConnection bus, QObject *parent) : DesktopNotifier(parent), _bus(std::move(bus)) {}

QCoro::Task<> LinuxDesktopNotifier::initialize(DesktopNotifierSettings settings, ActivationHandler onActivated)
{
    if (!_bus.isConnected())
        throw NotificationException(QStringLiteral("No D-Bus session bus: %1").arg(_bus.lastError().message()));
    _settings = std::move(settings);
    _onActivated = std::move(onActivated);
    // Connected once across repeated initialize() calls. report() reads _onActivated at the time
    // of the signal, so a new handler needs no new connection.
    if (!_signalsConnected) {
        // Signals are only accepted from the owner of the server's well-known name.
        _signalsConnected = _bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                                         SLOT(onActionInvoked(uint, QString)))
            && _bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationReplied"), this,
                            SLOT(onNotificationReplied(uint, QString)))
            && _bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                            SLOT(onNotificationClosed(uint, uint)));
    }
    // A server that starts after us is asked again at the first toast.
    co_await loadCapabilities();
}

QCoro::Task<> LinuxDesktopNotifier::loadCapabilities()
{
    QPointer<LinuxDesktopNotifier> self(this);
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    QDBusPendingReply<QStringList> reply = co_await _bus.asyncCall(call);
    if (!stillAlive(self))
        co_return;
    // On an error the loaded flag stays false, so the next show() asks again. Until an answer
    // comes the list is empty and toasts go out without buttons.
    if (reply.isError()) {
        qCDebug(lcNotifications).noquote() << QStringLiteral("Notification server capabilities: %1").arg(reply.error().message());
        co_return;
    }
    _capabilities = reply.value();
    _capabilitiesLoaded = true;
}

QCoro::Task<qint64> LinuxDesktopNotifier::show(DesktopToast toast)
{
    QPointer<LinuxDesktopNotifier> self(this);
    if (!_capabilitiesLoaded)
        co_await loadCapabilities();
    if (!stillAlive(self))
        throw NotificationException(QStringLiteral("notifier destroyed"));

    // The server shows a subtitle nowhere, so it leads the body on its own line.
    QString body = toast.subtitle && !toast.subtitle->isEmpty() ? *toast.subtitle + u'\n' + toast.body : toast.body;
    // Message text is outside input: never let a server that renders markup interpret it.
    if (_capabilities.contains(QStringLiteral("body-markup")))
        body = body.toHtmlEscaped();

    // A flat list of key and label pairs. With reply arguments "reply|c=7" and no inline reply it
    // becomes "default", "Open", "reply|c=7", "Reply".
    QStringList actions;
    QVariantMap hints;
    if (_capabilities.contains(QStringLiteral("actions"))) {
        actions << kDefaultAction << QStringLiteral("Open");
        if (toast.replyArguments) {
            if (_capabilities.contains(kInlineReplyAction)) {
                actions << kInlineReplyAction << QStringLiteral("Send");
                hints.insert(QStringLiteral("x-kde-reply-placeholder-text"), QStringLiteral("Type a reply…"));
            } else {
                // The reply arguments serve as the button's key, so onActionInvoked() can pass the
                // key straight on as the activation's arguments.
                actions << *toast.replyArguments << QStringLiteral("Reply");
            }
        }
    }
    // The hint takes the entry's name without its suffix: "corvessa.desktop" loses its last 8
    // characters and becomes "corvessa".
    QString entry = _settings.appId;
    if (entry.endsWith(QStringLiteral(".desktop")))
        entry.chop(8);
    if (!entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    if (toast.replyArguments)
        hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    if (toast.imagePath && !toast.imagePath->isEmpty())
        hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(*toast.imagePath).toString());

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // Order and D-Bus types must match Notify's signature, hence the explicit uint and int. The 0
    // means that no earlier toast is replaced, the empty string gives no icon, and -1 leaves the
    // display time to the server.
    call << _settings.appName << uint(0) << QString() << toast.title << body << actions << hints << int(-1);
    QDBusPendingReply<uint> reply = co_await _bus.asyncCall(call);
    if (reply.isError())
        throw NotificationException(reply.error().message());
    if (!stillAlive(self))
        throw NotificationException(QStringLiteral("notifier destroyed"));

    const uint id = reply.value();
    // Should the server hand out an id again, the old entry has to go first, or find() would
    // return the earlier toast's payload.
    _shown.removeIf([id](const Shown &s) { return s.id == id; });
    _shown.append(Shown{id, toast.replyArguments, toast.payload});
    // The 65th entry pushes out the oldest; a later click on that toast is then ignored.
    while (_shown.size() > kRememberedToasts)
        _shown.removeFirst();
    co_return qint64(id);
}

// The result points into _shown and holds only until the list changes. The slots therefore copy
// what they need before calling report(), whose handler may lead to another show().
const LinuxDesktopNotifier::Shown *LinuxDesktopNotifier::find(uint id) const
{
    for (const Shown &s : _shown) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

void LinuxDesktopNotifier::report(DesktopToastActivation activation) const
{
    if (_onActivated)
        _onActivated(activation);
}

void LinuxDesktopNotifier::onActionInvoked(uint id, const QString &actionKey)
{
    const Shown *shown = find(id);
    // The server broadcasts every application's activations; the reply field reports through
    // NotificationReplied instead.
    if (!shown || actionKey == kInlineReplyAction)
        return;
    DesktopToastActivation activation;
    activation.toastId = id;
    activation.payload = shown->payload;
    // A click on the toast itself leaves the arguments unset and actionSelected false; any other
    // key is a pressed button.
    if (actionKey != kDefaultAction) {
        activation.arguments = actionKey;
        activation.actionSelected = true;
    }
    report(activation);
}

void LinuxDesktopNotifier::onNotificationReplied(uint id, const QString &text)
{
    const Shown *shown = find(id);
    if (!shown)
        return;
    DesktopToastActivation activation;
    activation.toastId = id;
    // The signal brings only the id and the text, so the arguments come from the remembered toast.
    // The text is given both as input and under "reply" in inputs.
    activation.arguments = shown->replyArguments;
    activation.payload = shown->payload;
    activation.input = text;
    activation.inputs.insert(QStringLiteral("reply"), text);
    activation.actionSelected = true;
    report(activation);
}

void LinuxDesktopNotifier::onNotificationClosed(uint id, uint)
{
    // Once closed, a toast is forgotten, and later signals with its id find nothing.
    _shown.removeIf([id](const Shown &s) { return s.id == id; });
}
