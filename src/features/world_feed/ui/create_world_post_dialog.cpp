/*
 * Builds the composer card for a World post and carries the chosen file from pick or drop to the
 * uploader. Picked and dropped files alike end in applyMediaFile(), which sends videos through a
 * length check and a possible trim and takes photos as they are. sync() pushes the media, audio,
 * volume, drag and posting state from the members into the widgets. Coroutines that touch the card
 * after a wait test a QPointer to it first. Posting works on copies taken at the start, so it can
 * outlive the card.
 */
#include "features/world_feed/ui/create_world_post_dialog.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/media/image_loader.h"
#include "core/media/video_path.h"
#include "features/world_feed/ui/world_feed_glyphs.h"
#include "features/world_feed/ui/world_pick_sheet.h"
#include "features/world_feed/world_post_uploader.h"
#include "platform/files/file_picker.h"
#include "platform/media/video_playback.h"
#include "services/video_compression_service.h"
#include "widgets/attach_glyphs.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/snackbar_helper.h"

#include <QBoxLayout>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTextCursor>

namespace {

// One palette shared by the card and its media pane. composerColours() fills it by position, and
// as each field is a QColor, reordering them here would still compile and silently swap colours.
struct ComposerColours {
    QColor card, pane, ink, muted, line, accent, field;
};

ComposerColours composerColours(bool dark)
{
    if (dark)
        return {QColor(0x1f, 0x2c, 0x34), QColor(0x11, 0x1b, 0x21), QColor(0xe9, 0xed, 0xef), QColor(0x86, 0x96, 0xa0),
                QColor(0x2a, 0x39, 0x42), QColor(0x00, 0xa8, 0x84), QColor(0x2a, 0x39, 0x42)};
    return {QColor(Qt::white), QColor(0xf5, 0xf6, 0xf7), QColor(0x11, 0x1b, 0x21), QColor(0x66, 0x77, 0x81),
            QColor(0xe0, 0xe4, 0xe7), QColor(0x00, 0x80, 0x69), QColor(0xf0, 0xf2, 0xf5)};
}

// A picked photo is decoded once, at a size that covers the largest pane on a high-density
// screen: the pane's own size changes with every layout pass and window resize, and a picture
// keyed on it went blank until a new decode of the whole file came back.
constexpr QSize kComposerPhotoDecodeBox(1280, 1280);

// Feeds the file picker's filter only. applyMediaFile() sorts the file again with isVideoPath()
// and isImagePath(), so an extension added here must be known to those too, or the pick ends in
// the error message.
QStringList composerExtensions(bool video)
{
    return video ? QStringList{"mp4", "mov", "avi", "mkv", "webm", "m4v", "hevc"}
                 : QStringList{"jpg", "jpeg", "png", "gif", "webp", "heic", "heif", "bmp"};
}

QPushButton *composerPill(const QString &text, const QString &style, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(DesktopTypography::sansFont(QFont::DemiBold, 13));
    button->setStyleSheet(style);
    return button;
}

// A rounded outline of dashes 7 long with gaps of 5, measured along the outline.
void paintComposerDashes(QPainter &painter, const QRectF &box, const QColor &color, double width)
{
    QPainterPath outline;
    outline.addRoundedRect(box, 16, 16);
    QPen pen(color, width);
    pen.setCapStyle(Qt::FlatCap);
    // Qt counts dash lengths in pen widths, so the pixel lengths are divided by the width: 1.4
    // gives 5 and about 3.57, 2.2 gives about 3.18 and 2.27, and both draw 7 and 5. The flat cap
    // matters too, since a square or round one would lengthen each dash into its gap.
    pen.setDashPattern({7.0 / width, 5.0 / width});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(outline);
}

} // namespace

