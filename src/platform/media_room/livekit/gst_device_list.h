#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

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
    void onMessage(GstDevice *device, bool added);
    [[nodiscard]] QList<GstListedDevice> devicesOf(GstListedDevice::Kind kind) const;

    // Shared with the start, which may outlive the list.
    std::shared_ptr<Listing> _listing;
    unsigned _busWatch = 0;
    QFuture<void> _started;
};
