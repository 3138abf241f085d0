/*
 * Shows the files about to be sent in a modal card and returns the user's choices as a
 * MediaSendRequest, or nothing on cancel. show() reads the stored album choice, opens the dialog
 * and waits for the modal's answer. Inside, the file list, the current index and the album flag
 * are the state: handlers change them and then call refresh(), which brings chips, strip and
 * caption field in line. Captions are stored as they are typed, so refresh() can reload the field
 * without losing text. The caption list must stay as long as the file list.
 */
#include "features/chats/ui/media_preview/desktop_media_preview_dialog.h"

#include "core/media/image_loader.h"
#include "core/prefs/preferences.h"
#include "features/chats/ui/media_preview/media_preview_pager.h"
#include "features/chats/ui/media_preview/media_preview_strip.h"
#include "utils/clipboard_media_helper.h"
#include "widgets/attach_glyphs.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_switch.h"
#include "widgets/desktop_typography.h"
#include "widgets/theme_brightness.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb kPreviewAccent = 0xFF008069;
constexpr QRgb kDarkSurface = 0xFF202C33;
constexpr QRgb kDarkField = 0xFF2A3942;
constexpr QRgb kLightField = 0xFFF5F5F5;
constexpr QRgb kDarkChip = 0xFF2A3942;
constexpr QRgb kLightChip = 0xFFEEEEEE;
constexpr double kPreviewCardRadius = 12;
// The room the dialog keeps from the window's edges.
constexpr QSize kWindowMargins(24, 32);

// Black at alpha 222 of 255 is about 87 % opaque; the secondary colours below are 60 % white (153)
// and 54 % black (138).
QColor primaryText(bool dark)
{
    return dark ? QColor(Qt::white) : QColor(0, 0, 0, 222);
}

QColor secondaryText(bool dark)
{
    return dark ? QColor(255, 255, 255, 153) : QColor(0, 0, 0, 138);
}

QFont shellFont(double px, int weight = QFont::Normal)
{
    QFont f(DesktopTypography::fontFamily());
    // Pixel sizes are whole numbers, so the 11.5 asked for by the mode hint becomes 12.
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

// One of the two mode chips: a pill with an icon and a label, tinted in the accent colour while
// selected.
class ModeChip : public QAbstractButton {
public:
    ModeChip(AttachGlyph glyph, const QString &label, bool dark, QWidget *parent) : QAbstractButton(parent), _glyph(glyph), _dark(dark)
    {
        setText(label);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }

    [[nodiscard]] QSize sizeHint() const override
    {
        // Measured in DemiBold, the weight of the selected state, so the chip keeps its width when
        // selection changes. A label 40 px wide gives 14 + 16 + 6 + 40 + 14 = 90: padding, icon,
        // gap, label, padding.
        const QFontMetrics metrics(shellFont(13, QFont::DemiBold));
        return {14 + 16 + 6 + metrics.horizontalAdvance(text()) + 14, 8 + qMax(16, metrics.height()) + 8};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool selected = isChecked();
        QColor fill = QColor::fromRgba(kPreviewAccent);
        fill.setAlphaF(_dark ? 0.35f : 0.18f);
        if (!selected)
            fill = QColor::fromRgba(_dark ? kDarkChip : kLightChip);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 20, 20);
        const QColor iconColor = selected ? QColor::fromRgba(kPreviewAccent) : (_dark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138));
        const QColor labelColor = selected ? QColor::fromRgba(kPreviewAccent) : (_dark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 222));
        AttachGlyphs::paint(p, _glyph, QRectF(14, (height() - 16) / 2.0, 16, 16), iconColor);
        p.setPen(labelColor);
        p.setFont(shellFont(13, selected ? QFont::DemiBold : QFont::Medium));
        // Uses the same distances as sizeHint(): the label starts at 36, and a 90 px chip leaves
        // it 90 - 36 - 14 = 40 px. A change to one needs the same change in the other.
        p.drawText(QRectF(14 + 16 + 6, 0, width() - 36 - 14, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    AttachGlyph _glyph;
    bool _dark;
};

// The caption field: one line that grows to two, then scrolls.
class CaptionField : public QTextEdit {
public:
    explicit CaptionField(bool dark, QWidget *parent) : QTextEdit(parent)
    {
        setObjectName(QStringLiteral("mediaPreviewCaption"));
        // Pasted formatting is dropped, which suits a caption that is read back as plain text.
        setAcceptRichText(false);
        setFont(shellFont(14));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tab moves on to the next control instead of putting a tab character into the caption.
        setTabChangesFocus(true);
        const QColor fill = QColor::fromRgba(dark ? kDarkField : kLightField);
        setStyleSheet(QStringLiteral("QTextEdit { background: %1; color: %2; border: none; border-radius: 20px; padding: 10px 14px; }")
                          .arg(fill.name(QColor::HexArgb), primaryText(dark).name(QColor::HexArgb)));
        // The style sheet sets the colour of typed text; the placeholder gets its dimmer one from
        // the palette.
        QPalette pal = palette();
        pal.setColor(QPalette::PlaceholderText, secondaryText(dark));
        setPalette(pal);
        connect(document(), &QTextDocument::contentsChanged, this, [this] { fitLines(); });
        // No change has been signalled yet, so the starting height must be set by hand.
        fitLines();
    }

private:
    // Divides the document's height by the line spacing, rounding down, and keeps the result
    // between 1 and 2. With 18 px lines a 44 px document gives 2 lines and a field of 2 * 18 + 28
    // = 64 px; a 62 px document gives 3, cut to 2. The 28 px are for the padding, and qMax keeps
    // the divisor above zero.
    void fitLines()
    {
        const int line = fontMetrics().lineSpacing();
        const int lines = std::clamp(int(document()->size().height()) / qMax(1, line), 1, 2);
        setFixedHeight(lines * line + 20 + 8);
    }
};

} // namespace