// The media side of the card: the drop zone while nothing is chosen, else the photo or the
// video's current frame fitted in, with "Replace" and "Remove"; the drop overlay over either.
class WorldComposerMediaPane : public QWidget {
public:
    // `images` may be null: the pane then requests no photo and shows the waiting spinner in its
    // place. The buttons are made here but wired by the dialog, through the public members.
    WorldComposerMediaPane(ImageLoader *images, bool dark, QWidget *parent) : QWidget(parent), _images(images), _c(composerColours(dark))
    {
        setObjectName(QStringLiteral("WorldComposerMediaPane"));
        const QString tonal = QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:18px;padding:8px 22px;}")
                                  .arg(QColor(_c.accent.red(), _c.accent.green(), _c.accent.blue(), 40).name(QColor::HexArgb), _c.accent.name());
        photo = composerPill(QStringLiteral("Photo"), tonal, this);
        video = composerPill(QStringLiteral("Video"), tonal, this);
        const QString chip = QStringLiteral("QPushButton{background:rgba(0,0,0,150);color:white;border:none;border-radius:15px;padding:6px 14px;}"
                                            "QPushButton:hover{background:rgba(0,0,0,190);}");
        replace = composerPill(QStringLiteral("Replace"), chip, this);
        remove = composerPill(QStringLiteral("Remove"), chip, this);
        // A decode requested in paintPreview() is announced by this signal, and the repaint then
        // looks in the cache again. With `this` as context the connection ends with the pane.
        if (_images)
            QObject::connect(_images, &ImageLoader::ready, this, qOverload<>(&QWidget::update));
    }

    void present(const std::optional<QString> &media, bool isVideo, bool dragging)
    {
        _media = media;
        _video = isVideo;
        _dragging = dragging;
        photo->setVisible(!media);
        video->setVisible(!media);
        replace->setVisible(media.has_value());
        remove->setVisible(media.has_value());
        place();
        update();
    }
    // `ready` stays false until the player reports that it has opened; until then paintPreview()
    // ignores `frame` and draws the black placeholder. Releasing the player passes a null image
    // and false.
    void setFrame(const QImage &frame, bool ready)
    {
        _frame = frame;
        _ready = ready;
        update();
    }

    QPushButton *photo;
    QPushButton *video;
    QPushButton *replace;
    QPushButton *remove;

protected:
    void resizeEvent(QResizeEvent *) override { place(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), _c.pane);
        if (_media)
            paintPreview(painter);
        else
            paintDropZone(painter);
        if (_dragging) {
            QColor tint = _c.accent;
            tint.setAlphaF(0.12);
            painter.fillRect(rect(), tint);
            painter.setPen(QPen(_c.accent, 3));
            painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
            const QRectF card(width() / 2.0 - 120, height() / 2.0 - 70, 240, 140);
            painter.setPen(Qt::NoPen);
            painter.setBrush(_c.card);
            painter.drawRoundedRect(card, 16, 16);
            WorldFeedGlyphs::add(painter, QRectF(card.center().x() - 16, card.top() + 18, 32, 32), _c.accent);
            painter.setPen(_c.ink);
            painter.setFont(DesktopTypography::sansFont(QFont::Bold, 16));
            painter.drawText(QRectF(card.left(), card.top() + 60, card.width(), 24), Qt::AlignCenter, QStringLiteral("Drop to attach"));
            painter.setPen(_c.muted);
            painter.setFont(DesktopTypography::sansFont(QFont::Normal, 13));
            painter.drawText(QRectF(card.left(), card.top() + 88, card.width(), 20), Qt::AlignCenter, QStringLiteral("Photos and videos supported"));
        }
    }

