/*
 * Lists what can be shared of an X11 desktop and turns a chosen source id back into an area of the
 * X server. sources() first asks unavailable(), then joins Qt's screens with the window manager's
 * windows. areaOf() reads the same ids back but does not ask unavailable() itself. Both open an
 * XcbSession of their own for the call, so windows and sizes are as fresh as the question.
 */
#include "platform/media_room/livekit/x11_screen_capture.h"

#include "platform/media_room/livekit/gst_runtime.h"
#include "platform/media_room/system_media_devices.h"

#include <gst/gst.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Both prefixes are spelled out again in systemScreenSources() and windowScreenSourceId(); a
// change here must be made there too, or areaOf() no longer recognises their ids.
const QString kScreenPrefix = QStringLiteral("screen:");
const QString kWindowPrefix = QStringLiteral("window:0x");

// xcb hands each reply over as a malloc block that the caller frees. A failed request gives null,
// which the callers test for.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

// A connection to the session's X server for one question, closed when done.
class XcbSession {
public:
    XcbSession() : _connection(xcb_connect(nullptr, &_screenNumber)) {}
    // xcb_connect() returns an object even when it fails, so there is one to release in either
    // case.
    ~XcbSession() { xcb_disconnect(_connection); }
    XcbSession(const XcbSession &) = delete;
    XcbSession &operator=(const XcbSession &) = delete;

    // The error test comes first because root() reads the setup data, which a failed connection
    // does not have. Callers dereference root() unchecked, so they must have seen ok() return
    // true.
    [[nodiscard]] bool ok() const { return xcb_connection_has_error(_connection) == 0 && root(); }
    [[nodiscard]] xcb_connection_t *connection() const { return _connection; }
    [[nodiscard]] xcb_screen_t *root() const
    {
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(_connection));
        // Steps to the screen the display name asked for: with DISPLAY ":0.1" _screenNumber is 1,
        // so the second root is returned.
        for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i)
            if (i == _screenNumber)
                return it.data;
        return nullptr;
    }

    [[nodiscard]] xcb_atom_t atom(const char *name) const
    {
        // The 1 means "only if it exists": a name no client has registered gives XCB_ATOM_NONE
        // instead of a new atom, and property() answers that with no bytes.
        XcbReply<xcb_intern_atom_reply_t> reply(
            xcb_intern_atom_reply(_connection, xcb_intern_atom(_connection, 1, quint16(std::strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The property's bytes, empty when the window lacks it.
    [[nodiscard]] QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        if (property == XCB_ATOM_NONE)
            return {};
        // The length counts 4-byte units, so one read returns up to 16384 bytes, which is 4096 ids
        // of a window list.
        XcbReply<xcb_get_property_reply_t> reply(
            xcb_get_property_reply(_connection, xcb_get_property(_connection, 0, window, property, type, 0, 4096), nullptr), &std::free);
        if (!reply || reply->type == XCB_ATOM_NONE)
            return {};
        return QByteArray(static_cast<const char *>(xcb_get_property_value(reply.get())), xcb_get_property_value_length(reply.get()));
    }

    // What the window is called: its EWMH UTF-8 name, else its old Latin-1 one.
    [[nodiscard]] QString title(xcb_window_t window) const
    {
        const QByteArray utf8 = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
        if (!utf8.isEmpty())
            return QString::fromUtf8(utf8).trimmed();
        return QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING)).trimmed();
    }

    // The program showing the window: the class part of its WM_CLASS ("instance\0class\0",
    // Latin-1), else the instance part; empty without one.
    [[nodiscard]] QString application(xcb_window_t window) const
    {
        // "editor\0Editor\0" splits into "editor", "Editor" and an empty part, so index 1 is the
        // class. value() gives an empty array for an index that is not there, which covers a
        // window without the property.
        const QList<QByteArray> parts = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING).split('\0');
        const QString className = QString::fromLatin1(parts.value(1)).trimmed();
        return className.isEmpty() ? QString::fromLatin1(parts.value(0)).trimmed() : className;
    }

private:
    // Must stay declared before _connection: members are initialised in this order, so the 0 is
    // set first and xcb_connect() then writes the real number over it.
    int _screenNumber = 0;
    xcb_connection_t *_connection;
};

