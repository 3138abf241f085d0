/*
 * A small HTTP server on the loopback address that answers every request with the same PNG,
 * whatever the path or method, while counting requests and signalling their paths. start() comes
 * first, because the URLs are built from the port it stores.
 */
#include "stand_foreign_host.h"

#include <QBuffer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>

namespace {

// A 64 × 64 blue square, the same bytes on every answer.
const QByteArray &foreignPicture()
{
    // Encoded once, on the first call, and reused afterwards.
    static const QByteArray png = [] {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(QColor(0x21, 0x96, 0xF3));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }();
    return png;
}

} // namespace

StandForeignHost::StandForeignHost(QObject *parent) : QAbstractHttpServer(parent) {}

quint16 StandForeignHost::start(quint16 port)
{
    // Port 0 lets the system pick a free one; the stored result is the port actually bound, or 0
    // when listening failed.
    _port = listen(QHostAddress::LocalHost, port);
    return _port;
}

QString StandForeignHost::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

QString StandForeignHost::pictureUrl(const QString &name) const
{
    return origin() + QStringLiteral("/pictures/") + name;
}

bool StandForeignHost::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Counted before the signal, so a directly connected slot already sees this request included.
    _requests.fetchAndAddRelaxed(1);
    Q_EMIT requested(request.url().path());
    makeResponder(request, socket).write(foreignPicture(), "image/png");
    return true;
}

void StandForeignHost::missingHandler(const QHttpServerRequest &request, QTcpSocket *socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
