/*
 * Asks the desktop's file manager over D-Bus to show one file, and turns both a missing bus
 * connection and an error reply into an exception carrying the bus's own text.
 */
#include "platform/files/freedesktop_file_manager.h"

#include "core/async/exceptions.h"

#include <QCoroDBus>
#include <QDBusMessage>
#include <QDBusPendingReply>

QCoro::Task<> FreedesktopFileManager::showItem(QUrl fileUrl)
{
    if (!_bus.isConnected())
        throw CorvessaException(QStringLiteral("No D-Bus session bus: %1").arg(_bus.lastError().message()));
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The list holds one URI; toEncoded() percent-encodes it, so a space in the name travels as
    // %20.
    call << QStringList{QString::fromUtf8(fileUrl.toEncoded())} << QString();
    const QDBusPendingReply<> reply = co_await _bus.asyncCall(call);
    if (reply.isError())
        throw CorvessaException(reply.error().message());
}
