#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <mutex>

using GstDeviceMonitor = struct _GstDeviceMonitor;
using GstDevice = struct _GstDevice;

// One device of the sound server or the video system: `id` is what its element takes as "device"
// (a PulseAudio sink or source name, a /dev/video path), `label` the name people know it by.
struct GstListedDevice {
    enum class Kind { AudioOutput, Microphone, Camera };
    Kind kind = Kind::AudioOutput;
    QString id;
    QString label;
    bool isDefault = false;
    friend bool operator==(const GstListedDevice &, const GstListedDevice &) = default;
};

// The machine's audio outputs, microphones and cameras, as GStreamer's device monitor sees them,
// kept current while the list lives. The monitor is started on GStreamer's loop thread the first
// time a list is read (it asks the sound server); what it reports later reaches removed() by a
// queued call on the owner's thread. Without a sound server the audio lists are empty.
class GstDeviceList : public QObject {
    Q_OBJECT
public:
    explicit GstDeviceList(QObject *parent = nullptr);
    ~GstDeviceList() override;

    [[nodiscard]] QList<GstListedDevice> devices(GstListedDevice::Kind kind);
    [[nodiscard]] bool contains(GstListedDevice::Kind kind, const QString &id);

Q_SIGNALS:
    // A device went away (unplugged, its sound server gone).
    void removed(const GstListedDevice &device);

private:
    void ensureStarted();
    void onMessage(GstDevice *device, bool added);

    std::mutex _mutex; // the list, written on GStreamer's loop thread
    QList<GstListedDevice> _devices;
    GstDeviceMonitor *_monitor = nullptr;
    unsigned _busWatch = 0;
    bool _started = false;
};
