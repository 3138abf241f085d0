/*
 * Provides a GStreamer device provider whose audio outputs exist only as objects in this process.
 * install() registers the provider; after that, plugIn() and pullOut() fetch it by name and add or
 * remove devices on it, which running monitors are told about. A hash by id keeps a second
 * reference to each device, so that pullOut() can find it again. The start delay and the start
 * counter are shared between the test and whichever thread starts a monitor, hence the atomics.
 */
#include "test_audio_outputs.h"

#include <gst/gst.h>

#include <QHash>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

constexpr const char *kProviderName = "corvessatestaudiooutputs";

// One output: its element names the sink by the id.
struct TestOutput {
    // Must stay first: GObject treats a pointer to this struct as a pointer to its parent.
    GstDevice parent;
    gchar *id;
};
struct TestOutputClass {
    GstDeviceClass parent;
};

G_DEFINE_TYPE(TestOutput, test_output, GST_TYPE_DEVICE)

void test_output_init(TestOutput *) {}

void test_output_finalize(GObject *object)
{
    // Still null if the object dies before plugIn() sets it, which g_free accepts.
    g_free(reinterpret_cast<TestOutput *>(object)->id);
    G_OBJECT_CLASS(test_output_parent_class)->finalize(object);
}

GstElement *test_output_create_element(GstDevice *device, const gchar *name)
{
    // Null where the pulsesink plugin is not installed, and the caller then gets null.
    GstElement *sink = gst_element_factory_make("pulsesink", name);
    if (sink)
        g_object_set(sink, "device", reinterpret_cast<TestOutput *>(device)->id, nullptr);
    return sink;
}

void test_output_class_init(TestOutputClass *outputClass)
{
    G_OBJECT_CLASS(outputClass)->finalize = test_output_finalize;
    GST_DEVICE_CLASS(outputClass)->create_element = test_output_create_element;
}

// The provider: a monitor's start finds the outputs plugged in so far, and hears of the others.
struct TestOutputs {
    GstDeviceProvider parent;
};
struct TestOutputsClass {
    GstDeviceProviderClass parent;
};

G_DEFINE_TYPE(TestOutputs, test_outputs, GST_TYPE_DEVICE_PROVIDER)

void test_outputs_init(TestOutputs *) {}

std::atomic<int> startDelayMs{0};
std::atomic<int> answeredStarts{0};

gboolean test_outputs_start(GstDeviceProvider *)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(startDelayMs.load()));
    // Counted after the sleep, so a test that sees the count rise knows the delay is over.
    ++answeredStarts;
    return TRUE;
}

void test_outputs_class_init(TestOutputsClass *outputsClass)
{
    GstDeviceProviderClass *provider = GST_DEVICE_PROVIDER_CLASS(outputsClass);
    provider->start = test_outputs_start;
    gst_device_provider_class_set_static_metadata(provider, "Test audio outputs", "Audio/Sink", "Outputs a test plugs in and pulls out", "Corvessa");
}

// The outputs plugged in, by id; the provider holds them too.
QHash<QString, GstDevice *> &pluggedIn()
{
    static QHash<QString, GstDevice *> devices;
    return devices;
}

GstDeviceProvider *provider()
{
    // Returns a reference the caller must drop; it needs install() to have run first.
    return gst_device_provider_factory_get_by_name(kProviderName);
}

} // namespace

namespace TestAudioOutputs {

void install()
{
    // The static's initialiser runs once, so repeated calls register nothing more.
    static const bool registered = gst_device_provider_register(nullptr, kProviderName, GST_RANK_PRIMARY, test_outputs_get_type());
    Q_ASSERT(registered);
}

void plugIn(const QString &id, const QString &label)
{
    GstCaps *caps = gst_caps_new_empty_simple("audio/x-raw");
    const QByteArray name = label.toUtf8();
    auto *device = static_cast<GstDevice *>(g_object_new(test_output_get_type(), "display-name", name.constData(), "device-class", "Audio/Sink", "caps", caps, nullptr));
    gst_caps_unref(caps);
    // Set before the device is added, since a monitor may use it from then on.
    reinterpret_cast<TestOutput *>(device)->id = g_strdup(id.toUtf8().constData());
    // The hash takes its own reference; the provider takes over the floating one from
    // g_object_new.
    pluggedIn().insert(id, GST_DEVICE(gst_object_ref(device)));
    GstDeviceProvider *outputs = provider();
    gst_device_provider_device_add(outputs, device);
    gst_object_unref(outputs);
}

void pullOut(const QString &id)
{
    // Taking the entry out makes a second pull of the same id a no-op, as when a test's scope
    // guard repeats it.
    GstDevice *device = pluggedIn().take(id);
    if (!device)
        return;
    GstDeviceProvider *outputs = provider();
    gst_device_provider_device_remove(outputs, device);
    gst_object_unref(outputs);
    gst_object_unref(device);
}

void setStartDelay(int ms)
{
    startDelayMs = ms;
}

int startsAnswered()
{
    return answeredStarts;
}

} // namespace TestAudioOutputs
