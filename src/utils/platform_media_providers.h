#pragma once

#include "core/providers/provider_container.h"

class AudioPlayerFactory;
class AudioPreviewPlayerFactory;
class AudioRecorderFactory;
class PdfPreviewRenderer;
class VideoPlaybackFactory;

// The media seams as the program runs them: Qt Multimedia players and recorders, Qt Pdf pages.
extern const Provider<AudioPlayerFactory> audioPlayerFactoryProvider;
extern const Provider<PdfPreviewRenderer> pdfPreviewRendererProvider;
extern const Provider<AudioRecorderFactory> audioRecorderFactoryProvider;
extern const Provider<AudioPreviewPlayerFactory> audioPreviewPlayerFactoryProvider;
extern const Provider<VideoPlaybackFactory> videoPlaybackFactoryProvider;
