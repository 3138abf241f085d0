/*
 * Builds the list side of the shared media tabs: a scrolling column, the rows in it and the notice
 * for an empty tab. A row paints its icon, title, subtitle and divider itself, while its trailing
 * buttons are real child widgets placed by a layout. The layout knows nothing of the painted text,
 * so sizeHint and paintEvent both subtract the buttons' width and wrap the title with the same
 * helper. These two calculations have to change together, or the reserved height no longer fits
 * what is drawn.
 */
#include "features/media_gallery/ui/shared_media_lists.h"

#include "features/media_gallery/ui/media_viewer_chrome.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace {
constexpr int kLeading = 16;
constexpr int kRowIconSize = 24;
// 16 + 24 + 32 = 72 px, where both text lines begin.
constexpr int kTextLeft = kLeading + kRowIconSize + 32;
constexpr int kVertical = 10;

QColor titleColour(bool dark)
{
    return dark ? QColor(Qt::white) : QColor(0, 0, 0, 222);
}

QColor subtitleColour(bool dark)
{
    return dark ? QColor(255, 255, 255, 138) : QColor(0, 0, 0, 138);
}

QFont fontOf(int pixels)
{
    QFont font(DesktopTypography::fontFamily());
    font.setPixelSize(pixels);
    return font;
}

// `text` in at most `lines` lines of `width`, the last one cut with an ellipsis.
QStringList wrapped(const QString &text, const QFont &font, int width, int lines)
{
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QFontMetrics metrics(font);
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where the line breaks, so it has to be set before the line's length is
        // read.
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        // When text remains after the last permitted line, everything from that line's start is
        // elided, not just the words that fitted. The ellipsis then falls at the full width and
        // shows that the title goes on.
        if (out.size() == lines - 1 && line.textStart() + line.textLength() < text.size()) {
            out.append(metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width));
            break;
        }
        // Drops the space left at the break.
        out.append(part.trimmed());
    }
    layout.endLayout();
    return out;
}
} // namespace

SharedMediaEmptyNotice::SharedMediaEmptyNotice(MediaGlyph glyph, QString text, bool dark, int iconSize, int gap, int textPixels, QWidget *parent)
    : QWidget(parent), _glyph(glyph), _text(std::move(text)), _dark(dark), _iconSize(iconSize), _gap(gap), _textPixels(textPixels)
{
    setObjectName(QStringLiteral("sharedMediaEmpty"));
}

void SharedMediaEmptyNotice::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = fontOf(_textPixels);
    const QFontMetrics metrics(font);
    const int height = _iconSize + _gap + metrics.height();
    // The local height is that of the icon, gap and text together; this->height() is the widget's.
    const int top = (this->height() - height) / 2;
    MediaGlyphs::paint(p, _glyph, QRectF((width() - _iconSize) / 2.0, top, _iconSize, _iconSize),
                       _dark ? QColor(255, 255, 255, 97) : QColor(0xBD, 0xBD, 0xBD));
    p.setFont(font);
    p.setPen(_dark ? QColor(255, 255, 255, 179) : QColor(0x75, 0x75, 0x75));
    p.drawText(QRect(0, top + _iconSize + _gap, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop, _text);
}