// A single file that is neither picture nor video falls through to "Send media", as does an empty
// list. Two photos give "Send photos"; a photo with a video gives "Send media".
QString DesktopMediaPreviewDialog::defaultTitle(const QStringList &files)
{
    if (files.size() == 1) {
        if (ClipboardMediaHelper::isImagePath(files.first()))
            return QStringLiteral("Send photo");
        if (ClipboardMediaHelper::isVideoPath(files.first()))
            return QStringLiteral("Send video");
    }
    // all_of is true for an empty list, hence the separate test for emptiness.
    const bool allPictures = !files.isEmpty() && std::all_of(files.cbegin(), files.cend(), [](const QString &f) { return ClipboardMediaHelper::isImagePath(f); });
    return allPictures && files.size() > 1 ? QStringLiteral("Send photos") : QStringLiteral("Send media");
}

// Ends with nullopt when there are no files, when the context is missing or hidden, or when the
// dialog is cancelled. `prefs` is used again after the wait, so it must live until the dialog has
// been answered; the same goes for `images`, which the open dialog uses.
QCoro::Task<std::optional<MediaSendRequest>> DesktopMediaPreviewDialog::show(QWidget *context, Preferences &prefs, ImageLoader *images,
                                                                                       QStringList files)
{
    if (files.isEmpty())
        co_return std::nullopt;
    QPointer<QWidget> view(context);
    // Album mode is the default until a choice has been stored.
    const bool stored = prefs.getBool(QString::fromLatin1(kAlbumPreference)).value_or(true);
    if (!view || !view->isVisible())
        co_return std::nullopt;
    const QString title = defaultTitle(files);
    // One file has no mode to choose, so the stored choice is ignored and album mode is used.
    const bool initial = files.size() < 2 ? true : stored;
    auto *dialog = new DesktopMediaPreviewDialog(files, title, initial, isDarkContext(view), images);
    CentredModal *modal = CentredModal::open(view, dialog);
    modal->setScrim(QColor(0, 0, 0, 138));
    modal->setWindowMargins(kWindowMargins);
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    // close() answers a cancel with an invalid QVariant, which ends here, before the preference is
    // written.
    if (!answer.isValid() || !answer.canConvert<MediaSendRequest>())
        co_return std::nullopt;
    const auto result = answer.value<MediaSendRequest>();
    prefs.setBool(QString::fromLatin1(kAlbumPreference), result.sendAsAlbum);
    co_return result;
}

DesktopMediaPreviewDialog::DesktopMediaPreviewDialog(QStringList files, QString title, bool initialSendAsAlbum, bool dark, ImageLoader *images,
                                                     QWidget *parent)
    : QWidget(parent), _files(std::move(files)), _title(std::move(title)), _sendAsAlbum(initialSendAsAlbum), _dark(dark), _images(images)
{
    setObjectName(QStringLiteral("mediaPreviewDialog"));
    setAttribute(Qt::WA_StyledBackground, false);
    // One empty caption per file, so that an index into _files is also valid in _captions.
    // removeCurrent() keeps the two lists in step.
    for (qsizetype i = 0; i < _files.size(); ++i)
        _captions.append(QString());
    if (_files.size() < 2)
        _sendAsAlbum = true;
    setMaximumSize(kMaxWidth, kMaxHeight);
    // The widgets must exist before refresh(), which writes to them without checking for null.
    buildLayout();
    refresh();
}