private:
    // The drop zone's box, centred with at least 24 px on each side. A pane of 460 by 360 gives
    // min(420, 412) by min(300, 312), so 412 by 300 at (24, 30). Painting and button placement
    // both use it, which keeps the buttons in step with the dashes.
    [[nodiscard]] QRect zone() const
    {
        const int w = std::min(420, width() - 48);
        const int h = std::min(300, height() - 48);
        return {(width() - w) / 2, (height() - h) / 2, w, h};
    }
    // Sets the browse buttons 6 px to either side of the zone's middle, both sized by the Photo
    // button's hint but at least 96 by 36. The chips are laid out from the right edge, Remove
    // first, because Replace is placed against its x.
    void place()
    {
        const QRect z = zone();
        const QSize p = photo->sizeHint().expandedTo(QSize(96, 36));
        photo->setGeometry(z.center().x() - p.width() - 6, z.bottom() - p.height() - 28, p.width(), p.height());
        video->setGeometry(z.center().x() + 6, z.bottom() - p.height() - 28, p.width(), p.height());
        const QSize r = replace->sizeHint();
        const QSize m = remove->sizeHint();
        remove->setGeometry(width() - 12 - m.width(), 12, m.width(), m.height());
        replace->setGeometry(remove->x() - 8 - r.width(), 12, r.width(), r.height());
    }
    void paintDropZone(QPainter &painter) const
    {
        const QRect z = zone();
        paintComposerDashes(painter, QRectF(z).adjusted(1, 1, -1, -1), _dragging ? _c.accent : _c.muted, _dragging ? 2.2 : 1.4);
        const QRectF badge(z.center().x() - 32, z.top() + 36, 64, 64);
        QColor wash = _c.accent;
        wash.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawEllipse(badge);
        WorldFeedGlyphs::explore(painter, badge.adjusted(16, 16, -16, -16), _c.accent);
        painter.setPen(_c.ink);
        painter.setFont(DesktopTypography::sansFont(QFont::Bold, 17));
        painter.drawText(QRectF(z.left() + 16, badge.bottom() + 16, z.width() - 32, 26), Qt::AlignCenter, QStringLiteral("Drag & drop a photo or video"));
        painter.setPen(_c.muted);
        painter.setFont(DesktopTypography::sansFont(QFont::Normal, 13));
        painter.drawText(QRectF(z.left() + 24, badge.bottom() + 46, z.width() - 48, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("World posts need media — drop a file here or browse."));
    }
    void paintPreview(QPainter &painter) const
    {
        const QRectF area = QRectF(rect()).adjusted(16, 16, -16, -16);
        QImage picture;
        if (_video) {
            picture = _ready ? _frame : QImage();
        } else if (_images) {
            // cached(), request() and failed() must be given the same box, or a finished decode
            // would be looked up under another size. A miss asks for the decode from within the
            // paint and goes on to the spinner or the broken-image icon.
            picture = _images->cached(*_media, kComposerPhotoDecodeBox);
            if (picture.isNull())
                _images->request(*_media, kComposerPhotoDecodeBox);
        }
        if (!picture.isNull()) {
            // Fits the whole picture into the area, enlarging small ones too: 1280 by 720 in 480
            // by 480 becomes 480 by 270, centred. The clip rounds the corners and must be switched
            // off afterwards, or it would cut the video badge drawn below.
            QSizeF fitted = picture.size();
            fitted.scale(area.size(), Qt::KeepAspectRatio);
            const QRectF target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2, fitted.width(), fitted.height());
            QPainterPath clip;
            clip.addRoundedRect(target, 12, 12);
            painter.setClipPath(clip);
            painter.drawImage(target, picture);
            painter.setClipping(false);
        } else if (!_video && _images && _images->failed(*_media, kComposerPhotoDecodeBox)) {
            const QRectF icon(area.center() - QPointF(24, 24), QSizeF(48, 48));
            AttachGlyphs::paint(painter, AttachGlyph::brokenImage, icon, _c.muted);
        } else if (!_video) {
            // Still decoding.
            WorldFeedGlyphs::spinner(painter, QRectF(area.center() - QPointF(16, 16), QSizeF(32, 32)), _c.accent, 0.3);
        } else {
            // A portrait frame until the player shows one, with a turning ring.
            const QRectF frame(area.center().x() - area.height() * 0.28, area.top(), area.height() * 0.5625, area.height());
            // The frame is 9:16, its width 0.5625 of its height, and 0.28 is about half of that,
            // which centres it: 640 high gives 360 wide, starting 179.2 left of the middle.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawRoundedRect(frame, 12, 12);
            WorldFeedGlyphs::spinner(painter, QRectF(frame.center() - QPointF(16, 16), QSizeF(32, 32)), Qt::white, 0.3);
        }
        if (_video) {
            const QRectF badge(16 + 12, height() - 16 - 12 - 28, 84, 28);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 150));
            painter.drawRoundedRect(badge, 14, 14);
            painter.setPen(Qt::white);
            painter.setFont(DesktopTypography::sansFont(QFont::DemiBold, 12));
            painter.drawText(badge, Qt::AlignCenter, QStringLiteral("▶  Video"));
        }
    }

    ImageLoader *_images;
    ComposerColours _c;
    std::optional<QString> _media;
    bool _video = false;
    bool _dragging = false;
    QImage _frame;
    bool _ready = false;
};

