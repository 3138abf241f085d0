/*
 * Plays a voice message inside its bubble and paints the button, waveform, times and error line. A
 * tap goes through hitTest() to activate(), which toggles playback or seeks. The audio player is
 * created on the first play; its signals update the tile's state and ask for a repaint, so
 * position and duration shown are what the player last reported. Painting and hit-testing share
 * the same rectangles. A relayout is requested only when the error line appears or goes, as
 * nothing else changes the height.
 */
#include "widgets/history/voice_message_player.h"

#include "platform/media/audio_player.h"
#include "widgets/desktop_typography.h"
#include "widgets/history/bubble_glyphs.h"
#include "widgets/history/message_bubble_style.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QUrl>

#include <cmath>

using namespace MessageAttachmentRules;

namespace {

const QColor kGreen = QColor::fromRgba(0xFF008069);
constexpr double kBarWidth = 2.5;
constexpr double kTimesGap = 2;
constexpr double kErrorGap = 2;

QFont timesFont(bool medium)
{
    QFont font;
    font.setPixelSize(11);
    font.setWeight(medium ? QFont::Medium : QFont::Normal);
    return font;
}

QFont errorFont()
{
    QFont font;
    font.setPixelSize(10);
    return font;
}

// A source without "://" is read as a file path. fromLocalFile() keeps characters such as # and ?
// as part of the name, where parsing the path as a URL would split it there.
QUrl sourceUrl(const QString &source)
{
    // Optimistic entries point at a local file.
    return source.contains(QStringLiteral("://")) ? QUrl(source) : QUrl::fromLocalFile(source);
}

} // namespace

VoiceMessagePlayer::VoiceMessagePlayer(MessageAttachment attachment, AudioPlayerFactory *players)
    : AttachmentTile(std::move(attachment)), _players(players)
{
}

VoiceMessagePlayer::~VoiceMessagePlayer()
{
    // Stopping reports a state change: nobody may hear it from a tile half gone.
    if (_player)
        QObject::disconnect(_player.get(), nullptr, nullptr, nullptr);
}

// Matches what paint() draws in two pieces of different weight; a change of format belongs in
// both.
QString VoiceMessagePlayer::timesText() const
{
    return formatDuration(_position) + QStringLiteral(" / ") + formatDuration(_duration);
}

// Returns early when a player exists, so its signals are connected once. Without a factory
// `_player` stays null, which is why togglePlayPause() checks the factory before calling this.
void VoiceMessagePlayer::ensurePlayer()
{
    if (_player || !_players)
        return;
    _player = _players->create();
    AudioPlayer *player = _player.get();
    // The player is the context: its reports stop with the tile, which owns it.
    QObject::connect(player, &AudioPlayer::playingChanged, player, [this](bool playing) {
        _isPlaying = playing;
        // Only a start ends the loading state; a report that playback stopped leaves the spinner
        // turning.
        if (playing)
            _isLoading = false;
        notify(false);
    });
    QObject::connect(player, &AudioPlayer::durationChanged, player, [this](qint64 duration) {
        _duration = duration;
        notify(false);
    });
    QObject::connect(player, &AudioPlayer::positionChanged, player, [this](qint64 position) {
        _position = position;
        notify(false);
    });
    QObject::connect(player, &AudioPlayer::finished, player, [this] {
        _isPlaying = false;
        // Back at zero, the next tap takes the play-from-the-start path in togglePlayPause()
        // instead of resuming.
        _position = 0;
        notify(false);
    });
    QObject::connect(player, &AudioPlayer::failed, player, [this](const QString &error) { fail(error); });
}

void VoiceMessagePlayer::fail(const QString &error)
{
    // Read before the message is set: the first error adds a line and needs a new height, while a
    // later one replaces the text in the same space.
    const bool relayout = !_errorMessage;
    _errorMessage = QStringLiteral("Failed to play audio: ") + error;
    _isLoading = false;
    _isPlaying = false;
    notify(relayout);
}

