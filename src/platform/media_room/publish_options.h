#pragma once

#include <QList>
#include <QSize>
#include <QString>

// How this side of a media room captures and publishes its camera and microphone. A room that
// cannot honour a part (it sends one layer, or lacks the backup codec) keeps to what it can.
struct PublishOptions {
    struct VideoLayer {
        QSize size;
        int fps = 30;
        int maxBitrate = 0; // bit/s
        friend bool operator==(const VideoLayer &, const VideoLayer &) = default;
    };
    // Camera capture.
    QSize captureSize{1280, 720};
    int captureFps = 30;
    int captureMaxBitrate = 0;
    bool frontCamera = true;
    // Camera publishing.
    QString videoCodec = QStringLiteral("vp8");
    int publishFps = 30;
    int publishMaxBitrate = 0;
    bool simulcast = false;
    QList<VideoLayer> simulcastLayers;
    bool backupCodec = false;
    // Microphone capture and publishing.
    bool echoCancellation = true;
    bool noiseSuppression = true;
    bool autoGainControl = true;
    bool highPassFilter = false;
    bool typingNoiseDetection = false;
    bool dtx = true;
    bool red = true;
    bool preConnectBuffer = false;
    // The room's delivery.
    bool adaptiveStream = false;
    bool dynacast = false;
    friend bool operator==(const PublishOptions &, const PublishOptions &) = default;
};
