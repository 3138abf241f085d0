/*
 * Builds the host's dark panel for recording a live, fetching ingest addresses for an encoder and
 * restreaming to another address, and opens it in a modal at the bottom of the window. Its three
 * requests follow one path: a click handler checks `_busy`, a coroutine sets it and awaits the
 * repository, and the result is applied only if the widget still exists and its modal is open.
 * `_busy` is shared, so one request at a time runs across all three tools. New recording and
 * ingress states are also handed to the callbacks in `_inputs`. The ingress values feed the copy
 * rows, whose labels are also the keys by which the full values are looked up.
 */
#include "features/live/ui/host_stream_tools_sheet.h"

#include "core/async/launch.h"
#include "features/live/live_broadcast_repository.h"
#include "features/live/live_json.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_draggable_sheet.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kToolsBackground(0x1A, 0x1A, 0x1E);
const QColor kToolsMuted(255, 255, 255, 150);
const QColor kToolsRed(0xEF, 0x53, 0x50);
constexpr qint64 kToolsMessageMs = 4000;
// Masking shows four characters at each end, so only a value longer than these eight has something
// left to hide.
constexpr int kToolsMaskFrom = 8;

QLabel *toolsLabel(const QString &text, int size, int weight, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setFont(DesktopTypography::sansFont(weight, size));
    // The ARGB form keeps the alpha, which a plain `name()` would drop: `kToolsMuted`, with alpha
    // 150, becomes #96ffffff.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(color.name(QColor::HexArgb)));
    return label;
}

QFrame *toolsDivider()
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(255,255,255,28); border: none;"));
    return line;
}

// The sheet holding `content` as tall as the content wants, within its limits.
void fitToolsSheet(QWidget *content)
{
    // Climbs the parents to the nearest sheet and does nothing when there is none, as when the
    // constructor runs on a panel without a parent.
    for (QWidget *holder = content->parentWidget(); holder; holder = holder->parentWidget())
        if (auto *sheet = qobject_cast<DesktopDraggableSheet *>(holder)) {
            // The lower bound avoids dividing by zero. Content and handle of 420 px together in a
            // window of 840 give a fraction of 0.5.
            const int window = std::max(1, content->window()->height());
            sheet->setInitialFraction(double(content->sizeHint().height() + DesktopDraggableSheet::kHandleHeight) / window);
            return;
        }
}

} // namespace

// One tappable tool: an icon, a title and a subtitle, and a spinner at its end while busy.
class LiveToolsRow : public QAbstractButton {
public:
    using Icon = std::function<void(QPainter &, const QRectF &)>;
    explicit LiveToolsRow(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        // The painting uses fixed offsets within these 60 px: the title takes 10 to 32 and the
        // subtitle 32 to 50.
        setFixedHeight(60);
        setCursor(Qt::PointingHandCursor);
    }
    // Replaces the whole look in one go, so a caller must pass every part again even when only the
    // spinner changes.
    void setLook(Icon icon, QString title, QString subtitle, bool spinning)
    {
        _icon = std::move(icon);
        _title = std::move(title);
        _subtitle = std::move(subtitle);
        _spinning = spinning;
        update();
    }
    [[nodiscard]] const QString &title() const { return _title; }
    [[nodiscard]] const QString &subtitle() const { return _subtitle; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (_icon)
            _icon(p, QRectF(0, (height() - 24) / 2.0, 24, 24));
        p.setPen(Qt::white);
        p.setFont(DesktopTypography::sansFont(600, 15));
        // The text starts 16 px after the 24 px icon and stops 40 px short of the right edge,
        // which keeps it clear of the spinner.
        p.drawText(QRectF(40, 10, width() - 80, 22), Qt::AlignLeft | Qt::AlignVCenter, _title);
        p.setPen(kToolsMuted);
        p.setFont(DesktopTypography::sansFont(400, 12));
        p.drawText(QRectF(40, 32, width() - 80, 18), Qt::AlignLeft | Qt::AlignVCenter, _subtitle);
        if (_spinning) {
            p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree: this starts at twelve o'clock and
            // runs 270 degrees counter-clockwise, leaving a quarter open.
            p.drawArc(QRectF(width() - 22, (height() - 18) / 2.0, 18, 18), 90 * 16, 270 * 16);
        }
    }

private:
    Icon _icon;
    QString _title;
    QString _subtitle;
    bool _spinning = false;
};

