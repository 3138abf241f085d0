/*
 * Lets the user choose a part of a video and has the engine write that part to a file. After
 * construction a queued coroutine probes the video, opens the looping preview and swaps the
 * loading page for the panel; thumbnails follow on their own. Changes of the range or of the
 * exporting state go through sync(), which brings the length box, buttons and slider lock into
 * line. Confirming starts runTrim(), which hands the written file's path to the host's callback,
 * while pick() wraps the whole exchange in a modal and returns the path or nothing. Coroutines
 * check a QPointer after each wait, since the panel may be gone by then.
 */
#include "widgets/video_trimmer/video_trimmer_widget.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/session/next_emission.h"
#include "platform/media/media_prober.h"
#include "platform/media/trim_engine.h"
#include "platform/media/video_playback.h"
#include "widgets/centred_modal.h"
#include "widgets/centred_modal_result.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/snackbar_helper.h"
#include "widgets/video_trimmer/trim_range_slider.h"

#include <QBoxLayout>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolButton>

#include <algorithm>

namespace {

constexpr double kCardRadius = 16;
constexpr int kPanelInset = 16;
constexpr int kHeaderButton = 48;
constexpr double kPortraitAspect = 0.5625; // until the player tells the frame's own

} // namespace

// The looping preview: the player's newest frame fitted in, a ring until the first one.
class TrimmerPreview : public QWidget {
public:
    explicit TrimmerPreview(QWidget *parent) : QWidget(parent) { setFixedHeight(VideoTrimmerWidget::kPreviewHeight); }

    void setFrame(const QImage &frame)
    {
        _frame = frame;
        update();
    }
    // Matters only until the first frame arrives, as paintEvent() then uses that frame's own
    // proportions. Zero or a negative value falls back to portrait.
    void setAspect(double aspect) { _aspect = aspect > 0 ? aspect : kPortraitAspect; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const double aspect = _frame.isNull() ? _aspect : static_cast<double>(_frame.width()) / _frame.height();
        // Starts from the full height and shrinks to fit if that is too wide: at 300 by 200 an
        // aspect of 1.6 first gives 320 by 200, then 300 by 187.5, centred.
        QSizeF fitted(height() * aspect, height());
        fitted.scale(QSizeF(size()), Qt::KeepAspectRatio);
        const QRectF box(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
        QPainterPath clip;
        clip.addRoundedRect(box, 12, 12);
        painter.setClipPath(clip);
        painter.fillRect(box, Qt::black);
        if (!_frame.isNull()) {
            painter.drawImage(box, _frame);
            return;
        }
        // A turning ring's still: the preview is not playing yet.
        const QRectF ring(box.center() - QPointF(16, 16), QSizeF(32, 32));
        painter.setPen(QPen(QColor(255, 255, 255, 60), 3));
        painter.drawEllipse(ring);
        painter.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: this starts
        // at the top and runs three quarters of the way round clockwise.
        painter.drawArc(ring, 90 * 16, -270 * 16);
    }

private:
    QImage _frame;
    double _aspect = kPortraitAspect;
};

// "Selected Duration:" and the length, "Max allowed: " and the maximum, and the warning line
// when the length is over it; edged and tinted green, or red when over.
class TrimLengthBox : public QWidget {
public:
    TrimLengthBox(const TrimmerStyle &style, QWidget *parent) : QWidget(parent), _style(style) {}

