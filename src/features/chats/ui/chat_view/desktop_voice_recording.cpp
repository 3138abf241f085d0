/*
 * Draws the controls for recording a voice note and for hearing it before it is sent. While
 * recording, a looping animation hands new target heights to a row of bars, and painting asks each
 * bar how far it has eased by the widget's clock; the elapsed time is pushed in from outside.
 * Afterwards a coroutine opens a sheet over the window and waits for its one answer. Inside the
 * sheet, clicks command the player and the player's signals set the cached state that is drawn, so
 * the display follows the player rather than the clicks.
 */
#include "features/chats/ui/chat_view/desktop_voice_recording.h"

#include "features/chats/ui/chat_view/composer_glyphs.h"
#include "features/chats/voice_note_files.h"
#include "platform/media/audio_player.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/glyph_grid.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

struct VoiceStyle {
    QColor accent{0x00, 0x80, 0x69};
    QColor red{0xF4, 0x43, 0x36};
    QColor discard;
    QColor ink;
    QColor muted;
    QColor ground;
    QColor border;
    static VoiceStyle of(bool dark)
    {
        VoiceStyle s;
        s.discard = dark ? QColor(0xE5, 0x73, 0x73) : QColor(0xD3, 0x2F, 0x2F);
        s.ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
        s.muted = dark ? QColor(0x86, 0x96, 0xA0) : QColor(0x66, 0x77, 0x81);
        s.ground = dark ? QColor(0x20, 0x2C, 0x33) : QColor(Qt::white);
        s.border = dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE9, 0xED, 0xEF);
        return s;
    }
};

enum class VoiceGlyph { discard, finish, play, pause };

// The shapes use fixed coordinates whatever the size of `box`, so fitting them to it is left to
// the grid. New glyphs should keep to the same range; the existing ones lie between 3.5 and 20.5.
void paintGlyph(QPainter &p, VoiceGlyph glyph, const QRectF &box, const QColor &color)
{
    const GlyphGrid grid(p, box);
    QPen pen(color, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
    case VoiceGlyph::discard: { // an outlined bin
        p.setPen(pen);
        // drawPath() also fills with the current brush, and a hovered button has just set that to
        // its disc colour, so it is cleared to keep the bin an outline.
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        p.drawLine(QPointF(9.5, 6.5), QPointF(10, 3.5));
        p.drawLine(QPointF(10, 3.5), QPointF(14, 3.5));
        p.drawLine(QPointF(14, 3.5), QPointF(14.5, 6.5));
        QPainterPath bin;
        bin.moveTo(6, 6.5);
        bin.lineTo(7, 20.5);
        bin.lineTo(17, 20.5);
        bin.lineTo(18, 6.5);
        p.drawPath(bin);
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
        break;
    }
    case VoiceGlyph::finish: {
        pen.setWidthF(2.6);
        p.setPen(pen);
        QPainterPath tick;
        tick.moveTo(5, 12.5);
        tick.lineTo(10, 17.5);
        tick.lineTo(19, 7);
        p.drawPath(tick);
        break;
    }
    case VoiceGlyph::play: {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        QPainterPath triangle;
        triangle.moveTo(8, 5);
        triangle.lineTo(19, 12);
        triangle.lineTo(8, 19);
        triangle.closeSubpath();
        p.drawPath(triangle);
        break;
    }
    case VoiceGlyph::pause:
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
        p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
        break;
    }
}

// A round icon button: a glyph on an optional filled disc, a hover tint.
class GlyphButton : public QAbstractButton {
public:
    GlyphButton(VoiceGlyph glyph, int diameter, int glyphSize, QColor ink, std::optional<QColor> fill, const QString &tip, QWidget *parent = nullptr)
        : QAbstractButton(parent), _glyph(glyph), _glyphSize(glyphSize), _ink(std::move(ink)), _fill(std::move(fill))
    {
        setFixedSize(diameter, diameter);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tip);
        setAccessibleName(tip);
    }
    void setGlyph(VoiceGlyph glyph)
    {
        _glyph = glyph;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A button with a fill always shows its disc and lightens it under the pointer; one
        // without shows a disc only under the pointer, in the glyph's own colour at 10% opacity.
        if (_fill || underMouse()) {
            QColor disc = _fill.value_or(_ink);
            if (!_fill)
                disc.setAlphaF(0.10F);
            else if (underMouse())
                disc = disc.lighter(110);
            p.setPen(Qt::NoPen);
            p.setBrush(disc);
            p.drawEllipse(QRectF(rect()));
        }
        const QRectF box((width() - _glyphSize) / 2.0, (height() - _glyphSize) / 2.0, _glyphSize, _glyphSize);
        paintGlyph(p, _glyph, box, _ink);
    }