SharedMediaRow::SharedMediaRow(MediaGlyph icon, QString title, QString subtitle, bool dark, QWidget *parent)
    : QWidget(parent), _icon(icon), _title(std::move(title)), _subtitle(std::move(subtitle)), _dark(dark)
{
    setObjectName(QStringLiteral("sharedMediaRow"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    // The leading stretch pushes buttons added later to the right edge.
    row->addStretch(1);
}

MediaViewerButton *SharedMediaRow::addButton(MediaGlyph glyph, const QString &label, const QString &name)
{
    auto *button = new MediaViewerButton(glyph, label, MediaViewerButton::Look::titleBar, this);
    button->setObjectName(name);
    button->setInk(_dark ? QColor(255, 255, 255, 179) : QColor(0x54, 0x65, 0x6F));
    // The cast relies on the constructor having installed a QHBoxLayout; another layout type there
    // would break it.
    static_cast<QHBoxLayout *>(layout())->addWidget(button);
    _buttons.append(button);
    return button;
}

int SharedMediaRow::buttonsWidth() const
{
    // 40 px is the side of a title bar button and 8 the layout's right margin, so two buttons take
    // 88. Keep this in step with both.
    return static_cast<int>(_buttons.size()) * 40 + 8;
}

QSize SharedMediaRow::sizeHint() const
{
    const QFontMetrics title(fontOf(15));
    const QFontMetrics subtitle(fontOf(11));
    // A 400 px row with two buttons leaves 400 - 72 - 88 = 240 px for text. The floor of 40 keeps
    // wrapping workable in very narrow rows. The height therefore depends on the row's current
    // width.
    const int textWidth = std::max(40, width() - kTextLeft - buttonsWidth());
    const int titleLines = static_cast<int>(wrapped(_title, fontOf(15), textWidth, 2).size());
    // Reserves at least one title line, and 2 px above the subtitle when there is one.
    const int height = 2 * kVertical + std::max(1, titleLines) * title.height() + (_subtitle.isEmpty() ? 0 : subtitle.height() + 2);
    return QSize(320, std::max(56, height));
}

void SharedMediaRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont titleFont = fontOf(15);
    const QFont subtitleFont = fontOf(11);
    const QFontMetrics titleMetrics(titleFont);
    const QFontMetrics subtitleMetrics(subtitleFont);
    const int textWidth = std::max(40, width() - kTextLeft - buttonsWidth());
    const QStringList lines = wrapped(_title, titleFont, textWidth, 2);
    const int blockHeight = static_cast<int>(lines.size()) * titleMetrics.height() + (_subtitle.isEmpty() ? 0 : subtitleMetrics.height() + 2);
    // Centres title and subtitle as one block; y then moves down past each title line, so the
    // subtitle follows one or two of them.
    int y = (height() - blockHeight) / 2;
    MediaGlyphs::paint(p, _icon, QRectF(kLeading, (height() - kRowIconSize) / 2.0, kRowIconSize, kRowIconSize), DesktopTheme::current().scheme.primary);
    p.setFont(titleFont);
    p.setPen(titleColour(_dark));
    for (const QString &line : lines) {
        p.drawText(QRect(kTextLeft, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += titleMetrics.height();
    }
    if (!_subtitle.isEmpty()) {
        p.setFont(subtitleFont);
        p.setPen(subtitleColour(_dark));
        p.drawText(QRect(kTextLeft, y + 2, textWidth, subtitleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   subtitleMetrics.elidedText(_subtitle, Qt::ElideRight, textWidth));
    }
    // The divider takes the row's own last pixel line, so the list needs no spacing between rows.
    p.fillRect(QRect(0, height() - 1, width(), 1), _dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE0, 0xE0, 0xE0));
}

void SharedMediaRow::mousePressEvent(QMouseEvent *event)
{
    // QWidget ignores presses by default, which would pass the press to the parent and keep the
    // matching release from coming here.
    event->accept();
}

void SharedMediaRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the row before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

SharedMediaList::SharedMediaList(const QString &objectName, QWidget *parent) : QScrollArea(parent), _column(new QWidget)
{
    setObjectName(objectName);
    setFrameShape(QFrame::NoFrame);
    // Lets the column follow the viewport's width, so rows stretch and wrap to the space there is.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    _column->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(_column);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(0);
    layout->addStretch(1);
    // The scroll area takes ownership of the column here. The layout is installed first because a
    // widget given its layout after this call would not show by itself.
    setWidget(_column);
    viewport()->setAutoFillBackground(false);
}

void SharedMediaList::addRow(SharedMediaRow *row)
{
    auto *layout = static_cast<QVBoxLayout *>(_column->layout());
    // Inserts before the trailing stretch, which must stay last to keep rows at the top: with two
    // rows the count is 3 and the new row goes to index 2. The column becomes the row's parent and
    // owner.
    layout->insertWidget(layout->count() - 1, row);
    _rows.append(row);
}
