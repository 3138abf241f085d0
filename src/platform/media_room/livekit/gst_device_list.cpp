/*
 * Keeps a list of audio outputs, microphones and cameras that follows GStreamer's device monitor.
 * The first request attaches a watch to the monitor's bus and starts the monitor on a pool thread,
 * which fills the list; later changes come through the watch on GStreamer's loop thread. The mutex
 * in the shared Listing guards the list between those threads and the readers. Readers wait for
 * the start, by blocking or by co_await, and then copy out the devices of one kind. A separate
 * function picks the capture device from such a copy.
 */
#include "platform/media_room/livekit/gst_device_list.h"

#include "platform/media_room/livekit/gst_runtime.h"

#include <gst/gst.h>

#include <QCoroFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

std::optional<GstListedDevice::Kind> listedKind(GstDevice *device)
{
    if (gst_device_has_classes(device, "Audio/Sink"))
        return GstListedDevice::Kind::AudioOutput;
    if (gst_device_has_classes(device, "Audio/Source"))
        return GstListedDevice::Kind::Microphone;
    if (gst_device_has_classes(device, "Video/Source"))
        return GstListedDevice::Kind::Camera;
    return std::nullopt;
}

// The device as its element names it: the element the device makes carries it as "device".
std::optional<GstListedDevice> listedDevice(GstDevice *device)
{
    const std::optional<GstListedDevice::Kind> kind = listedKind(device);
    if (!kind)
        return std::nullopt;
    // Made just to read its "device" property; it is never started, so this does not open the
    // device for capture or playback.
    GstElement *element = gst_device_create_element(device, nullptr);
    if (!element)
        return std::nullopt;
    gchar *id = nullptr;
    // Not every element has this property. Without it `id` stays null and the device is left out,
    // since there would be nothing to select it by.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "device"))
        g_object_get(element, "device", &id, nullptr);
    // A new element has a floating reference: sinking it first makes it an ordinary one, which the
    // unref then drops.
    gst_object_unref(gst_object_ref_sink(element));
    if (!id)
        return std::nullopt;
    GstListedDevice listed{*kind, QString::fromUtf8(id), {}, false};
    g_free(id);
    gchar *name = gst_device_get_display_name(device);
    listed.label = QString::fromUtf8(name).trimmed();
    g_free(name);
    if (GstStructure *properties = gst_device_get_properties(device)) {
        gboolean isDefault = FALSE;
        if (gst_structure_get_boolean(properties, "is-default", &isDefault))
            listed.isDefault = isDefault;
        // PulseAudio's (and PipeWire's, through its PulseAudio server) class of a source that
        // records an output.
        listed.isMonitor = listed.kind == GstListedDevice::Kind::Microphone && g_strcmp0(gst_structure_get_string(properties, "device.class"), "monitor") == 0;
        gst_structure_free(properties);
    }
    return listed;
}

// Compares identity alone: the label and the default flag may change while the device stays the
// same, which operator== would call different.
bool sameDevice(const GstListedDevice &a, const GstListedDevice &b)
{
    return a.kind == b.kind && a.id == b.id;
}

} // namespace

// The monitor and what it found. The start aside holds it too, so a list destroyed meanwhile
// leaves the monitor to be stopped by whichever lets go last, after its start returned.
struct GstDeviceList::Listing {
    Listing()
        : monitor(gst_device_monitor_new())
    {
        for (const char *classes : {"Audio/Sink", "Audio/Source", "Video/Source"})
            gst_device_monitor_add_filter(monitor, classes, nullptr);
    }
    ~Listing()
    {
        // Set once the monitor has started, so a failed start is not followed by a stop. Whoever
        // drops the last shared pointer runs this, so no other thread holds the mutex by then.
        if (running)
            gst_device_monitor_stop(monitor);
        gst_object_unref(monitor);
    }
    Listing(const Listing &) = delete;
    Listing &operator=(const Listing &) = delete;

    // Aside: asks the providers (the sound server, the video devices) for what they have.
    void start()
    {
        if (!gst_device_monitor_start(monitor))
            return; // no provider could start: nothing to list
        // Gives a list that owns a reference to each device; g_list_free_full() below releases
        // both.
        GList *found = gst_device_monitor_get_devices(monitor);
        const std::lock_guard lock(mutex);
        running = true;
        // The bus may have reported a device before this loop took the lock; an entry equal in
        // every field is not added again.
        for (GList *item = found; item; item = item->next)
            if (const std::optional<GstListedDevice> listed = listedDevice(GST_DEVICE(item->data)); listed && !devices.contains(*listed))
                devices.append(*listed);
        g_list_free_full(found, gst_object_unref);
    }

    GstDeviceMonitor *const monitor;
    std::mutex mutex; // what follows, written aside and on GStreamer's loop thread
    QList<GstListedDevice> devices;
    bool running = false;
};

GstDeviceList::GstDeviceList(QObject *parent) : QObject(parent) {}

GstDeviceList::~GstDeviceList()
{
    // The watch calls back with a bare pointer to this object, so it must not be dispatched after
    // the object is gone. It is looked up in the loop's own context, because g_source_remove()
    // searches just the default one. An id of 0 means no list was ever asked for.
    if (_busWatch)
        if (GSource *source = g_main_context_find_source_by_id(GstRuntime::context(), _busWatch))
            g_source_destroy(source);
}