private:
    VoiceGlyph _glyph;
    int _glyphSize;
    QColor _ink;
    std::optional<QColor> _fill;
};

// Integer division drops the part second, so 1999 ms counts as 1 second.
QString mmss(qint64 ms)
{
    return VoiceNoteFiles::formatDuration(ms / 1000);
}

} // namespace

// ---------------------------------------------------------------------------------------------

double EasedHeight::at(qint64 nowMs) const
{
    // Clamping holds the height at `_from` before the ease begins and at `_to` once kEaseMs has
    // passed. Easing from 10 to 20 since 1000: at 1025 progress is 0.25, the curve gives 0.125 and
    // the height is 11.25; at 1050 it is 15.
    const double progress = std::clamp(static_cast<double>(nowMs - _since) / kEaseMs, 0.0, 1.0);
    return _from + (_to - _from) * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(progress);
}

void EasedHeight::retarget(double target, qint64 nowMs)
{
    // An unchanged target must not restart the ease, or repeated calls would keep resetting its
    // start time.
    if (_placed && target == _to)
        return;
    // at() reads the old `_from`, `_to` and `_since`, so this has to run before they are
    // overwritten; the new ease then starts at the height now on screen. The first target is its
    // own start, so a bar does not grow from 0.
    _from = _placed ? at(nowMs) : target;
    _to = target;
    _since = nowMs;
    _placed = true;
}

RecordingWave::RecordingWave(QWidget *parent) : QWidget(parent), _loop(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("RecordingWave"));
    _loop->setStartValue(0.0);
    _loop->setEndValue(1.0);
    _loop->setDuration(kLoopMs);
    _loop->setLoopCount(-1);
    // The clock must run before the first followLoop(), which stamps the targets with its time.
    // That call places the bars, so the first paint already has heights to show.
    _clock.start();
    followLoop();
    connect(_loop, &QVariantAnimation::valueChanged, this, &RecordingWave::followLoop);
    _loop->start();
}

// Each frame of the loop gives every bar a new target height, which it eases to.
void RecordingWave::followLoop()
{
    const double t = _loop->currentValue().isValid() ? _loop->currentValue().toDouble() : 0.0;
    const qint64 now = _clock.elapsed();
    // A target is normally replaced on the next frame, well before its 100 ms are up, so the bars
    // trail the computed heights and smooth out their jumps.
    for (int i = 0; i < kBars; ++i)
        _heights[static_cast<size_t>(i)].retarget(barHeight(i, t), now);
    update();
}

double RecordingWave::barHeight(int index, double t)
{
    const double centreWeight = 1.0 - std::abs(index - 3.5) / 3.5 * 0.4;
    const double phase = std::fmod(t + 0.15 * index, 1.0);
    return std::clamp(centreWeight * 28.0 * (phase * 0.3 + 0.7) + 6.0, kMinHeight, kMaxHeight);
}

QSize RecordingWave::sizeHint() const
{
    return {kBars * 6, static_cast<int>(kMaxHeight)};
}

void RecordingWave::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qint64 now = _clock.elapsed();
    const double rowWidth = kBars * 6.0;
    // Each bar has a 6 px slot: 3 px of bar and 1.5 px either side for the glow. Starting 1.5 px
    // in makes the seven slots fill the 42 px row exactly.
    double x = (width() - rowWidth) / 2.0 + 1.5;
    QColor bar(0xF4, 0x43, 0x36);
    bar.setAlphaF(0.9F);
    QColor glow = bar;
    glow.setAlphaF(0.18F);
    for (int i = 0; i < kBars; ++i) {
        const double h = _heights[static_cast<size_t>(i)].at(now);
        const QRectF r(x, (height() - h) / 2.0, 3.0, h);
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawRoundedRect(r.adjusted(-1.5, -1.5, 1.5, 1.5), 3, 3);
        p.setBrush(bar);
        p.drawRoundedRect(r, 2, 2);
        x += 6.0;
    }
}

// ---------------------------------------------------------------------------------------------

