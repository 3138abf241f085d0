/*
 * Opens the file in this process and passes the descriptor to the desktop portal over D-Bus. Both
 * public calls take the same path: descriptorOf(), a message for their interface, then
 * callPortal(), which boils the reply down to a bool. True means that the portal took the request,
 * not that the user finished it.
 */
#include "platform/share/xdg_desktop_portal.h"

#include "core/logging/log_categories.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// A read-only descriptor of the file; invalid when it cannot be opened.
QDBusUnixFileDescriptor descriptorOf(const QString &path)
{
    // O_CLOEXEC keeps the descriptor from leaking into programs started meanwhile.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QDBusUnixFileDescriptor descriptor(fd); // takes a duplicate
    ::close(fd);
    return descriptor;
}

// Both parameters are taken by value, so the coroutine holds its own copies while it is suspended.
QCoro::Task<bool> callPortal(QDBusConnection bus, QDBusMessage call)
{
    if (!bus.isConnected())
        co_return false;
    const QDBusPendingCall pending = bus.asyncCall(call);
    // The reply carries the path of a request object, which is not used; only success or error
    // counts.
    const QDBusPendingReply<QDBusObjectPath> reply = co_await pending;
    if (reply.isError()) {
        qCDebug(lcMedia).noquote() << QStringLiteral("Desktop portal refused: ") + reply.error().message();
        co_return false;
    }
    co_return true;
}

} // namespace

QCoro::Task<bool> XdgDesktopPortal::openFile(QString path, bool ask)
{
    const QDBusUnixFileDescriptor file = descriptorOf(path);
    if (!file.isValid())
        co_return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, QStringLiteral("org.freedesktop.portal.OpenURI"), QStringLiteral("OpenFile"));
    // The empty string is the parent window, meaning none. The descriptor is wrapped in a QVariant
    // so that it can be streamed into the message.
    call << QString() << QVariant::fromValue(file) << QVariantMap{{QStringLiteral("ask"), ask}};
    // Named before the await: GCC 12 destroys the temporaries of a co_await expression twice.
    QCoro::Task<bool> calling = callPortal(_bus, call);
    const bool answered = co_await std::move(calling);
    co_return answered;
}

QCoro::Task<bool> XdgDesktopPortal::composeEmail(QString path, QString subject, QString body)
{
    // QtDBus must know this list type before it can marshal it inside the options; registering it
    // again on later calls does no harm.
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
    const QDBusUnixFileDescriptor file = descriptorOf(path);
    if (!file.isValid())
        co_return false;
    QVariantMap options{{QStringLiteral("subject"), subject}, {QStringLiteral("body"), body}};
    // The option takes an array of descriptors, so even a single file goes in as a list.
    options.insert(QStringLiteral("attachment_fds"), QVariant::fromValue(QList<QDBusUnixFileDescriptor>{file}));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, QStringLiteral("org.freedesktop.portal.Email"), QStringLiteral("ComposeEmail"));
    call << QString() << options;
    QCoro::Task<bool> calling = callPortal(_bus, call);
    const bool answered = co_await std::move(calling);
    co_return answered;
}