DesktopMediaPreviewDialog::~DesktopMediaPreviewDialog() = default;

// Asks for the largest size allowed; the layout may still shrink it in a small window.
QSize DesktopMediaPreviewDialog::sizeHint() const
{
    return {kMaxWidth, kMaxHeight};
}

// Creates the widgets and connections once. What depends on the number of files, the page or the
// mode is left to refresh(), so those rules are kept in one place.
void DesktopMediaPreviewDialog::buildLayout()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    _titleLabel = new QLabel(_title, this);
    _titleLabel->setObjectName(QStringLiteral("mediaPreviewTitle"));
    _titleLabel->setFont(shellFont(17, QFont::DemiBold));
    _titleLabel->setStyleSheet(QStringLiteral("color: %1;").arg(primaryText(_dark).name(QColor::HexArgb)));
    _position = new QLabel(this);
    _position->setObjectName(QStringLiteral("mediaPreviewPosition"));
    _position->setFont(shellFont(13));
    _position->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText(_dark).name(QColor::HexArgb)));
    auto *remove = new QToolButton(this);
    remove->setObjectName(QStringLiteral("mediaPreviewRemove"));
    remove->setToolTip(QStringLiteral("Remove"));
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    // Drawn at the screen's pixel ratio so that the icon stays sharp on a scaled display.
    remove->setIcon(AttachGlyphs::pixmap(AttachGlyph::trash, 20, secondaryText(_dark), devicePixelRatioF()));
    remove->setIconSize(QSize(20, 20));
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    _remove = remove;
    connect(_remove, &QAbstractButton::clicked, this, &DesktopMediaPreviewDialog::removeCurrent);
    header->addWidget(_titleLabel, 1);
    header->addWidget(_position);
    header->addWidget(_remove);
    column->addLayout(header);

    _chips = new QWidget(this);
    auto *chipsColumn = new QVBoxLayout(_chips);
    chipsColumn->setContentsMargins(0, 8, 0, 0);
    chipsColumn->setSpacing(6);
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(10);
    _albumChip = new ModeChip(AttachGlyph::photoLibrary, QStringLiteral("Album"), _dark, _chips);
    _albumChip->setObjectName(QStringLiteral("mediaPreviewAlbumChip"));
    _separateChip = new ModeChip(AttachGlyph::stackedRows, QStringLiteral("Separate"), _dark, _chips);
    _separateChip->setObjectName(QStringLiteral("mediaPreviewSeparateChip"));
    // Connected to clicked, not toggled: setChecked() in refresh() does not emit clicked, so
    // updating the chips cannot call back into setSendAsAlbum(). Clicking the chip that is already
    // selected unchecks it for a moment, and refresh() checks it again.
    connect(_albumChip, &QAbstractButton::clicked, this, [this] { setSendAsAlbum(true); });
    connect(_separateChip, &QAbstractButton::clicked, this, [this] { setSendAsAlbum(false); });
    chipRow->addStretch();
    chipRow->addWidget(_albumChip);
    chipRow->addWidget(_separateChip);
    chipRow->addStretch();
    chipsColumn->addLayout(chipRow);
    _modeHint = new QLabel(_chips);
    _modeHint->setObjectName(QStringLiteral("mediaPreviewModeHint"));
    _modeHint->setAlignment(Qt::AlignCenter);
    _modeHint->setFont(shellFont(11.5));
    _modeHint->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText(_dark).name(QColor::HexArgb)));
    chipsColumn->addWidget(_modeHint);
    column->addWidget(_chips);

    column->addSpacing(10);
    _pager = new MediaPreviewPager(_dark, _images, this);
    QPalette pagePalette = _pager->palette();
    pagePalette.setColor(QPalette::PlaceholderText, secondaryText(_dark));
    _pager->setPalette(pagePalette);
    _pager->setMinimumHeight(120);
    _pager->setFiles(_files, _current);
    // A turn that comes from the pager is passed on without animation; a tap on a thumbnail below
    // asks for one.
    connect(_pager, &MediaPreviewPager::pageTurned, this, [this](int index) { goToPage(index, false); });
    // The pager has the column's stretch, so spare height goes to the picture, and in a small
    // window it gives way down to its minimum of 120 px.
    column->addWidget(_pager, 1);

    _strip = new MediaPreviewStrip(_images, this);
    column->addSpacing(8);
    column->addWidget(_strip);
    connect(_strip, &MediaPreviewStrip::thumbTapped, this, [this](int index) { goToPage(index, true); });

    column->addSpacing(8);
    _caption = new CaptionField(_dark, this);
    // Saves on each edit, so paging, changing mode or sending needs no separate step to fetch the
    // text.
    connect(_caption, &QTextEdit::textChanged, this, &DesktopMediaPreviewDialog::storeCaptionField);
    column->addWidget(_caption);

    auto *viewOnceRow = new QHBoxLayout;
    viewOnceRow->setContentsMargins(0, 6, 0, 6);
    auto *viewOnceTexts = new QVBoxLayout;
    viewOnceTexts->setSpacing(0);
    auto *viewOnceTitle = new QLabel(QStringLiteral("View once"), this);
    viewOnceTitle->setFont(shellFont(14));
    viewOnceTitle->setStyleSheet(QStringLiteral("color: %1;").arg(primaryText(_dark).name(QColor::HexArgb)));
    auto *viewOnceSubtitle = new QLabel(QStringLiteral("Disappears after the recipient opens it once."), this);
    viewOnceSubtitle->setFont(shellFont(11));
    viewOnceSubtitle->setStyleSheet(QStringLiteral("color: %1;").arg(secondaryText(_dark).name(QColor::HexArgb)));
    viewOnceTexts->addWidget(viewOnceTitle);
    viewOnceTexts->addWidget(viewOnceSubtitle);
    _viewOnce = new DesktopSwitch(this);
    _viewOnce->setObjectName(QStringLiteral("mediaPreviewViewOnce"));
    _viewOnce->setCheckable(true);
    connect(_viewOnce, &QAbstractButton::toggled, this, [this](bool on) { _isViewOnce = on; });
    viewOnceRow->addLayout(viewOnceTexts, 1);
    viewOnceRow->addWidget(_viewOnce, 0, Qt::AlignVCenter);
    column->addLayout(viewOnceRow);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("mediaPreviewCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFont(shellFont(14, QFont::Medium));
    cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 8px 12px; }")
                              .arg(QColor::fromRgba(kPreviewAccent).name()));
    auto *send = new QPushButton(QStringLiteral("Send"), this);
    send->setObjectName(QStringLiteral("mediaPreviewSend"));
    send->setCursor(Qt::PointingHandCursor);
    send->setFont(shellFont(14, QFont::Medium));
    send->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 18px; background: %1; color: white; padding: 8px 20px; }")
                            .arg(QColor::fromRgba(kPreviewAccent).name()));
    _cancel = cancel;
    _send = send;
    connect(_cancel, &QAbstractButton::clicked, this, [this] { close(std::nullopt); });
    connect(_send, &QAbstractButton::clicked, this, &DesktopMediaPreviewDialog::send);
    buttons->addWidget(cancel);
    buttons->addWidget(send);
    column->addLayout(buttons);
}