DesktopVoiceRecordingBar::DesktopVoiceRecordingBar(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("VoiceRecordingBar"));
    const VoiceStyle style = VoiceStyle::of(dark);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(0);
    _discard = new GlyphButton(VoiceGlyph::discard, 40, 22, style.discard, std::nullopt, QStringLiteral("Discard recording"));
    row->addWidget(_discard);
    row->addSpacing(8);
    auto *dot = new QWidget;
    dot->setFixedSize(10, 10);
    dot->setObjectName(QStringLiteral("RecordingDot"));
    dot->setStyleSheet(QStringLiteral("#RecordingDot { background: %1; border-radius: 5px; }").arg(style.red.name()));
    row->addWidget(dot);
    row->addSpacing(8);
    _elapsed = new QLabel;
    // Qt 6.4 cannot ask a font for tabular figures, so the time is set in the shell's family,
    // whose digits all share one width: the time keeps its width as it counts. The widest time
    // keeps the bar from jumping should another family stand in.
    QFont figures(DesktopTypography::fontFamily());
    figures.setPixelSize(16);
    figures.setWeight(QFont::DemiBold);
    _elapsed->setFont(figures);
    _elapsed->setMinimumWidth(QFontMetrics(figures).horizontalAdvance(QStringLiteral("88:88")));
    QPalette ink = _elapsed->palette();
    ink.setColor(QPalette::WindowText, style.ink);
    _elapsed->setPalette(ink);
    row->addWidget(_elapsed);
    row->addSpacing(12);
    // Holding the only stretch in the row, the wave's cell takes the spare width, which keeps the
    // finish button at the right edge.
    row->addWidget(new RecordingWave, 1, Qt::AlignCenter);
    _finish = new GlyphButton(VoiceGlyph::finish, 40, 22, Qt::white, style.accent, QStringLiteral("Finish recording"));
    row->addWidget(_finish);
    connect(_discard, &QAbstractButton::clicked, this, &DesktopVoiceRecordingBar::discardRequested);
    connect(_finish, &QAbstractButton::clicked, this, &DesktopVoiceRecordingBar::finishRequested);
    setElapsedSeconds(0);
}

void DesktopVoiceRecordingBar::setElapsedSeconds(qint64 seconds)
{
    _elapsed->setText(VoiceNoteFiles::formatDuration(seconds));
}

QString DesktopVoiceRecordingBar::elapsedText() const
{
    return _elapsed->text();
}

void DesktopVoiceRecordingBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, 0, width(), 1), VoiceStyle::of(_dark).border);
}

// ---------------------------------------------------------------------------------------------

DesktopAudioPreviewWidget::DesktopAudioPreviewWidget(QString filePath, qint64 durationMs, AudioPlayer &player, bool dark, QWidget *parent)
    : QWidget(parent), _filePath(std::move(filePath)), _inputDurationMs(durationMs), _player(&player), _durationMs(durationMs)
{
    const VoiceStyle style = VoiceStyle::of(dark);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *play = new GlyphButton(VoiceGlyph::play, 48, 40, style.accent, std::nullopt, QStringLiteral("Play"));
    _play = play;
    row->addWidget(play, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    _slider = new QSlider(Qt::Horizontal);
    _slider->setObjectName(QStringLiteral("VoicePreviewSlider"));
    column->addWidget(_slider);
    auto *times = new QHBoxLayout;
    _position = new QLabel;
    _length = new QLabel;
    for (QLabel *label : {_position, _length}) {
        QFont small = label->font();
        small.setPixelSize(12);
        label->setFont(small);
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, style.muted);
        label->setPalette(pal);
    }
    times->addWidget(_position);
    times->addStretch(1);
    times->addWidget(_length);
    column->addLayout(times);
    row->addLayout(column, 1);

    // These handlers cache what the player reports and redraw. They do not check which file a
    // report is about, so the player should not be used for another one while this widget is open.
    // With `this` as context, the connections end with the widget.
    connect(&player, &AudioPlayer::playingChanged, this, [this](bool playing) {
        _isPlaying = playing;
        render();
    });
    connect(&player, &AudioPlayer::durationChanged, this, [this](qint64 ms) {
        _durationMs = ms;
        render();
    });
    connect(&player, &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        _positionMs = ms;
        render();
    });
    // Clearing `_started` makes the next click call play() with the file again instead of
    // resume(), and zeroing the position sends the slider back to the start.
    connect(&player, &AudioPlayer::finished, this, [this] {
        _started = false;
        _isPlaying = false;
        _positionMs = 0;
        render();
    });
    connect(play, &QAbstractButton::clicked, this, [this] {
        if (!_player)
            return;
        // `_isPlaying` changes only on the player's report, while `_started` is set by the click
        // itself; together they tell a paused file from one not yet begun.
        if (_isPlaying)
            _player->pause();
        else if (_started)
            _player->resume();
        else {
            _started = true;
            _player->play(QUrl::fromLocalFile(_filePath));
        }
    });
    // sliderMoved comes from the user dragging the handle, not from setValue(), so the position
    // updates in render() do not turn into seeks. The slider counts in milliseconds.
    connect(_slider, &QSlider::sliderMoved, this, [this](int ms) {
        if (_player)
            _player->seek(ms);
    });
    render();
}

