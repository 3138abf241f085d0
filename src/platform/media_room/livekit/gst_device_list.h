#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

using GstDevice = struct _GstDevice;

// One device of the sound server or the video system: `id` is what its element takes as "device"
// (a PulseAudio sink or source name, a /dev/video path), `label` the name people know it by. A
// sound server lists what each output plays as a source too ("Monitor of …"): such a source is
// listed among the microphones as `isMonitor`.
struct GstListedDevice {
    enum class Kind { AudioOutput, Microphone, Camera };
    Kind kind = Kind::AudioOutput;
    QString id;
    QString label;
    bool isDefault = false;
    bool isMonitor = false;
    friend bool operator==(const GstListedDevice &, const GstListedDevice &) = default;
};

// The device of `listed` (one kind, as GstDeviceList gives them) to capture from: the one with the
// id `chosen` while it is there, else the system's default, else the first listed. A monitor is
// never taken: it would send the others what this side's speakers play. None when no device fits.
[[nodiscard]] std::optional<GstListedDevice> captureDeviceOf(const QList<GstListedDevice> &listed, const QString &chosen);

// The machine's audio outputs, microphones and cameras, as GStreamer's device monitor sees them,
// kept current while the list lives. The monitor starts the first time a list is asked for, on a
// thread of its own: it asks the sound server and opens the video devices, which a slow server or
// camera can stretch to seconds. What it reports later reaches removed() by a queued call on the
// owner's thread. Without a sound server the audio lists are empty.
class GstDeviceList : public QObject {
    Q_OBJECT
public:
    explicit GstDeviceList(QObject *parent = nullptr);
    ~GstDeviceList() override;

    // The devices of `kind`, the system's default first; waits for the monitor's start.
    [[nodiscard]] QList<GstListedDevice> devices(GstListedDevice::Kind kind);
    // The same list, for a thread that must not wait: completes once the monitor has started.
    [[nodiscard]] QCoro::Task<QList<GstListedDevice>> listed(GstListedDevice::Kind kind);
    // Begins the monitor's start, so that a list asked for later is there at once.
    void prepare() { started(); }

Q_SIGNALS:
    // A device went away (unplugged, its sound server gone).
    void removed(const GstListedDevice &device);

private:
    struct Listing;

    // Begins the monitor's start aside, once.
    QFuture<void> started();
    // GStreamer's loop thread: a device came, went or changed (`replaced` is what it was).
    void onMessage(GstDevice *device, GstDevice *replaced, bool added);
    [[nodiscard]] QList<GstListedDevice> devicesOf(GstListedDevice::Kind kind) const;

    // Shared with the start, which may outlive the list.
    std::shared_ptr<Listing> _listing;
    unsigned _busWatch = 0;
    QFuture<void> _started;
};
