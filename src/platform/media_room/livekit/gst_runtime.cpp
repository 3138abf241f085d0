#include "platform/media_room/livekit/gst_runtime.h"

#include <gst/gst.h>

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <string>
#include <thread>

namespace {

struct GstLoopThread {
    GMainContext *context = nullptr;
    GMainLoop *loop = nullptr;
    std::string missing;
    bool complete = false;
};

// Lives as long as the process: the loop's thread is detached and ends with it, since pipelines
// owned by objects being torn down at exit may still post to their buses.
GstLoopThread &gstLoopThread()
{
    static GstLoopThread *instance = [] {
        auto *t = new GstLoopThread; // NOLINT: kept for the process's life, see above
        gst_init(nullptr, nullptr);
        for (const char *element : {"webrtcbin", "nicesrc", "dtlssrtpenc", "sctpenc", "opusenc", "opusdec", "vp8enc", "vp8dec", "rtpopuspay", "rtpvp8pay"}) {
            GstElementFactory *factory = gst_element_factory_find(element);
            if (factory) {
                gst_object_unref(factory);
                continue;
            }
            t->missing += t->missing.empty() ? "" : ", ";
            t->missing += element;
        }
        t->complete = t->missing.empty();
        // The process's DTLS certificate is made with its first DTLS element: an RSA key, a
        // fraction of a second, seconds on a busy machine. Made here, not inside the first
        // webrtcbin's negotiation, which holds the lock its callers on the UI thread wait for.
        if (GstElement *dtls = t->complete ? gst_element_factory_make("dtlsdec", nullptr) : nullptr)
            gst_object_unref(gst_object_ref_sink(dtls));
        t->context = g_main_context_new();
        t->loop = g_main_loop_new(t->context, FALSE);
        std::thread([t] {
            g_main_context_push_thread_default(t->context);
            g_main_loop_run(t->loop);
        }).detach();
        return t;
    }();
    return *instance;
}

// The answer of a start made on a thread of its own, begun by the first caller.
QFuture<bool> startedAside()
{
    static const QFuture<bool> started = [] {
        QPromise<bool> promise;
        QFuture<bool> future = promise.future();
        std::thread([promise = std::move(promise)]() mutable {
            promise.start();
            promise.addResult(GstRuntime::ensureStarted());
            promise.finish();
        }).detach();
        return future;
    }();
    return started;
}

} // namespace

namespace GstRuntime {

bool ensureStarted()
{
    return gstLoopThread().complete;
}

void startInBackground()
{
    startedAside();
}

QCoro::Task<bool> started()
{
    co_return co_await startedAside();
}

GMainContext *context()
{
    return gstLoopThread().context;
}

const char *missingElements()
{
    return gstLoopThread().missing.c_str();
}

} // namespace GstRuntime
