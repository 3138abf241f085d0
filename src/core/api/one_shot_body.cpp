/*
 * Presents a source device as a body whose position 0 is where the source stood on arrival. Reads
 * pass through readData(), which notes when bytes have gone out; seek() and reset() consult that
 * note. Bytes given directly are first wrapped in a buffer, so both constructors end in the same
 * path.
 */
#include "core/api/one_shot_body.h"

#include <QBuffer>

namespace {

QIODevice *openBuffer(QByteArray bytes)
{
    auto *buffer = new QBuffer;
    buffer->setData(std::move(bytes));
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

} // namespace

OneShotBody::OneShotBody(QByteArray bytes, QObject *parent) : OneShotBody(openBuffer(std::move(bytes)), parent) {}

OneShotBody::OneShotBody(QIODevice *source, QObject *parent) : QIODevice(parent), _source(source), _start(source->pos())
{
    _source->setParent(this);
    // Unbuffered: what the transport read is exactly what left the source.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 OneShotBody::size() const
{
    // A 100-byte source that stood at 20 has size 80, and seek(5) moves it to 25.
    return _source->size() - _start;
}

bool OneShotBody::seek(qint64 pos)
{
    // Staying put rewinds nothing, so it is allowed even after reading.
    if (pos == this->pos())
        return QIODevice::seek(pos);
    if (_read || !_source->seek(_start + pos))
        return false;
    return QIODevice::seek(pos);
}

bool OneShotBody::reset()
{
    return seek(0);
}

qint64 OneShotBody::readData(char *data, qint64 maxSize)
{
    const qint64 got = _source->read(data, maxSize);
    // End of data or an error sends nothing out and leaves rewinding possible.
    if (got > 0)
        _read = true;
    return got;
}

qint64 OneShotBody::writeData(const char *, qint64)
{
    return -1;
}