void VoiceMessagePlayer::togglePlayPause()
{
    // Taps during loading are dropped, so a second play() is not sent before the first has
    // answered.
    if (_isLoading)
        return;
    if (!_players) {
        fail(QStringLiteral("no audio output"));
        return;
    }
    ensurePlayer();
    if (_isPlaying) {
        _player->pause();
        return;
    }
    // Strictly between start and end the player is resumed where it stands. At 0, or with position
    // equal to duration, the source is played afresh below.
    if (_position != 0 && _position != _duration) {
        _player->resume();
        return;
    }
    // Must be read before the reset, since clearing a shown error removes its line and shrinks the
    // tile.
    const bool relayout = _errorMessage.has_value();
    _errorMessage.reset();
    // Set before play(), so that a start or failure reported from inside that call clears the flag
    // rather than being overwritten by it.
    _isLoading = true;
    notify(relayout);
    _player->play(sourceUrl(mediaSource(_attachment)));
}

// `fraction` is already relative to the strip's width, hence the 1.0. Before the first play there
// is no player and the tap does nothing. `_position` is not touched here: the bar moves when the
// player reports its new position.
void VoiceMessagePlayer::seekToFraction(double fraction)
{
    const std::optional<qint64> target = waveformSeekTarget(_duration, fraction, 1.0);
    if (!target || !_player)
        return;
    _player->seek(*target);
}

QSizeF VoiceMessagePlayer::layout(double contentWidth)
{
    // A column narrower than kMinWidth still gets kMinWidth, so the tile can be wider than the
    // space offered.
    const double width = std::clamp(contentWidth, kMinWidth, kMaxWidth);
    double column = kWaveformHeight + kTimesGap + DesktopTypography::lineHeight(timesFont(true));
    if (_errorMessage)
        column += kErrorGap + DesktopTypography::lineHeight(errorFont());
    // The taller of the button and the text column decides. The column's parts and gaps must stay
    // the same as in paint(), or the error line would run out of the tile.
    return {width, 2 * kPadding + std::max(kButton, column)};
}

QRectF VoiceMessagePlayer::buttonRect(const QSizeF &size) const
{
    Q_UNUSED(size);
    return {kPadding, kPadding, kButton, kButton};
}

QRectF VoiceMessagePlayer::waveformRect(const QSizeF &size) const
{
    const double left = kPadding + kButton + kGap;
    // The minimum of 1 keeps the width positive on a very narrow tile; hitTest() divides by it.
    return {left, kPadding, std::max(1.0, size.width() - kPadding - left), kWaveformHeight};
}