DesktopAudioPreviewWidget::~DesktopAudioPreviewWidget()
{
    // The player is borrowed and may be gone already, in which case the QPointer is null. Pausing
    // here keeps the sound from outlasting its controls.
    if (_player && _isPlaying)
        _player->pause();
}

QString DesktopAudioPreviewWidget::positionText() const
{
    return _position->text();
}

QString DesktopAudioPreviewWidget::lengthText() const
{
    return _length->text();
}

void DesktopAudioPreviewWidget::render()
{
    const qint64 length = _durationMs < 1 ? _inputDurationMs : _durationMs;
    // The cast holds because the constructor puts nothing but a GlyphButton in `_play`.
    static_cast<GlyphButton *>(_play)->setGlyph(_isPlaying ? VoiceGlyph::pause : VoiceGlyph::play);
    _play->setToolTip(_isPlaying ? QStringLiteral("Pause") : QStringLiteral("Play"));
    const QSignalBlocker quiet(_slider);
    // The range is at least 0 to 1 even when the length is 0, and the value is held within the
    // length. With 5200 ms given, none reported and a position of 6000, the slider stops at 5200.
    _slider->setRange(0, static_cast<int>(qMax<qint64>(1, length)));
    _slider->setValue(static_cast<int>(qBound<qint64>(0, _positionMs, length)));
    _position->setText(mmss(_positionMs));
    _length->setText(mmss(length));
}

// ---------------------------------------------------------------------------------------------

namespace {

// The dimmed window with the sheet at its bottom edge; answers once.
class VoicePreviewSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 560;

    // Builds, fits and shows itself, so creating the object opens the sheet. It then owns itself:
    // the close() in answer() deletes it, or the parent does if the window goes first.
    VoicePreviewSheet(QWidget *window, const QString &path, AudioPlayer &player, qint64 durationMs, bool dark)
        : QWidget(window), _player(&player), _dark(dark)
    {
        setObjectName(QStringLiteral("VoicePreviewSheet"));
        setAttribute(Qt::WA_DeleteOnClose);
        setFocusPolicy(Qt::StrongFocus);
        const VoiceStyle style = VoiceStyle::of(dark);
        _panel = new QWidget(this);
        _panel->setObjectName(QStringLiteral("VoicePreviewPanel"));
        auto *column = new QVBoxLayout(_panel);
        column->setContentsMargins(20, 16, 20, 24);
        column->setSpacing(0);
        auto *handle = new QWidget;
        handle->setFixedSize(36, 4);
        handle->setObjectName(QStringLiteral("DragHandle"));
        handle->setStyleSheet(QStringLiteral("#DragHandle { background: %1; border-radius: 2px; }").arg(style.muted.name()));
        column->addWidget(handle, 0, Qt::AlignHCenter);
        column->addSpacing(16);
        auto *title = new QHBoxLayout;
        title->setSpacing(12);
        auto *mic = new QLabel;
        mic->setPixmap(ComposerGlyphs::pixmap(ComposerGlyph::microphone, 28, style.accent, devicePixelRatioF()));
        title->addWidget(mic);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new QLabel(QStringLiteral("Voice message"));
        QFont semi = name->font();
        semi.setPixelSize(16);
        semi.setWeight(QFont::DemiBold);
        name->setFont(semi);
        auto *length = new QLabel(mmss(durationMs));
        for (QLabel *label : {name, length}) {
            QPalette pal = label->palette();
            pal.setColor(QPalette::WindowText, label == name ? style.ink : style.muted);
            label->setPalette(pal);
        }
        texts->addWidget(name);
        texts->addWidget(length);
        title->addLayout(texts, 1);
        column->addLayout(title);
        column->addSpacing(20);
        preview = new DesktopAudioPreviewWidget(path, durationMs, player, dark);
        column->addWidget(preview);
        column->addSpacing(24);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(12);
        discard = new QPushButton(QStringLiteral("Discard"));
        send = new QPushButton(QStringLiteral("Send"));
        discard->setObjectName(QStringLiteral("VoiceDiscard"));
        send->setObjectName(QStringLiteral("VoiceSend"));
        for (QPushButton *b : {discard, send}) {
            b->setMinimumHeight(40);
            b->setCursor(Qt::PointingHandCursor);
            buttons->addWidget(b, 1);
        }
        column->addLayout(buttons);
        _panel->setStyleSheet(QStringLiteral("#VoicePreviewPanel { background: %1; border-top-left-radius: 16px; border-top-right-radius: 16px; }"
                                             "#VoiceDiscard { color: %2; background: transparent; border: 1px solid %3; border-radius: 20px; font-weight: 600; }"
                                             "#VoiceSend { color: white; background: %4; border: none; border-radius: 20px; font-weight: 600; }")
                                  .arg(style.ground.name(), style.accent.name(), style.border.name(), style.accent.name()));
        connect(discard, &QAbstractButton::clicked, this, [this] { answer(0); });
        connect(send, &QAbstractButton::clicked, this, [this] { answer(1); });
        // The sheet is in no layout, so it watches the window for resizes to keep covering it.
        window->installEventFilter(this);
        fitToWindow();
        show();
        // raise() puts the sheet above siblings made earlier, and it takes the focus so that
        // Escape reaches keyPressEvent().
        raise();
        setFocus();
    }

