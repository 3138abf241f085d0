#include "utils/platform_media_providers.h"

#include "platform/audio/qt_audio_preview_player.h"
#include "platform/audio/qt_audio_recorder.h"
#include "platform/media/qt_audio_player.h"
#include "platform/media/qt_pdf_preview_renderer.h"
#include "platform/media/qt_video_playback.h"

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