// `_recording` and `_ingress` are read from `_inputs` after the move into it, and `_copyColumn` is
// built on `_copyRows`; members initialise in declaration order, so the class must keep declaring
// them in that order. The child widgets start without a parent and get one when the column layout
// takes them in.
HostStreamToolsSheet::HostStreamToolsSheet(LiveBroadcastRepository &repository, Inputs inputs, QWidget *parent)
    : QWidget(parent), _repository(repository), _inputs(std::move(inputs)), _recording(_inputs.recording), _ingress(_inputs.ingress),
      _record(new LiveToolsRow), _encoder(new LiveToolsRow), _copyRows(new QWidget), _copyColumn(new QVBoxLayout(_copyRows)), _restream(new QLineEdit),
      _restreamButton(new QPushButton(QStringLiteral("Start RTMP out")))
{
    setObjectName(QStringLiteral("HostStreamToolsSheet"));
    // A plain QWidget subclass paints a style sheet background only with this attribute. The
    // object name in the selector keeps that background off the children.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#HostStreamToolsSheet { background: %1; }").arg(kToolsBackground.name()));
    _record->setObjectName(QStringLiteral("liveToolsRecord"));
    _encoder->setObjectName(QStringLiteral("liveToolsEncoder"));
    connect(_record, &QAbstractButton::clicked, this, &HostStreamToolsSheet::toggleRecord);
    connect(_encoder, &QAbstractButton::clicked, this, &HostStreamToolsSheet::setupIngress);
    _copyColumn->setContentsMargins(40, 0, 0, 0);
    _copyColumn->setSpacing(8);
    _restream->setObjectName(QStringLiteral("liveToolsRestreamField"));
    _restream->setPlaceholderText(QStringLiteral("rtmp://…"));
    _restream->setFixedHeight(40);
    _restream->setFont(DesktopTypography::sansFont(400, 14));
    _restream->setStyleSheet(QStringLiteral("QLineEdit { background: rgba(255,255,255,18); color: white; border: 1px solid rgba(255,255,255,40);"
                                            " border-radius: 10px; padding: 0 12px; }"));
    _restreamButton->setObjectName(QStringLiteral("liveToolsRestreamButton"));
    _restreamButton->setFixedHeight(40);
    _restreamButton->setCursor(Qt::PointingHandCursor);
    _restreamButton->setFont(DesktopTypography::sansFont(600, 14));
    _restreamButton->setStyleSheet(QStringLiteral("QPushButton { background: #E53935; color: white; border: none; border-radius: 10px; }"
                                                  "QPushButton:disabled { background: rgba(229,57,53,90); color: rgba(255,255,255,120); }"));
    connect(_restreamButton, &QPushButton::clicked, this, &HostStreamToolsSheet::startRtmpOut);
    connect(_restream, &QLineEdit::returnPressed, this, &HostStreamToolsSheet::startRtmpOut);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 20);
    column->setSpacing(10);
    column->addWidget(toolsLabel(QStringLiteral("Stream tools"), 18, 700, Qt::white));
    column->addWidget(_record);
    column->addWidget(toolsDivider());
    column->addWidget(_encoder);
    column->addWidget(_copyRows);
    column->addWidget(toolsDivider());
    column->addWidget(toolsLabel(QStringLiteral("Restream to YouTube / Twitch / custom"), 13, 600, kToolsMuted));
    column->addWidget(_restream);
    column->addWidget(_restreamButton);
    column->addStretch(1);
    refresh();
    rebuildCopyRows();
}

// Nine characters, "abcdefghi", become "abcd…fghi"; eight or fewer come back whole. For display
// only: `copy` takes its text from `valueOf`.
QString HostStreamToolsSheet::masked(const QString &value)
{
    return value.size() > kToolsMaskFrom ? value.left(4) + QStringLiteral("…") + value.right(4) : value;
}

QWidget *HostStreamToolsSheet::recordRow() const
{
    return _record;
}

QString HostStreamToolsSheet::recordTitle() const
{
    return _record->title();
}

QWidget *HostStreamToolsSheet::encoderRow() const
{
    return _encoder;
}

// A panel that sits in no modal counts as open, so it also works when embedded directly. The
// coroutines ask this after each await, because a closed modal may still hold a living widget.
bool HostStreamToolsSheet::isOpen() const
{
    const CentredModal *modal = CentredModal::enclosing(this);
    return !modal || !modal->isClosed();
}

// Derives both rows and the restream button from `_recording`, `_ingress` and `_busy`, so it has
// to run after a change to any of them. Only the button is disabled while busy; the rows stay
// clickable and rely on the `_busy` check in their handlers.
void HostStreamToolsSheet::refresh()
{
    if (_recording)
        _record->setLook([](QPainter &p, const QRectF &box) {
            p.setPen(QPen(kToolsRed, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box.adjusted(4, 4, -4, -4), 3, 3);
        }, QStringLiteral("Stop recording"), QStringLiteral("Saves an MP4 on the server"), _busy);
    else
        _record->setLook([](QPainter &p, const QRectF &box) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            p.drawEllipse(box.adjusted(4, 4, -4, -4));
        }, QStringLiteral("Record this live"), QStringLiteral("Saves an MP4 on the server"), _busy);
    _encoder->setLook([](QPainter &p, const QRectF &box) { ShellGlyphs::paint(p, ShellGlyph::videoCamera, box, Qt::white); },
                      QStringLiteral("OBS / encoder (RTMP in)"),
                      _ingress.rtmpUrl ? QStringLiteral("Ready — tap to refresh") : QStringLiteral("Get a stream URL for OBS"), false);
    _restreamButton->setEnabled(!_busy);
}