// Builds the media pane and the details, wires them up, runs sync() once to show the empty state,
// then starts fetching the limits. `deps` is moved into _d, so the code after that must read _d.
// The widgets belong to their Qt parents.
CreateWorldPostDialog::CreateWorldPostDialog(Deps deps, bool dark, QWidget *parent)
    : QWidget(parent), _d(std::move(deps)), _dark(dark), _close(new QPushButton(this)), _post(new QPushButton(QStringLiteral("Post"), this)),
      _postRing(new ProgressRing(18, _post)), _body(new QBoxLayout(QBoxLayout::LeftToRight)), _mediaPane(new WorldComposerMediaPane(_d.images, dark, this)),
      _details(new QWidget(this)), _caption(new QPlainTextEdit(_details)), _counter(new QLabel(_details)), _tip(new QLabel(_details))
{
    const ComposerColours c = composerColours(dark);
    setObjectName(QStringLiteral("CreateWorldPostDialog"));
    setAcceptDrops(true);
    setMaximumSize(920, 720);
    setMinimumSize(360, 480);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, c.card);
    palette.setColor(QPalette::WindowText, c.ink);
    palette.setColor(QPalette::Base, c.field);
    palette.setColor(QPalette::Text, c.ink);
    palette.setColor(QPalette::PlaceholderText, c.muted);
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(12, 12, 16, 12);
    header->setSpacing(12);
    _close->setObjectName(QStringLiteral("WorldComposerClose"));
    _close->setToolTip(QStringLiteral("Close"));
    _close->setText(QStringLiteral("✕"));
    _close->setFixedSize(36, 36);
    _close->setCursor(Qt::PointingHandCursor);
    _close->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:18px;color:%1;font-size:16px;}QPushButton:hover{background:%2;}")
                              .arg(c.ink.name(), c.line.name()));
    header->addWidget(_close);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Create World post"), this);
    title->setFont(DesktopTypography::sansFont(QFont::Bold, 18));
    auto *subtitle = new QLabel(QStringLiteral("Drop a photo or video anywhere, or browse"), this);
    subtitle->setFont(DesktopTypography::sansFont(QFont::Normal, 13));
    subtitle->setStyleSheet(QStringLiteral("color:%1;").arg(c.muted.name()));
    titles->addWidget(title);
    titles->addWidget(subtitle);
    header->addLayout(titles, 1);
    _post->setObjectName(QStringLiteral("WorldComposerPost"));
    _post->setFixedSize(88, 38);
    _post->setCursor(Qt::PointingHandCursor);
    _post->setFont(DesktopTypography::sansFont(QFont::DemiBold, 14));
    _post->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:19px;}"
                                        "QPushButton:disabled{background:%2;color:%3;}")
                             .arg(c.accent.name(), c.line.name(), c.muted.name()));
    // The ring is a child of the button and so uses its coordinates: (35, 10) centres 18 px in 88
    // by 38. If the button's size changes, these numbers must follow.
    _postRing->move((88 - 18) / 2, (38 - 18) / 2);
    header->addWidget(_post);
    layout->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:%1;").arg(c.line.name()));
    layout->addWidget(divider);
    layout->addLayout(_body, 1);

    auto *details = new QVBoxLayout(_details);
    details->setContentsMargins(20, 18, 20, 18);
    details->setSpacing(8);
    auto *captionLabel = new QLabel(QStringLiteral("Caption"), _details);
    captionLabel->setFont(DesktopTypography::sansFont(QFont::DemiBold, 14));
    details->addWidget(captionLabel);
    _caption->setObjectName(QStringLiteral("WorldComposerCaption"));
    _caption->setPlaceholderText(QStringLiteral("Say something about this post (optional)"));
    _caption->setFont(DesktopTypography::sansFont(QFont::Normal, 14));
    const int line = QFontMetrics(_caption->font()).lineSpacing();
    _caption->setMinimumHeight(line * 3 + 20);
    _caption->setMaximumHeight(line * 5 + 20);
    _caption->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:12px;padding:6px;}")
                                .arg(c.field.name(), c.ink.name(), c.line.name()));
    details->addWidget(_caption);
    _counter->setAlignment(Qt::AlignRight);
    _counter->setStyleSheet(QStringLiteral("color:%1;").arg(c.muted.name()));
    details->addWidget(_counter);

    // The audio widgets are made only when the caller supplied pickAudio, which is why sync()
    // tests _audioBox before it touches them.
    if (_d.pickAudio) {
        _audioBox = new QFrame(_details);
        _audioBox->setObjectName(QStringLiteral("WorldComposerAudio"));
        _audioBox->setStyleSheet(QStringLiteral("#WorldComposerAudio{border:1px solid %1;border-radius:12px;}").arg(c.line.name()));
        auto *audio = new QVBoxLayout(_audioBox);
        audio->setContentsMargins(4, 4, 4, 4);
        auto *row = new QHBoxLayout;
        _audioRow = new QPushButton(_audioBox);
        _audioRow->setObjectName(QStringLiteral("WorldComposerAudioRow"));
        _audioRow->setCursor(Qt::PointingHandCursor);
        _audioRow->setStyleSheet(QStringLiteral("QPushButton{text-align:left;border:none;padding:8px;color:%1;}").arg(c.ink.name()));
        _audioRow->setFont(DesktopTypography::sansFont(QFont::Normal, 13));
        row->addWidget(_audioRow, 1);
        _audioRemove = new QPushButton(QStringLiteral("✕"), _audioBox);
        _audioRemove->setToolTip(QStringLiteral("Remove audio"));
        _audioRemove->setFixedSize(32, 32);
        _audioRemove->setStyleSheet(QStringLiteral("QPushButton{border:none;color:#e53935;font-size:15px;}"));
        row->addWidget(_audioRemove);
        audio->addLayout(row);
        _volumeRow = new QWidget(_audioBox);
        auto *volume = new QHBoxLayout(_volumeRow);
        volume->setContentsMargins(8, 0, 8, 0);
        volume->addWidget(new QLabel(QStringLiteral("🔊"), _volumeRow));
        _volumeSlider = new QSlider(Qt::Horizontal, _volumeRow);
        _volumeSlider->setRange(0, 100);
        _volumeSlider->setSingleStep(5);
        _volumeSlider->setPageStep(5);
        _volumeSlider->setTickInterval(5);
        // Set before valueChanged is connected, so the handler and its sync() don't run while the
        // card is half built.
        _volumeSlider->setValue(_volume);
        volume->addWidget(_volumeSlider, 1);
        _volumeLabel = new QLabel(_volumeRow);
        _volumeLabel->setMinimumWidth(40);
        volume->addWidget(_volumeLabel);
        audio->addWidget(_volumeRow);
        _attribution = new QLabel(_audioBox);
        _attribution->setWordWrap(true);
        _attribution->setStyleSheet(QStringLiteral("background:rgba(255,152,0,40);color:#e65100;border-radius:8px;padding:8px;"));
        audio->addWidget(_attribution);
        details->addWidget(_audioBox);
        connect(_audioRow, &QPushButton::clicked, this, &CreateWorldPostDialog::chooseAudio);
        connect(_audioRemove, &QPushButton::clicked, this, &CreateWorldPostDialog::removeAudio);
        // The slider's steps don't bind a dragged handle, which can stop on any value. Integer
        // division brings it down to a multiple of 5, so 37 is stored and shown as 35.
        connect(_volumeSlider, &QSlider::valueChanged, this, [this](int value) {
            _volume = value / 5 * 5;
            sync();
        });
    }
    _tip->setText(QStringLiteral("Tip: you can drag a file from Explorer or Finder onto this window."));
    _tip->setWordWrap(true);
    _tip->setStyleSheet(QStringLiteral("color:%1;").arg(c.muted.name()));
    details->addWidget(_tip);
    details->addStretch();

    _body->addWidget(_mediaPane, 5);
    _body->addWidget(_details, 4);

    connect(_close, &QPushButton::clicked, this, &CreateWorldPostDialog::closeRequested);
    connect(_post, &QPushButton::clicked, this, &CreateWorldPostDialog::createPost);
    connect(_mediaPane->photo, &QPushButton::clicked, this, [this] { pickMedia(false); });
    connect(_mediaPane->video, &QPushButton::clicked, this, [this] { pickMedia(true); });
    connect(_mediaPane->replace, &QPushButton::clicked, this, &CreateWorldPostDialog::showPickSheet);
    connect(_mediaPane->remove, &QPushButton::clicked, this, &CreateWorldPostDialog::removeMedia);
    // When the text is cut, setPlainText() fires textChanged again and this handler runs nested;
    // by then the length is at the limit, so the branch is skipped and the recursion ends.
    // setPlainText() also sends the cursor to the start, hence the move to the end.
    connect(_caption, &QPlainTextEdit::textChanged, this, [this] {
        // The limit holds for typing and pasting alike.
        if (_caption->toPlainText().size() > WorldPostDraftRules::kCaptionLimit) {
            QTextCursor cursor = _caption->textCursor();
            _caption->setPlainText(_caption->toPlainText().left(WorldPostDraftRules::kCaptionLimit));
            cursor.movePosition(QTextCursor::End);
            _caption->setTextCursor(cursor);
        }
        sync();
    });
    sync();
    launchGuarded(loadUploadLimits(), QStringLiteral("World composer limits"));
}

