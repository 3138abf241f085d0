#pragma once

#include "widgets/history/message_attachment_section.h"

#include <QMetaObject>

#include <optional>

class AudioPlayer;

// A voice note or audio file as a compact player: a round play button, 25 fixed bars that fill
// as it plays and the elapsed and total time. Its audio player is made on the first press and
// lives as long as the tile (the row); each tile plays on its own, so two may play at once.
// A failed start shows "Failed to play audio: …" under the times and the next press retries.
class VoiceMessagePlayer final : public AttachmentTile {
public:
    static constexpr double kMinWidth = 200;
    static constexpr double kMaxWidth = 300;
    static constexpr double kButton = 36;
    static constexpr double kPadding = 8;
    static constexpr double kGap = 10;
    static constexpr double kWaveformHeight = 32;

    VoiceMessagePlayer(MessageAttachment attachment, AudioPlayerFactory *players);
    ~VoiceMessagePlayer() override;

    [[nodiscard]] bool isPlaying() const { return _isPlaying; }
    [[nodiscard]] bool isLoading() const { return _isLoading; }
    [[nodiscard]] qint64 duration() const { return _duration; }
    [[nodiscard]] qint64 position() const { return _position; }
    [[nodiscard]] std::optional<QString> errorMessage() const { return _errorMessage; }
    [[nodiscard]] QString timesText() const;

    // The play button: pause while playing; resume when paused part-way; else start from the
    // beginning.
    void togglePlayPause();
    // A tap at `fraction` (0..1) of the waveform; nothing while the length is unknown.
    void seekToFraction(double fraction);

    [[nodiscard]] QSizeF layout(double contentWidth) override;
    void paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context, const MessageBubbleStyle &style) const override;
    [[nodiscard]] HistoryHit hitTest(QPointF local, const QSizeF &size) const override;
    [[nodiscard]] bool animates() const override { return _isPlaying || _isLoading; }
    void activate(const HistoryHit &hit, const AttachmentTileActions &actions) override;

private:
    [[nodiscard]] QRectF buttonRect(const QSizeF &size) const;
    [[nodiscard]] QRectF waveformRect(const QSizeF &size) const;
    void ensurePlayer();
    void fail(const QString &error);

    AudioPlayerFactory *_players = nullptr;
    std::unique_ptr<AudioPlayer> _player;
    bool _isPlaying = false;
    bool _isLoading = false;
    qint64 _duration = 0;
    qint64 _position = 0;
    std::optional<QString> _errorMessage;
};