QString DesktopMediaPreviewDialog::title() const
{
    return _titleLabel->text();
}

// Counts from 1 for the reader: index 0 of 3 files reads "1/3". A single file has no position
// text.
QString DesktopMediaPreviewDialog::positionText() const
{
    return _files.size() > 1 ? QStringLiteral("%1/%2").arg(_current + 1).arg(_files.size()) : QString();
}

QString DesktopMediaPreviewDialog::modeHint() const
{
    if (_files.size() < 2)
        return {};
    return _sendAsAlbum ? QStringLiteral("All %1 items sent in one message").arg(_files.size()) : QStringLiteral("Each item sent as its own message");
}

// isHidden() tells whether the widget itself was hidden, so the answer also holds while the dialog
// is not on screen, when isVisible() would be false.
bool DesktopMediaPreviewDialog::showsModeChips() const
{
    return !_chips->isHidden();
}

bool DesktopMediaPreviewDialog::showsStrip() const
{
    return !_strip->isHidden();
}

// Decides whether the caption field belongs to the album or to the current file. Loading and
// storing both ask here; if they disagreed, text would be saved under the wrong caption.
bool DesktopMediaPreviewDialog::editsAlbumCaption() const
{
    return _sendAsAlbum || _files.size() < 2;
}

// Call it after changing the files, the index or the mode. It does not update the pager, so
// goToPage() and removeCurrent() do that themselves first.
void DesktopMediaPreviewDialog::refresh()
{
    const bool several = _files.size() > 1;
    _position->setText(positionText());
    _position->setVisible(several);
    _chips->setVisible(several);
    _albumChip->setChecked(_sendAsAlbum);
    _separateChip->setChecked(!_sendAsAlbum);
    _modeHint->setText(modeHint());
    _strip->setVisible(several);
    _strip->setFiles(_files, _current);
    loadCaptionField();
}