void HostStreamToolsSheet::rebuildCopyRows()
{
    // Taking an item out of the layout does not delete its widget, so both are deleted here. This
    // happens at once, so a copy button's own click handler must not lead here: it would destroy
    // the button while it is still emitting.
    while (QLayoutItem *item = _copyColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QList<QPair<QString, QString>> rows = copyRows();
    for (const auto &[label, shown] : rows) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(toolsLabel(label, 11, 500, kToolsMuted));
        QLabel *value = toolsLabel(shown, 13, 500, Qt::white);
        value->setWordWrap(true);
        // Caps a long wrapped address at two lines; the copy button still yields all of it.
        value->setMaximumHeight(QFontMetrics(value->font()).lineSpacing() * 2);
        texts->addWidget(value);
        line->addLayout(texts, 1);
        auto *copyButton = new QToolButton;
        copyButton->setObjectName(QStringLiteral("liveToolsCopy"));
        copyButton->setToolTip(QStringLiteral("Copy"));
        copyButton->setAutoRaise(true);
        copyButton->setCursor(Qt::PointingHandCursor);
        copyButton->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::copy, 18, Qt::white, 2.0)));
        // The label is captured, not the shown text, so a click looks up the value held at that
        // moment, unmasked. The explicit `label = label` is needed because a structured binding
        // cannot be captured by name before C++20.
        connect(copyButton, &QToolButton::clicked, this, [this, label = label] { copy(label); });
        line->addWidget(copyButton);
        _copyColumn->addWidget(row);
    }
    // A hidden widget takes no room in the column, so an empty list leaves no gap.
    _copyRows->setVisible(!rows.isEmpty());
    // New rows make the sheet taller.
    fitToolsSheet(this);
}

// The RTMP URL decides whether there are rows at all: without it, a stream key or WHIP URL held
// alone is not listed. The other two are skipped when missing or empty.
QList<QPair<QString, QString>> HostStreamToolsSheet::copyRows() const
{
    QList<QPair<QString, QString>> rows;
    if (!_ingress.rtmpUrl)
        return rows;
    rows.append({QStringLiteral("RTMP URL"), *_ingress.rtmpUrl});
    if (_ingress.streamKey && !_ingress.streamKey->isEmpty())
        rows.append({QStringLiteral("Stream key"), masked(*_ingress.streamKey)});
    if (_ingress.whipUrl && !_ingress.whipUrl->isEmpty())
        rows.append({QStringLiteral("WHIP URL"), *_ingress.whipUrl});
    return rows;
}

// The labels must match those in `copyRows` letter for letter; one renamed in only one place would
// yield nothing here, and its copy button would silently do nothing.
std::optional<QString> HostStreamToolsSheet::valueOf(const QString &label) const
{
    if (label == u"RTMP URL")
        return _ingress.rtmpUrl;
    if (label == u"Stream key")
        return _ingress.streamKey;
    if (label == u"WHIP URL")
        return _ingress.whipUrl;
    return std::nullopt;
}

void HostStreamToolsSheet::copy(const QString &label)
{
    const std::optional<QString> value = valueOf(label);
    if (!value || value->isEmpty())
        return;
    // The whole value, never its masked form.
    QGuiApplication::clipboard()->setText(*value);
    tell(label + QStringLiteral(" copied"), false);
}

void HostStreamToolsSheet::tell(const QString &message, bool failure)
{
    if (failure)
        SnackbarHelper::showError(this, message);
    else
        SnackbarHelper::showSuccess(this, message, std::nullopt, kToolsMessageMs);
}

void HostStreamToolsSheet::toggleRecord()
{
    // A QCoro task runs at once up to its first suspension, so `_busy` is already set when this
    // handler returns and a second click is turned away.
    if (!_busy)
        launchGuarded(runToggleRecord(), QStringLiteral("Live tools recording"));
}