    void present(qint64 selectedSeconds, int maxSeconds)
    {
        _selected = selectedSeconds;
        _max = maxSeconds;
        // The heights follow the rows in paintEvent(): the second row ends at 58 and the warning
        // row at 86, so each height leaves 8 below the last row.
        setFixedHeight(tooLong() ? 94 : 66);
        update();
    }
    [[nodiscard]] bool tooLong() const { return _selected > _max; }
    // paintEvent() picks these lines by position, so their order is fixed; a fourth line exists
    // only when the selection is too long.
    [[nodiscard]] QStringList lines() const
    {
        QStringList lines{QStringLiteral("Selected Duration:"), TrimRange::formatDuration(_selected),
                          QStringLiteral("Max allowed: ") + TrimRange::formatDuration(_max)};
        if (tooLong())
            lines.append(QStringLiteral("Please adjust trim range to ") + TrimRange::formatDuration(_max) + QStringLiteral(" or less"));
        return lines;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor tone = tooLong() ? _style.bad : _style.good;
        QColor wash = tone;
        wash.setAlphaF(0.1f);
        painter.setPen(QPen(tone, 1));
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        const QStringList text = lines();
        // The caption and the selected length share this row, one aligned left and the other
        // right; the later rows are the same rectangle moved down.
        const QRectF row(14, 10, width() - 28, 22);
        painter.setFont(DesktopTypography::sansFont(QFont::Medium, 14));
        painter.setPen(_style.ink);
        painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, text.at(0));
        painter.setFont(DesktopTypography::sansFont(QFont::Bold, 15));
        painter.setPen(tone);
        painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, text.at(1));
        painter.setFont(DesktopTypography::sansFont(QFont::Normal, 12));
        painter.setPen(_style.muted);
        painter.drawText(row.translated(0, 26), Qt::AlignLeft | Qt::AlignVCenter, text.at(2));
        if (text.size() > 3) {
            const QRectF warning = row.translated(0, 54);
            paintWarningSign(painter, QRectF(warning.left(), warning.center().y() - 8, 17, 16));
            painter.setPen(_style.warning);
            painter.drawText(warning.adjusted(24, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text.at(3));
        }
    }

private:
    void paintWarningSign(QPainter &painter, const QRectF &box) const
    {
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.right(), box.bottom());
        triangle.lineTo(box.left(), box.bottom());
        triangle.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(_style.warning);
        painter.drawPath(triangle);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        // The round cap turns the single point below this stroke into the dot of the exclamation
        // mark.
        painter.drawLine(QPointF(box.center().x(), box.top() + 5), QPointF(box.center().x(), box.bottom() - 5.5));
        painter.drawPoint(QPointF(box.center().x(), box.bottom() - 2.5));
    }

    TrimmerStyle _style;
    qint64 _selected = 0;
    int _max = 0;
};

// The confirm button: its label, or while the copy is written a small white ring filling with
// the share done and that share in per cent.
class TrimmerConfirmButton : public QPushButton {
public:
    TrimmerConfirmButton(const TrimmerStyle &style, QWidget *parent) : QPushButton(parent), _style(style)
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(44);
    }

    // Takes the progress as a share from 0 to 1, not as a percentage. While busy the label set
    // with setText() is kept but not painted.
    void setBusy(bool busy, double progress)
    {
        _busy = busy;
        _progress = progress;
        update();
    }
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = _style.accent;
        // sync() also disables the button during an export; the fill then keeps its full strength
        // so that only an unavailable button looks faded.
        if (!isEnabled() && !_busy)
            fill.setAlphaF(0.4f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
        painter.setPen(Qt::white);
        painter.setFont(DesktopTypography::sansFont(QFont::DemiBold, 14));
        if (!_busy) {
            painter.drawText(rect(), Qt::AlignCenter, text());
            return;
        }
        // The cast cuts off the fraction, so 0.999 still reads 99% and 100% appears only once the
        // share reaches 1.
        const QString percent = QStringLiteral("%1%").arg(static_cast<int>(_progress * 100));
        const double textWidth = QFontMetricsF(painter.font()).horizontalAdvance(percent);
        const double ring = 18;
        // Centres ring, gap and text as one group: in a button 200 wide with a text of 30, the 18
        // ring and the gap of 8 leave 144, so the group starts at 72.
        const double left = (width() - ring - 8 - textWidth) / 2;
        const QRectF circle(left, (height() - ring) / 2, ring, ring);
        painter.setPen(QPen(QColor(255, 255, 255, 80), 2.5));
        painter.drawEllipse(circle);
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        // At least a twentieth of the circle is drawn, 18 degrees, so the arc is visible at zero
        // progress; a share of 0.5 gives 180 degrees clockwise from the top.
        painter.drawArc(circle, 90 * 16, -static_cast<int>(std::max(0.05, _progress) * 360 * 16));
        painter.drawText(QRectF(circle.right() + 8, 0, textWidth + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, percent);
    }

private:
    TrimmerStyle _style;
    bool _busy = false;
    double _progress = 0;
};