// releasePreview() clears the pane's frame, so the pane must still exist. It does: child widgets
// are deleted in ~QWidget, after this body.
CreateWorldPostDialog::~CreateWorldPostDialog()
{
    releasePreview();
}

int CreateWorldPostDialog::maxDurationSeconds() const
{
    return uploadLimitDurationSeconds(_limits, QStringLiteral("world_feed"));
}

qint64 CreateWorldPostDialog::maxVideoBytes() const
{
    return uploadLimitBytes(_limits);
}

// Started by the constructor and not awaited, so the card can be used at once. The limits are read
// from _limits at each use, so a video checked before the answer comes is held to the defaults.
QCoro::Task<> CreateWorldPostDialog::loadUploadLimits()
{
    QPointer<CreateWorldPostDialog> self(this);
    try {
        const QJsonValue body = co_await _d.uploadLimits();
        if (self)
            _limits = parseUploadLimitsPayload(body);
    } catch (...) {
        // The defaults stand: 180 s and 200 MiB.
    }
}

// Call this after changing _media, _mediaIsVideo, _audio, _volume, _dragging or _posting; the
// widgets don't follow by themselves. It only reads those members, so an extra call costs no more
// than a repaint. While posting, the ring replaces the text on Post, and both Post and Close are
// disabled.
void CreateWorldPostDialog::sync()
{
    const bool hasMedia = _media.has_value();
    _mediaPane->present(_media, _mediaIsVideo, _dragging);
    _post->setEnabled(!_posting && hasMedia);
    _post->setText(_posting ? QString() : QStringLiteral("Post"));
    _postRing->setVisible(_posting);
    _close->setEnabled(!_posting);
    _counter->setText(QStringLiteral("%1/%2").arg(_caption->toPlainText().size()).arg(WorldPostDraftRules::kCaptionLimit));
    _tip->setVisible(!hasMedia);
    if (_audioBox) {
        _audioBox->setVisible(hasMedia && _mediaIsVideo);
        const QString name = _audio ? _audio->value(QStringLiteral("name")).toString() : QString();
        const QVariant by = _audio ? _audio->value(QStringLiteral("freesound_username")) : QVariant();
        _audioRow->setText(_audio ? QStringLiteral("♫  %1\n     by %2").arg(name.isEmpty() ? QStringLiteral("Audio") : name,
                                                                           by.isNull() || !by.isValid() ? QStringLiteral("Unknown") : by.toString())
                                  : QStringLiteral("♫  Add audio\n     Optional background music for your video"));
        _audioRemove->setVisible(_audio.has_value());
        _volumeRow->setVisible(_audio.has_value());
        _volumeLabel->setText(QString::number(_volume) + u'%');
        // Only a real boolean true counts; toBool() alone would also accept the number 1 or the
        // string "true".
        const bool credit = _audio && _audio->value(QStringLiteral("attribution_required")).typeId() == QMetaType::Bool
                            && _audio->value(QStringLiteral("attribution_required")).toBool();
        _attribution->setVisible(credit);
        if (credit)
            _attribution->setText(QStringLiteral("ⓘ  Attribution: ") + _audio->value(QStringLiteral("attribution_text")).toString());
    }
    update();
}