    // A sheet that goes with its window still answers, so whoever waits is never left waiting.
    ~VoicePreviewSheet() override
    {
        // There is no pause here because `preview` is a child, destroyed after this body, and its
        // own destructor pauses a player that is still playing.
        if (!_answered) {
            _answered = true;
            Q_EMIT answered(-1);
        }
    }

    DesktopAudioPreviewWidget *preview;
    QPushButton *discard;
    QPushButton *send;

Q_SIGNALS:
    // 1 "Send", 0 "Discard", -1 dismissed.
    void answered(int answer);

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0, 0, 0, _dark ? 140 : 90));
    }
    void mousePressEvent(QMouseEvent *) override { answer(-1); }
    // Other keys are not handed to QWidget, which would ignore them, so they stay accepted and
    // stop at the sheet instead of reaching the window behind.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Escape)
            answer(-1);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            fitToWindow();
        return QWidget::eventFilter(watched, event);
    }

private:
    void fitToWindow()
    {
        setGeometry(parentWidget()->rect());
        // In a window 1000 wide and 700 high, a panel 260 high is placed at x = 220, y = 440 with
        // the full 560 width; a window 400 wide gives it all 400 from x = 0.
        const int width = qMin(kMaxWidth, this->width());
        const int height = _panel->sizeHint().height();
        _panel->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
    }
    void answer(int value)
    {
        if (_answered)
            return;
        // Set before the signal, since emitting can run the waiting coroutine at once, and checked
        // by the destructor so that it does not answer again. The pause also comes first, so the
        // player has been told to stop before the caller goes on. close() defers the deletion to
        // the event loop, so the object is still whole when this returns.
        _answered = true;
        if (_player)
            _player->pause();
        Q_EMIT answered(value);
        close();
    }

    QPointer<AudioPlayer> _player;
    bool _dark;
    QWidget *_panel;
    bool _answered = false;
};

} // namespace

QCoro::Task<std::optional<bool>> showDesktopVoicePreviewSheet(QWidget *context, QString filePath, AudioPlayer *player, qint64 durationMs)
{
    if (!context || !player)
        co_return std::nullopt;
    auto *sheet = new VoicePreviewSheet(context->window(), filePath, *player, durationMs, DesktopTheme::isDark());
    // The sheet hangs on the window, not on `context`, so the view can vanish while the sheet is
    // still open. This pointer must be made before the wait to notice that.
    QPointer<QWidget> alive(context);
    // Do not touch `sheet` after this line: the answer may have come from its destructor.
    const int answer = co_await qCoro(sheet, &VoicePreviewSheet::answered);
    // Even "Send" counts as dismissed once the view is gone. Otherwise 1 gives true, 0 gives false
    // and -1 gives none.
    if (!alive || answer < 0)
        co_return std::nullopt;
    co_return answer == 1;
}

#include "desktop_voice_recording.moc"