void DesktopMediaPreviewDialog::loadCaptionField()
{
    // Keeps setPlainText() from reaching storeCaptionField() as if the user had typed. The field's
    // height still adapts, because that connection listens to the document, whose signals are not
    // blocked.
    const QSignalBlocker quiet(_caption);
    if (editsAlbumCaption()) {
        _caption->setPlaceholderText(QStringLiteral("Add a caption…"));
        _caption->setPlainText(_albumCaption);
    } else {
        _caption->setPlaceholderText(QStringLiteral("Caption for item %1…").arg(_current + 1));
        // value() gives an empty string for an index outside the list instead of failing. The
        // placeholder counts from 1, so index 1 reads "Caption for item 2…".
        _caption->setPlainText(_captions.value(_current));
    }
}

void DesktopMediaPreviewDialog::storeCaptionField()
{
    if (editsAlbumCaption())
        _albumCaption = _caption->toPlainText();
    else if (_current < _captions.size())
        _captions[_current] = _caption->toPlainText();
}

// Entry point for both pager and strip; an index outside the list changes nothing. _current is set
// before refresh(), which in separate mode loads the caption of that page.
void DesktopMediaPreviewDialog::goToPage(int index, bool animate)
{
    if (index < 0 || index >= _files.size())
        return;
    _current = index;
    _pager->setCurrent(index, animate);
    refresh();
}

// The album caption and the captions per file are stored apart, so switching modes back and forth
// brings back what was typed in each.
void DesktopMediaPreviewDialog::setSendAsAlbum(bool album)
{
    _sendAsAlbum = album;
    refresh();
}

// Removing the last remaining file counts as a cancel, so the dialog does not stay open with an
// empty list.
void DesktopMediaPreviewDialog::removeCurrent()
{
    if (_files.size() <= 1) {
        close(std::nullopt);
        return;
    }
    // Both lists lose the same index, otherwise later captions would move to the wrong files.
    _files.removeAt(_current);
    _captions.removeAt(_current);
    // After a removal the next file slides into the same index. Removing index 2 of 3 leaves two
    // files, and min(2, 1) moves back to index 1.
    _current = qMin(_current, int(_files.size()) - 1);
    if (_files.size() < 2)
        _sendAsAlbum = true;
    _pager->setFiles(_files, _current);
    refresh();
}

void DesktopMediaPreviewDialog::send()
{
    if (_files.isEmpty())
        return;
    MediaSendRequest result;
    result.files = _files;
    // Empty captions are kept as entries, so the request's captions still match its files by
    // index. The album caption goes along too, and sendAsAlbum tells the receiver which mode was
    // chosen.
    for (const QString &caption : std::as_const(_captions))
        result.captions.append(caption.trimmed());
    result.sendAsAlbum = _sendAsAlbum;
    result.albumCaption = _albumCaption.trimmed();
    result.isViewOnce = _isViewOnce;
    close(result);
}

// The first answer wins: a second click, or a cancel after a send, finds the flag set and is
// ignored. The result travels in a QVariant through the enclosing modal to the coroutine waiting
// in show().
void DesktopMediaPreviewDialog::close(const std::optional<MediaSendRequest> &result)
{
    if (_closed)
        return;
    _closed = true;
    if (CentredModal *modal = CentredModal::enclosing(this))
        modal->finishWith(result ? QVariant::fromValue(*result) : QVariant());
}

// The dialog paints its own card, since styled backgrounds are turned off in the constructor; the
// corners outside the 12 px curve stay unpainted.
void DesktopMediaPreviewDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_dark ? QColor::fromRgba(kDarkSurface) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()), kPreviewCardRadius, kPreviewCardRadius);
}
