#pragma once

#include <QAbstractHttpServer>
#include <QAtomicInt>
#include <QString>

// A web host that is not the service: another port on loopback that answers every GET with one
// small PNG and counts what it was asked, so a test (or a person running corvessa-stand
// --foreign-host) can tell whether the program fetched a picture that a message merely named.
class StandForeignHost : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit StandForeignHost(QObject *parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    [[nodiscard]] QString origin() const; // "http://127.0.0.1:<port>"
    // The address of a picture on this host.
    [[nodiscard]] QString pictureUrl(const QString &name = QStringLiteral("picture.png")) const;
    // How many requests arrived so far, for any path.
    [[nodiscard]] int requestCount() const { return _requests.loadRelaxed(); }

Q_SIGNALS:
    void requested(const QString &path);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    quint16 _port = 0;
    QAtomicInt _requests;
};