void CreateWorldPostDialog::paintEvent(QPaintEvent *)
{
    const ComposerColours c = composerColours(_dark);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = _dragging ? 2.5 : 1.0;
    painter.setPen(QPen(_dragging ? c.accent : c.line, width));
    painter.setBrush(c.card);
    // A stroke is centred on its path, so the box moves in by half the pen width, 1.25 while
    // dragging and 0.5 otherwise. Without that the outer half would be cut off at the widget's
    // edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2), 16, 16);
}

// Acts only when the width crosses kWideBodyFrom. Wide puts the halves side by side at 5 to 4;
// narrow stacks them, the pane fixed at 360 px and the details taking the rest. The stretch
// indexes rely on the pane being added to _body first.
void CreateWorldPostDialog::resizeEvent(QResizeEvent *)
{
    const bool wide = width() >= kWideBodyFrom;
    if (wide == _wide)
        return;
    _wide = wide;
    _body->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _body->setStretch(0, wide ? 5 : 0);
    _body->setStretch(1, wide ? 4 : 1);
    // setFixedHeight() sets minimum and maximum alike. QWIDGETSIZE_MAX lifts the upper bound but
    // also becomes the minimum, which the next statement has to undo so that the layout can size
    // the pane again.
    _mediaPane->setFixedHeight(wide ? QWIDGETSIZE_MAX : 360);
    if (wide)
        _mediaPane->setMinimumHeight(0);
}

void CreateWorldPostDialog::setDragging(bool dragging)
{
    _dragging = dragging;
    sync();
}

