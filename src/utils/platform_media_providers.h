#pragma once

#include "core/providers/provider_container.h"

class AudioPlayerFactory;
class AudioPreviewPlayerFactory;
class AudioRecorderFactory;
class MediaProber;
class PdfPreviewRenderer;
class TrimEngine;
class VideoPlaybackFactory;

// The media seams as the program runs them: Qt Multimedia players and recorders, Qt Pdf pages.
extern const Provider<AudioPlayerFactory> audioPlayerFactoryProvider;
extern const Provider<PdfPreviewRenderer> pdfPreviewRendererProvider;
extern const Provider<AudioRecorderFactory> audioRecorderFactoryProvider;
extern const Provider<AudioPreviewPlayerFactory> audioPreviewPlayerFactoryProvider;
extern const Provider<VideoPlaybackFactory> videoPlaybackFactoryProvider;
// The video tools on PATH: ffprobe reads a video's length and size, ffmpeg cuts it (the trimmer).
extern const Provider<MediaProber> mediaProberProvider;
extern const Provider<TrimEngine> trimEngineProvider;
