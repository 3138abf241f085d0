#pragma once

#include <QByteArray>
#include <QIODevice>

// A request body the transport reads once. QNetworkAccessManager re-sends a request by itself
// when its connection closes before the answer (a kept-alive connection the service had just
// closed, or one dropped while the service worked), after rewinding the body. For a request
// that creates something (a message carrying its client uuid, an uploaded file) the service may
// already hold the first copy, so this body refuses to be rewound once any of it went out: the
// request then fails, and the caller decides whether and how to try again.
class OneShotBody : public QIODevice {
public:
    // The bytes themselves.
    explicit OneShotBody(QByteArray bytes, QObject *parent = nullptr);
    // Reads `source` (an open, random-access device, such as a file) from where it stands; takes
    // ownership of it.
    explicit OneShotBody(QIODevice *source, QObject *parent = nullptr);

    [[nodiscard]] bool isSequential() const override { return false; }
    [[nodiscard]] qint64 size() const override;
    // Refused once any byte was read.
    bool seek(qint64 pos) override;
    bool reset() override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    QIODevice *_source;
    qint64 _start;
    bool _read = false;
};