QFuture<void> GstDeviceList::started()
{
    // A set `_listing` marks the start as begun, and later callers share its future. Nothing locks
    // this check, so calls belong on the owner's thread.
    if (_listing)
        return _started;
    GstRuntime::ensureStarted();
    _listing = std::make_shared<Listing>();
    // Later changes arrive on the monitor's bus, served by GStreamer's loop.
    GstBus *bus = gst_device_monitor_get_bus(_listing->monitor);
    GSource *source = gst_bus_create_watch(bus);
    const GstBusFunc onMessage = [](GstBus *, GstMessage *message, gpointer self) -> gboolean {
        GstDevice *device = nullptr;
        GstDevice *replaced = nullptr;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_ADDED)
            gst_message_parse_device_added(message, &device);
        else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_REMOVED)
            gst_message_parse_device_removed(message, &device);
        else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_DEVICE_CHANGED) // the system's default moved, among others
            gst_message_parse_device_changed(message, &device, &replaced);
        // The parse functions hand over references, released here once onMessage() has copied what
        // it needs. Other message types leave both pointers null.
        if (device) {
            static_cast<GstDeviceList *>(self)->onMessage(device, replaced, GST_MESSAGE_TYPE(message) != GST_MESSAGE_DEVICE_REMOVED);
            gst_object_unref(device);
        }
        if (replaced)
            gst_object_unref(replaced);
        // Any other answer would remove the watch, and the list would no longer follow changes.
        return G_SOURCE_CONTINUE;
    };
    // GLib stores each callback as a GSourceFunc; the bus source casts it back to a GstBusFunc
    // before the call, so the lambda must keep exactly that signature.
    g_source_set_callback(source, reinterpret_cast<GSourceFunc>(reinterpret_cast<void (*)()>(onMessage)), this, nullptr);
    _busWatch = g_source_attach(source, GstRuntime::context());
    // The context holds its own reference to the attached source.
    g_source_unref(source);
    gst_object_unref(bus);
    // Comes after the watch is attached, so changes during the start have a handler waiting.
    _started = QtConcurrent::run([listing = _listing] { listing->start(); });
    return _started;
}

// GStreamer's loop thread.
void GstDeviceList::onMessage(GstDevice *device, GstDevice *replaced, bool added)
{
    const std::optional<GstListedDevice> listed = listedDevice(device);
    if (!listed)
        return;
    {
        const std::lock_guard lock(_listing->mutex);
        if (added) {
            // A changed device is found by what it was, an added one by its own kind and id. If
            // output A stops being the default, its entry is overwritten in place with isDefault
            // false; a device not found is appended.
            const std::optional<GstListedDevice> before = replaced ? listedDevice(replaced) : std::nullopt;
            const auto kept = std::find_if(_listing->devices.begin(), _listing->devices.end(),
                                           [&](const GstListedDevice &d) { return sameDevice(d, before.value_or(*listed)); });
            if (kept != _listing->devices.end())
                *kept = *listed;
            else
                _listing->devices.append(*listed);
            return;
        }
        // removeIf() returns how many entries went: 0 means the device was not listed, and nobody
        // is told.
        if (!_listing->devices.removeIf([&listed](const GstListedDevice &d) { return sameDevice(d, *listed); }))
            return;
    }
    QPointer<GstDeviceList> self(this);
    QMetaObject::invokeMethod(this, [self, gone = *listed] {
        if (self)
            Q_EMIT self->removed(gone);
    }, Qt::QueuedConnection);
}

QList<GstListedDevice> GstDeviceList::devices(GstListedDevice::Kind kind)
{
    // The future also finishes when the monitor could not start; the list is then simply empty.
    started().waitForFinished();
    return devicesOf(kind);
}

QCoro::Task<QList<GstListedDevice>> GstDeviceList::listed(GstListedDevice::Kind kind)
{
    QPointer<GstDeviceList> self(this);
    co_await started();
    // The owner may have destroyed this object during the wait, so no member is touched before
    // this check.
    if (!self)
        co_return {};
    co_return devicesOf(kind);
}

QList<GstListedDevice> GstDeviceList::devicesOf(GstListedDevice::Kind kind) const
{
    // The partition below is stable: A, B (the default), C comes out as B, A, C.
    QList<GstListedDevice> out;
    const std::lock_guard lock(_listing->mutex);
    for (const GstListedDevice &device : std::as_const(_listing->devices))
        if (device.kind == kind)
            out.append(device);
    // The system's default first.
    std::stable_partition(out.begin(), out.end(), [](const GstListedDevice &d) { return d.isDefault; });
    return out;
}

std::optional<GstListedDevice> captureDeviceOf(const QList<GstListedDevice> &listed, const QString &chosen)
{
    QList<GstListedDevice> candidates;
    std::copy_if(listed.cbegin(), listed.cend(), std::back_inserter(candidates), [](const GstListedDevice &d) { return !d.isMonitor; });
    if (candidates.isEmpty())
        return std::nullopt;
    // With mic1 and mic2 (the default) listed, choosing mic1 gives mic1, while choosing an absent
    // mic3 gives mic2.
    const auto isChosen = std::find_if(candidates.cbegin(), candidates.cend(), [&chosen](const GstListedDevice &d) { return d.id == chosen; });
    if (!chosen.isEmpty() && isChosen != candidates.cend())
        return *isChosen;
    const auto isDefault = std::find_if(candidates.cbegin(), candidates.cend(), [](const GstListedDevice &d) { return d.isDefault; });
    // first() needs a non-empty list, which the early return above ensures.
    return isDefault != candidates.cend() ? *isDefault : candidates.first();
}