// Builds both pages up front. The child widgets made here without a parent are adopted by the
// panel when their layouts are attached, so Qt deletes them with it.
VideoTrimmerWidget::VideoTrimmerWidget(Deps deps, QString videoFile, int maxDurationSeconds, std::function<void(QString)> onTrimmed,
                                       std::function<void()> onCancel, bool dark, QWidget *parent)
    : QWidget(parent), _d(deps), _videoFile(std::move(videoFile)), _maxDurationSeconds(maxDurationSeconds), _onTrimmed(std::move(onTrimmed)),
      _onCancel(std::move(onCancel)), _style(TrimmerStyle::of(dark)), _pages(new QStackedLayout(this)), _close(new QToolButton),
      _previewView(new TrimmerPreview(nullptr)), _slider(new TrimRangeSlider(_style)), _length(new TrimLengthBox(_style, nullptr)),
      _cancel(new QPushButton(QStringLiteral("Cancel"))), _confirm(new TrimmerConfirmButton(_style, nullptr))
{
    setObjectName(QStringLiteral("VideoTrimmer"));
    setAttribute(Qt::WA_TranslucentBackground);

    auto *loading = new QWidget(this);
    loading->setFixedHeight(kLoadingHeight);
    auto *waiting = new QVBoxLayout(loading);
    waiting->addStretch(1);
    waiting->addWidget(new ProgressRing(36, loading), 0, Qt::AlignHCenter);
    auto *loadingText = new QLabel(QStringLiteral("Loading video..."), loading);
    loadingText->setStyleSheet(QStringLiteral("color:%1;").arg(_style.muted.name()));
    loadingText->setFont(DesktopTypography::sansFont(QFont::Normal, 14));
    waiting->addSpacing(12);
    waiting->addWidget(loadingText, 0, Qt::AlignHCenter);
    waiting->addStretch(1);
    // The first page added is the one shown, and initializeVideo() switches to index 1, so the
    // loading page must be added before the panel.
    _pages->addWidget(loading);

    auto *panel = new QWidget(this);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(kPanelInset, kPanelInset, kPanelInset, kPanelInset);
    column->setSpacing(14);
    auto *header = new QHBoxLayout;
    _close->setText(QStringLiteral("✕"));
    _close->setToolTip(QStringLiteral("Close"));
    _close->setFixedSize(kHeaderButton, kHeaderButton);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setStyleSheet(QStringLiteral("QToolButton{border:none;color:%1;font-size:18px;}").arg(_style.ink.name()));
    header->addWidget(_close);
    auto *title = new QLabel(QStringLiteral("Trim Video"), panel);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(DesktopTypography::sansFont(QFont::Bold, 18));
    title->setStyleSheet(QStringLiteral("color:%1;").arg(_style.ink.name()));
    header->addWidget(title, 1);
    // Balances the close button on the left, so the title is centred in the whole panel and not
    // just in the space left over.
    header->addSpacing(kHeaderButton);
    column->addLayout(header);
    column->addWidget(_previewView);
    column->addWidget(_slider);
    column->addWidget(_length);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _cancel->setCursor(Qt::PointingHandCursor);
    _cancel->setMinimumHeight(44);
    _cancel->setFont(DesktopTypography::sansFont(QFont::DemiBold, 14));
    _cancel->setStyleSheet(QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid %2;border-radius:12px;}"
                                          "QPushButton:disabled{color:%3;}")
                               .arg(_style.accent.name(), _style.line.name(), _style.muted.name()));
    buttons->addWidget(_cancel, 1);
    buttons->addWidget(_confirm, 2);
    column->addLayout(buttons);
    _pages->addWidget(panel);

    connect(_close, &QToolButton::clicked, this, &VideoTrimmerWidget::cancel);
    connect(_cancel, &QPushButton::clicked, this, &VideoTrimmerWidget::cancel);
    connect(_confirm, &QPushButton::clicked, this, &VideoTrimmerWidget::trimVideo);
    // Covers drags only: code that sets the slider's range itself must call sync() too, as
    // placeRange() does.
    connect(_slider, &TrimRangeSlider::rangeChanged, this, &VideoTrimmerWidget::sync);
    // From the event loop: a host hears onCancel only once it holds the panel.
    QMetaObject::invokeMethod(this, [this] { launchGuarded(initializeVideo(), QStringLiteral("Video trimmer load")); }, Qt::QueuedConnection);
}

