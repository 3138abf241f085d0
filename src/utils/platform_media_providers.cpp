#include "utils/platform_media_providers.h"

#include "platform/media/qt_audio_player.h"
#include "platform/media/qt_pdf_preview_renderer.h"

const Provider<AudioPlayerFactory> audioPlayerFactoryProvider("audioPlayerFactoryProvider", [](ProviderContainer &) -> std::unique_ptr<AudioPlayerFactory> {
    return std::make_unique<QtAudioPlayerFactory>();
});

const Provider<PdfPreviewRenderer> pdfPreviewRendererProvider("pdfPreviewRendererProvider", [](ProviderContainer &) -> std::unique_ptr<PdfPreviewRenderer> {
    return std::make_unique<QtPdfPreviewRenderer>();
});