QCoro::Task<> HostStreamToolsSheet::runToggleRecord()
{
    // Becomes null if the widget is destroyed during the request. After the await, members are
    // reached only through it, since `this` may be dangling by then.
    QPointer<HostStreamToolsSheet> self(this);
    _busy = true;
    refresh();
    // Fixed before the await, so the new state and the message follow from the request that was
    // sent.
    const bool stopping = _recording;
    try {
        if (stopping)
            co_await _repository.stopEgress(_inputs.broadcastId);
        else
            co_await _repository.startRecording(_inputs.broadcastId);
        if (self && self->isOpen()) {
            self->_recording = !stopping;
            if (self->_inputs.onRecording)
                self->_inputs.onRecording(self->_recording);
            self->tell(stopping ? QStringLiteral("Recording stopped") : QStringLiteral("Recording started"), false);
        }
    } catch (...) {
        if (self && self->isOpen())
            self->tell(QStringLiteral("Recording failed: ") + describeException(std::current_exception()), true);
    }
    // Reached after success and failure alike; without it one failed request would leave all three
    // tools blocked.
    if (self && self->isOpen()) {
        self->_busy = false;
        self->refresh();
    }
}

void HostStreamToolsSheet::setupIngress()
{
    if (!_busy)
        launchGuarded(runSetupIngress(), QStringLiteral("Live tools ingress"));
}

QCoro::Task<> HostStreamToolsSheet::runSetupIngress()
{
    QPointer<HostStreamToolsSheet> self(this);
    _busy = true;
    refresh();
    try {
        // Repeating this is how "tap to refresh" works: the row asks again even when a URL is
        // already held.
        const QJsonObject answer = co_await _repository.createIngress(_inputs.broadcastId);
        if (self && self->isOpen()) {
            // A value the answer leaves out keeps the one held.
            auto take = [&answer](const char *key, std::optional<QString> &into) {
                if (const std::optional<QString> text = liveJsonText(answer.value(QLatin1String(key))))
                    into = *text;
            };
            // An answer with just a stream key replaces the key and leaves both URLs as they were.
            take("rtmp_url", self->_ingress.rtmpUrl);
            take("stream_key", self->_ingress.streamKey);
            take("whip_url", self->_ingress.whipUrl);
            // The copy rows are built from `_ingress`, so they are redone after all three values
            // are in. The encoder row's subtitle changes to "Ready" later, in the closing
            // `refresh`.
            self->rebuildCopyRows();
            if (self->_inputs.onIngress)
                self->_inputs.onIngress(self->_ingress);
        }
    } catch (...) {
        if (self && self->isOpen())
            self->tell(QStringLiteral("OBS setup failed: ") + describeException(std::current_exception()), true);
    }
    if (self && self->isOpen()) {
        self->_busy = false;
        self->refresh();
    }
}

void HostStreamToolsSheet::startRtmpOut()
{
    const QString address = _restream->text().trimmed();
    // Checked before `_busy`, so an empty field is reported even while another request runs.
    if (address.isEmpty()) {
        tell(QStringLiteral("Enter an RTMP URL"), true);
        return;
    }
    // Needed although the button is disabled while busy, because Enter in the field also leads
    // here.
    if (!_busy)
        launchGuarded(runRtmpOut(address), QStringLiteral("Live tools restream"));
}

// Takes the address by value: the coroutine outlives the caller's local string, and a reference to
// it would dangle after the first suspension.
QCoro::Task<> HostStreamToolsSheet::runRtmpOut(QString address)
{
    QPointer<HostStreamToolsSheet> self(this);
    _busy = true;
    refresh();
    try {
        co_await _repository.startRtmpOut(_inputs.broadcastId, address);
        if (self && self->isOpen())
            self->tell(QStringLiteral("RTMP stream started"), false);
    } catch (...) {
        if (self && self->isOpen())
            self->tell(QStringLiteral("RTMP out failed: ") + describeException(std::current_exception()), true);
    }
    if (self && self->isOpen()) {
        self->_busy = false;
        self->refresh();
    }
}

HostStreamToolsSheet *showLiveBroadcastHostToolsSheet(QWidget *context, LiveBroadcastRepository &repository, HostStreamToolsSheet::Inputs inputs)
{
    auto *content = new HostStreamToolsSheet(repository, std::move(inputs));
    auto *scroll = new QScrollArea;
    // Lets the content follow the viewport's width, so long values wrap instead of running out
    // sideways, where no scroll bar is offered.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: %1; }"
                                         "QScrollBar:vertical { background: transparent; width: 6px; margin: 0; }"
                                         "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 3px; min-height: 24px; }"
                                         "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
                             .arg(kToolsBackground.name()));
    scroll->setWidget(content);
    // As tall as its content wants, within the sheet's limits; always dark.
    auto *sheet = new DesktopDraggableSheet(scroll, true, context->window());
    // The constructor's own fitting found no sheet, so the height is set here, once the content
    // has the sheet among its parents and before the modal opens.
    fitToolsSheet(content);
    CentredModal *modal = CentredModal::open(context, sheet);
    // Black at 82 of 255, about a third opaque, so the live stays visible behind the sheet.
    modal->setScrim(QColor(0, 0, 0, 0x52));
    modal->setAnchoredToBottom(true);
    // The scroll area owns the content, so the caller must not delete the returned pointer and
    // should expect it to go away with the sheet.
    return content;
}