// Needs a session whose ok() is true. The property holds the ids as 32-bit values in this
// machine's byte order, so its bytes can be read as an array: 12 bytes are three windows.
QList<MediaScreenSource> listedWindows(const XcbSession &x)
{
    QList<MediaScreenSource> windows;
    const QByteArray list = x.property(x.root()->root, x.atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
    const auto *ids = reinterpret_cast<const xcb_window_t *>(list.constData());
    for (qsizetype i = 0; i < list.size() / qsizetype(sizeof(xcb_window_t)); ++i) {
        const QString title = x.title(ids[i]);
        // A window that closed after the list was read has no title either, so it drops out here.
        if (!title.isEmpty())
            windows.append(MediaScreenSource{kWindowPrefix + QString::number(ids[i], 16), title, true, x.application(ids[i])});
    }
    return windows;
}

} // namespace

// Wayland is tested before DISPLAY because Xwayland sets DISPLAY as well. GStreamer is started
// only once the environment has passed.
std::optional<QString> X11ScreenCapture::unavailable()
{
    // Under Wayland an X server (Xwayland) sees only its own clients, never the desktop.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || qEnvironmentVariable("XDG_SESSION_TYPE") == u"wayland")
        return QStringLiteral("Screen sharing is not available on Wayland");
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("Screen sharing is not available without an X display");
    // Looked up once per process, so a plug-in installed later is noticed after a restart. The
    // registry can be searched only after GStreamer has started, and the factory found is a
    // reference to give back.
    static const bool captureInstalled = [] {
        GstRuntime::ensureStarted();
        GstElementFactory *factory = gst_element_factory_find("ximagesrc");
        if (factory)
            gst_object_unref(factory);
        return factory != nullptr;
    }();
    if (!captureInstalled)
        return QStringLiteral("Screen sharing is not available: GStreamer lacks ximagesrc");
    return std::nullopt;
}

QList<MediaScreenSource> X11ScreenCapture::sources()
{
    if (unavailable())
        return {};
    QList<MediaScreenSource> sources = systemScreenSources();
    const XcbSession x;
    // Without a connection the screens are still offered, just no windows.
    if (x.ok())
        sources.append(listedWindows(x));
    return sources;
}

X11ScreenCapture::Area X11ScreenCapture::areaOf(const QString &sourceId)
{
    const auto noSuchSource = [&sourceId] { return MediaRoomException(QStringLiteral("No screen or window ") + sourceId); };
    const XcbSession x;
    if (!x.ok())
        throw MediaRoomException(QStringLiteral("Screen sharing is not available: the X display could not be opened"));
    if (sourceId.startsWith(kWindowPrefix)) {
        bool ok = false;
        // The prefix includes "0x", leaving bare hex digits: "window:0x1f" gives "1f", which is
        // window 31.
        const quint32 window = sourceId.mid(kWindowPrefix.size()).toUInt(&ok, 16);
        XcbReply<xcb_get_geometry_reply_t> geometry(ok ? xcb_get_geometry_reply(x.connection(), xcb_get_geometry(x.connection(), window), nullptr) : nullptr,
                                                    &std::free);
        // Null for an id that is not a number as well as for a window the server does not know.
        if (!geometry)
            throw noSuchSource();
        return Area{window, QRect(), QSize(geometry->width, geometry->height)};
    }
    bool ok = false;
    // An id without the prefix leaves ok false, and so does one with no number after it. The index
    // is a position in Qt's current list, so it can be out of range once a screen is unplugged.
    const int index = sourceId.startsWith(kScreenPrefix) ? sourceId.mid(kScreenPrefix.size()).toInt(&ok) : -1;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (!ok || index < 0 || index >= screens.size())
        throw noSuchSource();
    // Qt's screens are the X server's outputs only on its X11 platform; elsewhere (offscreen) the
    // whole root window is the screen.
    if (QGuiApplication::platformName() != u"xcb")
        return Area{0, QRect(), QSize(x.root()->width_in_pixels, x.root()->height_in_pixels)};
    const QScreen *screen = screens.at(index);
    const QRect geometry = screen->geometry();
    const QRect crop(geometry.topLeft() * screen->devicePixelRatio(), geometry.size() * screen->devicePixelRatio());
    return Area{0, crop, crop.size()};
}