VideoTrimmerWidget::~VideoTrimmerWidget() = default;

const TrimRange &VideoTrimmerWidget::range() const
{
    return _slider->range();
}

bool VideoTrimmerWidget::isTooLong() const
{
    return _slider->range().isTooLong(_maxDurationSeconds);
}

QPushButton *VideoTrimmerWidget::confirmButton() const
{
    return _confirm;
}

QStringList VideoTrimmerWidget::lengthLines() const
{
    return _length->lines();
}

// Works on a copy because the slider hands out its range as const. A placed range may exceed the
// maximum; sync() then shows the warning and disables confirming.
void VideoTrimmerWidget::placeRange(qint64 startMs, qint64 endMs)
{
    TrimRange placed = _slider->range();
    placed.place(startMs, endMs);
    _slider->setRange(placed);
    sync();
}

// Probes first, because the slider needs the duration, then waits for the player to open before
// showing the panel. A failure at either step shows an error and closes through cancel().
QCoro::Task<> VideoTrimmerWidget::initializeVideo()
{
    QPointer<VideoTrimmerWidget> self(this);
    try {
        const VideoProbe probe = co_await _d.prober->probe(_videoFile);
        // The panel may have been destroyed during the wait, so no member may be touched before
        // this check.
        if (!self)
            co_return;
        // Widened before multiplying: a limit of 3000000 seconds is 3000000000 ms, more than a
        // 32-bit int can hold.
        _slider->setRange(TrimRange(probe.durationMs, static_cast<qint64>(_maxDurationSeconds) * 1000));
        if (probe.frameSize.isValid() && probe.frameSize.height() > 0)
            _previewView->setAspect(static_cast<double>(probe.frameSize.width()) / probe.frameSize.height());
        // Without a source of players the panel still opens and can trim; the preview then keeps
        // showing its ring.
        if (_d.videos) {
            _preview = _d.videos->create();
            VideoPlayback *player = _preview.get();
            // These two results are shared with the player's connections, which stay in place
            // after this coroutine ends: each loop opens the file again, so references to locals
            // here would dangle.
            auto failure = std::make_shared<QString>();
            auto opened = std::make_shared<qint64>(-1);
            connect(player, &VideoPlayback::opened, player, [opened](qint64 durationMs) { *opened = durationMs; });
            // A failure ends the wait as an "opened" without a length.
            connect(player, &VideoPlayback::failed, player, [player, failure](const QString &error) {
                *failure = error;
                // The error is stored before this signal, since the signal can end the wait below
                // and the code there reads the message.
                Q_EMIT player->opened(-1);
            });
            connect(player, &VideoPlayback::frameChanged, this, [this, player] { _previewView->setFrame(player->currentFrame()); });
            // The preview plays the whole video round and round, whatever the range.
            connect(player, &VideoPlayback::finished, this, [this, player] { player->open(QUrl::fromLocalFile(_videoFile)); });
            player->open(QUrl::fromLocalFile(_videoFile));
            co_await NextEmission(player, &VideoPlayback::opened);
            if (!self)
                co_return;
            // Still -1 if opening failed, whether or not the player gave a message; the throw
            // leads to the same handling as a failed probe.
            if (*opened < 0)
                throw CorvessaException(failure->isEmpty() ? QStringLiteral("The video cannot be played") : *failure);
        }
        // trimVideo() refuses to run until this is set, so an export cannot start on a range whose
        // duration is not yet known.
        _initialized = true;
        _pages->setCurrentIndex(1);
        sync();
        updateGeometry();
        // Launched without waiting, so the range can already be dragged while the thumbnails are
        // being made.
        launchGuarded(loadFrames(probe.durationMs), QStringLiteral("Video trimmer frames"));
    } catch (...) {
        // If the panel has gone there is nobody to tell, and neither the message nor the host's
        // callback is attempted.
        if (self) {
            SnackbarHelper::showError(this, QStringLiteral("Failed to load video: ") + describeException(std::current_exception()));
            cancel();
        }
    }
}

