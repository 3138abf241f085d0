/*
 * Binds the interfaces for audio, video, PDF previews, media probing and trimming to the classes
 * that implement them. Code that goes through a provider needs only the interface, so an
 * implementation is replaced here alone. Each function returns a new object through a unique_ptr,
 * which passes its ownership on.
 */
#include "utils/platform_media_providers.h"

#include "core/async/clock.h"
#include "platform/audio/qt_audio_preview_player.h"
#include "platform/audio/qt_audio_recorder.h"
#include "platform/media/qt_audio_player.h"
#include "platform/media/qt_pdf_preview_renderer.h"
#include "platform/media/media_prober.h"
#include "platform/media/qt_video_playback.h"
#include "platform/media/trim_engine.h"

// What the container gets is a factory, not a player. The container parameter has no name because
// nothing else is needed to build it.
const Provider<AudioPlayerFactory> audioPlayerFactoryProvider("audioPlayerFactoryProvider", [](ProviderContainer &) -> std::unique_ptr<AudioPlayerFactory> {
    return std::make_unique<QtAudioPlayerFactory>();
});

const Provider<PdfPreviewRenderer> pdfPreviewRendererProvider("pdfPreviewRendererProvider", [](ProviderContainer &) -> std::unique_ptr<PdfPreviewRenderer> {
    return std::make_unique<QtPdfPreviewRenderer>();
});

const Provider<AudioRecorderFactory> audioRecorderFactoryProvider("audioRecorderFactoryProvider", [](ProviderContainer &) -> std::unique_ptr<AudioRecorderFactory> {
    return std::make_unique<QtAudioRecorderFactory>();
});

const Provider<AudioPreviewPlayerFactory> audioPreviewPlayerFactoryProvider("audioPreviewPlayerFactoryProvider",
                                                                            [](ProviderContainer &) -> std::unique_ptr<AudioPreviewPlayerFactory> {
                                                                                return std::make_unique<QtAudioPreviewPlayerFactory>();
                                                                            });

const Provider<VideoPlaybackFactory> videoPlaybackFactoryProvider("videoPlaybackFactoryProvider", [](ProviderContainer &) -> std::unique_ptr<VideoPlaybackFactory> {
    return std::make_unique<QtVideoPlaybackFactory>();
});

// The clock is read from the container that builds the prober, so an override of clockProvider
// there reaches the prober too.
const Provider<MediaProber> mediaProberProvider("mediaProberProvider", [](ProviderContainer &c) -> std::unique_ptr<MediaProber> {
    return std::make_unique<FfprobeMediaProber>(c.read(clockProvider));
});

// Takes its clock from the same provider as the prober, so one override serves both.
const Provider<TrimEngine> trimEngineProvider("trimEngineProvider", [](ProviderContainer &c) -> std::unique_ptr<TrimEngine> {
    return std::make_unique<FfmpegTrimEngine>(c.read(clockProvider));
});