void VoiceMessagePlayer::paint(QPainter &painter, const QRectF &box, const HistoryPaintContext &context, const MessageBubbleStyle &style) const
{
    Q_UNUSED(style);
    const bool dark = context.dark;
    painter.save();
    // From here on coordinates are relative to the tile, the same ones hitTest() gets, so
    // buttonRect() and waveformRect() serve both.
    painter.translate(box.topLeft());
    const QRectF button = buttonRect(box.size());
    painter.setPen(Qt::NoPen);
    QColor shadow = kGreen;
    shadow.setAlphaF(0.3F);
    painter.setBrush(shadow);
    painter.drawEllipse(button.translated(0, 2).adjusted(-1, -1, 1, 1));
    painter.setBrush(kGreen);
    painter.drawEllipse(button);
    if (_isLoading) {
        QPen pen(Qt::white, 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const QRectF ring(button.center() - QPointF(8, 8), QSizeF(16, 16));
        // Sixteenths of a degree with the phase negated: three quarters of a ring turning
        // clockwise.
        painter.drawArc(ring, static_cast<int>(-context.animationPhase * 360 * 16), 270 * 16);
    } else {
        BubbleGlyphs::paint(painter, _isPlaying ? BubbleGlyph::pause : BubbleGlyph::play, QRectF(button.center() - QPointF(11, 11), QSizeF(22, 22)),
                            Qt::white);
    }

    const QRectF strip = waveformRect(box.size());
    const double progress = playbackProgress(_position, _duration);
    const QColor unplayed = dark ? QColor::fromRgba(0x40FFFFFF) : QColor::fromRgba(0x26000000);
    // The pulse follows the list's animation clock, one beat every 500 ms.
    const double pulse = std::fmod(context.animationPhase * 2.4, 1.0);
    // N bars have N - 1 steps between them, and half a pixel is left free at each end. In a strip
    // 203.5 px wide the first bar starts at 0.5 and the last starts at 200.5 and ends at 203.
    const double step = (strip.width() - kBarWidth - 1) / (kWaveformBars - 1);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < kWaveformBars; ++i) {
        const bool played = barPlayed(i, progress);
        // Only bars already played move, and only during playback; when paused, all return to
        // their fixed heights.
        const double h = played && _isPlaying ? pulsedBarHeight(i, pulse) : waveformHeights()[i];
        const QRectF bar(strip.left() + 0.5 + i * step, strip.center().y() - h / 2, kBarWidth, h);
        painter.setBrush(played ? kGreen : unplayed);
        painter.drawRoundedRect(bar, 1.25, 1.25);
    }

    const QFont position = timesFont(true);
    const QFont total = timesFont(false);
    const QString totalText = QStringLiteral(" / ") + formatDuration(_duration);
    // The total is measured first and set against the right edge, and the position is then
    // right-aligned up to it. The two weights read as one line, and the total stays put while the
    // position counts up.
    const double totalW = QFontMetricsF(total).horizontalAdvance(totalText);
    const double timesTop = strip.bottom() + kTimesGap;
    const double timesH = DesktopTypography::lineHeight(position);
    painter.setFont(total);
    painter.setPen(dark ? QColor::fromRgba(0x80FFFFFF) : QColor::fromRgba(0x66000000));
    painter.drawText(QRectF(strip.right() - totalW - 1, timesTop, totalW + 1, timesH), Qt::AlignRight | Qt::AlignVCenter, totalText);
    painter.setFont(position);
    painter.setPen(dark ? QColor::fromRgba(0xB3FFFFFF) : QColor::fromRgba(0x99000000));
    painter.drawText(QRectF(strip.left(), timesTop, strip.width() - totalW - 1, timesH), Qt::AlignRight | Qt::AlignVCenter,
                     formatDuration(_position));
    if (_errorMessage) {
        painter.setFont(errorFont());
        QColor red(Qt::red);
        red.setAlphaF(0.8F);
        painter.setPen(red);
        const QRectF line(strip.left(), timesTop + timesH + kErrorGap, strip.width(), DesktopTypography::lineHeight(errorFont()));
        // A long error is cut to the strip's width here; hitTest() hands out the full text with
        // its hit.
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(errorFont()).elidedText(*_errorMessage, Qt::ElideRight, line.width()));
    }
    painter.restore();
}

HistoryHit VoiceMessagePlayer::hitTest(QPointF local, const QSizeF &size) const
{
    // While loading, the button answers as plain bubble, so activate() ignores the tap.
    if (buttonRect(size).contains(local))
        return {_isLoading ? HistoryHit::Kind::Bubble : HistoryHit::Kind::VoiceButton};
    const QRectF strip = waveformRect(size);
    if (strip.contains(local)) {
        // Without a known duration there is nothing to seek in, so the strip counts as bubble.
        // Otherwise a tap 50 px into a 200 px strip gives a fraction of 0.25.
        HistoryHit hit{_duration > 0 ? HistoryHit::Kind::VoiceWaveform : HistoryHit::Kind::Bubble};
        hit.fraction = (local.x() - strip.left()) / strip.width();
        return hit;
    }
    return {HistoryHit::Kind::Bubble, {}, -1, _errorMessage.value_or(QString())};
}

// Hits of other kinds fall through without effect, so the fraction is used only when the strip was
// seekable.
void VoiceMessagePlayer::activate(const HistoryHit &hit, const AttachmentTileActions &actions)
{
    Q_UNUSED(actions);
    if (hit.kind == HistoryHit::Kind::VoiceButton)
        togglePlayPause();
    else if (hit.kind == HistoryHit::Kind::VoiceWaveform)
        seekToFraction(hit.fraction);
}