QCoro::Task<> VideoTrimmerWidget::loadFrames(qint64 durationMs)
{
    QPointer<VideoTrimmerWidget> self(this);
    try {
        // Asks for images at 120, twice the strip's height of 60; the slider scales and crops them
        // to its tiles when painting.
        QList<QImage> frames = co_await _d.engine->thumbnails(_videoFile, durationMs, kThumbnailCount, TrimRangeSlider::kStripHeight * 2);
        if (self)
            _slider->setFrames(std::move(frames));
    } catch (...) {
        // The strip stays plain: the range can be chosen without it.
    }
}

void VideoTrimmerWidget::cancel()
{
    if (_onCancel)
        _onCancel();
}

// Derives the state of all the controls from the range and _exporting, so it must run after either
// changes. It can be called repeatedly without harm to a running export's progress, as the busy
// look is reset only when no export is under way.
void VideoTrimmerWidget::sync()
{
    const bool tooLong = isTooLong();
    _length->present(_slider->range().selectedSeconds(), _maxDurationSeconds);
    _confirm->setText(tooLong ? QStringLiteral("Duration too long") : QStringLiteral("Trim & Continue"));
    _confirm->setEnabled(!_exporting && !tooLong);
    _cancel->setEnabled(!_exporting);
    _slider->setLocked(_exporting);
    if (!_exporting)
        _confirm->setBusy(false, 0);
}

void VideoTrimmerWidget::trimVideo()
{
    // Checked here as well as through the button's enabled state, so a call by another route
    // cannot start a second export or one that is too long.
    if (_exporting || !_initialized || isTooLong())
        return;
    // Set before sync(), which reads it to disable both buttons and lock the slider, and before
    // the coroutine starts.
    _exporting = true;
    _progress = 0;
    _confirm->setBusy(true, 0);
    sync();
    launchGuarded(runTrim(), QStringLiteral("Video trimmer export"));
}

QCoro::Task<> VideoTrimmerWidget::runTrim()
{
    QPointer<VideoTrimmerWidget> self(this);
    // A copy, because the slider's own range could be replaced while the export is suspended.
    const TrimRange chosen = _slider->range();
    // Holds a guarded pointer and not a bare one: progress reported after the panel is destroyed
    // is dropped.
    std::function<void(double)> showProgress = [self](double share) {
        if (self) {
            self->_progress = share;
            self->_confirm->setBusy(true, share);
        }
    };
    try {
        const QString path = co_await _d.engine->exportRange(_videoFile, chosen.startMs(), chosen.endMs(), std::move(showProgress));
        if (!self)
            co_return;
        // The controls are released before the host is called, and the callback comes last because
        // it may close the panel. An empty path calls nobody and leaves the panel open for another
        // try.
        _exporting = false;
        sync();
        if (!path.isEmpty() && _onTrimmed)
            _onTrimmed(path);
    } catch (...) {
        // Unlike a failed load, a failed export keeps the panel open with the chosen range, so the
        // user can try again.
        if (self) {
            SnackbarHelper::showError(this, QStringLiteral("Failed to trim video: ") + describeException(std::current_exception()));
            _exporting = false;
            sync();
        }
    }
}

// Draws the card itself because the widget's background is translucent; outside the rounded
// corners whatever lies behind shows through.
void VideoTrimmerWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(_style.line, 1));
    painter.setBrush(_style.card);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

QCoro::Task<std::optional<QString>> VideoTrimmerWidget::pick(QWidget *context, Deps deps, QString videoFile, int maxDurationSeconds, bool dark)
{
    // The panel goes with its dialog; the callbacks reach the dialog only while it is open.
    auto dialog = std::make_shared<QPointer<CentredModal>>();
    // The callbacks are needed before the dialog exists, so they share a holder that is filled
    // once the modal is open. Until then, and after the dialog is destroyed, the pointer in it is
    // null and they do nothing.
    auto *panel = new VideoTrimmerWidget(
        deps, std::move(videoFile), maxDurationSeconds,
        [dialog](const QString &file) {
            if (*dialog)
                (*dialog)->finishWith(file);
        },
        [dialog] {
            if (*dialog)
                (*dialog)->dismiss();
        },
        dark);
    *dialog = CentredModal::open(context, panel);
    (*dialog)->setWindowMargins(QSize(kPanelInset, kPanelInset));
    const QVariant answer = co_await centredModalResult(*dialog);
    // An invalid answer means the dialog closed without a file, as after Cancel; callers get an
    // empty optional and not an empty path.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}