// Qt delivers the drop only if the enter was accepted, so leaving here without URLs both refuses
// the drag and keeps the highlight off.
void CreateWorldPostDialog::dragEnterEvent(QDragEnterEvent *event)
{
    if (!event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    setDragging(true);
}

void CreateWorldPostDialog::dragLeaveEvent(QDragLeaveEvent *)
{
    setDragging(false);
}

void CreateWorldPostDialog::dropEvent(QDropEvent *event)
{
    // toLocalFile() gives an empty string for a URL that is not a local file. Such entries stay in
    // the list, and filesDropped() tests the first one.
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        paths.append(url.toLocalFile());
    event->acceptProposedAction();
    filesDropped(paths);
}

// A drop sends no leave event, so the highlight has to be cleared here, even when the first path
// is empty and nothing else happens.
void CreateWorldPostDialog::filesDropped(const QStringList &paths)
{
    setDragging(false);
    // One post holds one file: the first one dropped.
    if (!paths.isEmpty() && !paths.first().isEmpty())
        launchGuarded(applyMediaFile(paths.first()), QStringLiteral("World composer drop"));
}

void CreateWorldPostDialog::pickMedia(bool video)
{
    launchGuarded(runPick(video), QStringLiteral("World composer pick"));
}

void CreateWorldPostDialog::showPickSheet()
{
    launchGuarded(runPickSheet(), QStringLiteral("World composer pick sheet"));
}

// The answer "video" opens the video picker, any other answer the photo picker, and no answer
// leaves the card as it was.
QCoro::Task<> CreateWorldPostDialog::runPickSheet()
{
    QPointer<CreateWorldPostDialog> self(this);
    const std::optional<QString> kind = co_await WorldPickSheet::ask(this, _dark);
    if (!self || !kind)
        co_return;
    co_await runPick(*kind == QLatin1String("video"));
}

// An empty list means nothing was chosen and ends quietly. `video` sets only the title and the
// filter: the file is sorted by its path afterwards, so a video picked under "Choose a photo" is
// still treated as a video.
QCoro::Task<> CreateWorldPostDialog::runPick(bool video)
{
    QPointer<CreateWorldPostDialog> self(this);
    const QString title = video ? QStringLiteral("Choose a video") : QStringLiteral("Choose a photo");
    try {
        const QStringList chosen = co_await _d.files->pickFiles(this, title, composerExtensions(video), QString());
        if (!self || chosen.isEmpty() || chosen.first().isEmpty())
            co_return;
        co_await applyMediaFile(chosen.first());
    } catch (...) {
        if (self)
            SnackbarHelper::showError(self, QStringLiteral("Failed to pick media: ") + describeException(std::current_exception()));
    }
}

// Takes the path by value, because a reference could dangle once the coroutine has waited. Video
// is tested first, so a path that passes both tests counts as a video. One that passes neither
// leaves the current choice and its preview alone.
QCoro::Task<> CreateWorldPostDialog::applyMediaFile(QString path)
{
    if (isVideoPath(path)) {
        releasePreview();
        co_await checkVideoAndTrim(path);
        co_return;
    }
    if (WorldPostDraftRules::isImagePath(path)) {
        releasePreview();
        _media = path;
        _mediaIsVideo = false;
        _audio.reset(); // a photo carries no sound
        sync();
        co_return;
    }
    SnackbarHelper::showError(this, QStringLiteral("Please use a photo or video file"));
}

// Makes a video the chosen media, but only once its length is known and a clip over the limit has
// been trimmed. _media is not touched before that, so an unchecked file cannot be posted. After a
// trim, preview and post both use the trimmed path.
QCoro::Task<> CreateWorldPostDialog::checkVideoAndTrim(QString path)
{
    QPointer<CreateWorldPostDialog> self(this);
    try {
        const qint64 durationMs = co_await probeVideoDurationMs(*_d.videos, QUrl::fromLocalFile(path));
        if (!self)
            co_return;
        const int limit = maxDurationSeconds();
        // Whole seconds are compared, so a fraction over the limit passes: with a limit of 180,
        // 180999 ms counts as 180 and is taken as it is, while 181000 ms goes to the trimmer.
        if (durationMs / 1000 > limit) {
            const std::optional<QString> trimmed = co_await _d.trimVideo(this, path, limit);
            if (!self || !trimmed)
                co_return;
            path = *trimmed;
        }
        _media = path;
        _mediaIsVideo = true;
        startPreview(path);
        sync();
    } catch (...) {
        if (self)
            SnackbarHelper::showError(self, QStringLiteral("Failed to open video: ") + describeException(std::current_exception()));
    }
}

// Releases the previous player first, so the card holds one at most. The handlers use the raw
// `player`, which works because deleting a sender drops its connections. The looping handler
// copies `path`, since the reference may not outlive this call.
void CreateWorldPostDialog::startPreview(const QString &path)
{
    releasePreview();
    if (!_d.videos)
        return;
    _preview = _d.videos->create();
    VideoPlayback *player = _preview.get();
    // Connected before open(), so a signal sent early is not lost. Frames that come before
    // opened() are passed on as not ready, and the pane holds them back.
    connect(player, &VideoPlayback::opened, this, [this] { _previewReady = true; });
    connect(player, &VideoPlayback::frameChanged, this, [this, player] { _mediaPane->setFrame(player->currentFrame(), _previewReady); });
    // The preview loops.
    connect(player, &VideoPlayback::finished, this, [player, path] { player->open(QUrl::fromLocalFile(path)); });
    player->open(QUrl::fromLocalFile(path));
}

// Moves the player out first, so _preview is already empty while pause() runs; the player is
// destroyed when this returns. Blanking the frame stops the pane from showing the last picture of
// a clip that is gone. With no player it just resets the pane.
void CreateWorldPostDialog::releasePreview()
{
    std::unique_ptr<VideoPlayback> player = std::move(_preview);
    _previewReady = false;
    _mediaPane->setFrame(QImage(), false);
    if (player)
        player->pause();
}

void CreateWorldPostDialog::removeMedia()
{
    releasePreview();
    _media.reset();
    _mediaIsVideo = false;
    // The track goes with the video, but _volume keeps its setting for the next one.
    _audio.reset();
    sync();
}

void CreateWorldPostDialog::chooseAudio()
{
    launchGuarded(runChooseAudio(), QStringLiteral("World composer audio"));
}

// No answer keeps the track already chosen, so opening the picker and leaving it loses nothing.
QCoro::Task<> CreateWorldPostDialog::runChooseAudio()
{
    QPointer<CreateWorldPostDialog> self(this);
    const std::optional<QVariantMap> picked = co_await _d.pickAudio(this);
    if (self && picked) {
        _audio = picked;
        sync();
    }
}

void CreateWorldPostDialog::removeAudio()
{
    _audio.reset();
    sync();
}

// sync() already disables Post in both of these cases, but the tests belong here too:
// runCreatePost() dereferences _media unchecked, and a second run during the first would post the
// file twice.
void CreateWorldPostDialog::createPost()
{
    if (!_media) {
        SnackbarHelper::showInfo(this, QStringLiteral("Add a photo or video to post"));
        return;
    }
    if (_posting)
        return;
    launchGuarded(runCreatePost(), QStringLiteral("World composer post"));
}

// Prepares the file, then hands it to the uploader, or on failure brings the card back. A video
// involves waits after which `this` may be gone, so from then on members are used only behind a
// test of `self`. A photo reaches the hand-over without waiting.
QCoro::Task<> CreateWorldPostDialog::runCreatePost()
{
    QPointer<CreateWorldPostDialog> self(this);
    // Pressing "Post" commits the post: everything the upload needs is taken now, so that it
    // goes on when the card is dismissed while the video compresses.
    const QString chosen = *_media;
    const bool video = _mediaIsVideo;
    const QString caption = _caption->toPlainText();
    const std::optional<QVariantMap> audio = _audio;
    const int volume = _volume;
    const qint64 maxBytes = maxVideoBytes();
    const Deps deps = _d;
    _posting = true;
    QString upload = chosen;
    try {
        if (video) {
            // With the player released, the pane falls back to its placeholder and spinner. The
            // sleep returns control to the event loop, so that this and the ring on Post can be
            // painted before compression starts.
            releasePreview();
            sync();
            co_await deps.clock->sleep(kCompressDelayMs);
            if (self && QFileInfo(chosen).size() > WorldPostDraftRules::kNoticeBytes)
                SnackbarHelper::showInfo(self, QStringLiteral("Compressing video so it can upload. 4K clips can take a minute."));
            upload = co_await deps.compressVideo(chosen, maxBytes);
            // Compression may still miss the limit. Throwing leads to the handler below, which
            // deletes the copy and tells the user.
            if (QFileInfo(upload).size() > maxBytes)
                throw VideoTooLargeException(maxBytes);
        }
        // The post is marked pending before the card asks to close. That request may lead to the
        // card's deletion, so the code after it uses locals only.
        deps.uploader->markPending();
        if (self) {
            _posting = false;
            Q_EMIT closeRequested();
        }
        // The upload is started but not awaited, so its own failure does not come back to the
        // handler below. The last argument is true when `upload` is a compressed copy rather than
        // the user's file; for a photo it is false.
        launchGuarded(deps.uploader->upload(WorldPostDraftRules::draft(upload, caption, audio, volume), upload != chosen),
                      QStringLiteral("World post upload"));
    } catch (...) {
        // Only a compressed copy may be deleted. If compression itself threw, `upload` still
        // equals `chosen` and the user's file stays.
        if (upload != chosen)
            QFile::remove(upload);
        deps.uploader->clearPending();
        if (self) {
            SnackbarHelper::showError(self, friendlyVideoUploadError(std::current_exception(), QStringLiteral("video")));
            _posting = false;
            // The player was released for compression, so the preview has to be opened anew.
            // _posting is cleared before sync(), or Post and Close would stay disabled.
            if (video)
                startPreview(chosen);
            sync();
        }
    }
}

// The dialog only emits closeRequested(), from its Close button and after a successful hand-over;
// this connection is what turns either into a dismissed modal.
void showCreateWorldPostDialog(QWidget *context, CreateWorldPostDialog *dialog)
{
    CentredModal *modal = CentredModal::open(context, dialog);
    modal->setWindowMargins(QSize(48, 36));
    QObject::connect(dialog, &CreateWorldPostDialog::closeRequested, modal, &CentredModal::dismiss);
}
