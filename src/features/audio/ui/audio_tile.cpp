/*
 * Draws one sound's card and swaps its play and stop pictures. The constructor lays out the badge,
 * the texts and the buttons from the entry once; after that setPreviewing() changes the pictures
 * when the owner says so. The card plays nothing itself: its two buttons are passed on as
 * previewClicked() and pickClicked().
 */
#include "features/audio/ui/audio_tile.h"

#include "widgets/desktop_shell_colors.h"
#include "widgets/shell_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kBadgeSize = 44;
constexpr int kButtonSize = 36;
constexpr int kIconSize = 22;

// A label that shows its text on one line, cut with an ellipsis to the width it is given.
class ElidedLine : public QLabel {
public:
    explicit ElidedLine(QString text) : _full(std::move(text))
    {
        setTextFormat(Qt::PlainText);
        // The Ignored policy lets the layout make the label narrower than its text; otherwise a
        // long name would force the card wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setToolTip(_full);
        setText(_full);
    }

protected:
    // Cuts from the full text rather than the one on show, so letters come back when the card
    // grows. Setting the text here does not feed back into the width, which under the Ignored
    // policy does not follow the text.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        setText(fontMetrics().elidedText(_full, Qt::ElideRight, event->size().width()));
    }

private:
    QString _full;
};

// Painted at twice its size to stay sharp on dense screens: 44 units become 88 pixels. The ratio
// is set before the painter opens, so the drawing is measured in units. The inset is 44 * 0.25 =
// 11, which leaves a 22 by 22 glyph in the middle.
QPixmap badgePixmap(bool previewing)
{
    constexpr double kRatio = 2.0;
    QPixmap pixmap(QSize(kBadgeSize, kBadgeSize) * kRatio);
    pixmap.setDevicePixelRatio(kRatio);
    // A new pixmap's content is undefined, and the corners outside the circle must stay clear.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(DesktopShellColors::accent));
    p.drawEllipse(QRectF(0, 0, kBadgeSize, kBadgeSize));
    constexpr double kInset = kBadgeSize * 0.25;
    ShellGlyphs::paint(p, previewing ? ShellGlyph::stop : ShellGlyph::musicNote, QRectF(kInset, kInset, kBadgeSize - 2 * kInset, kBadgeSize - 2 * kInset),
                       Qt::white);
    return pixmap;
}

QToolButton *iconButton(const QString &name, const QString &tip)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setAutoRaise(true);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Plain format, so an author's name that holds markup is shown as typed.
QLabel *plainLabel(const QString &text, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

QColor AudioTile::licenceColour(bool cc0, bool dark)
{
    if (cc0)
        return dark ? QColor(0x66, 0xBB, 0x6A) : QColor(0x2E, 0x7D, 0x32);
    return dark ? QColor(0xFF, 0xA7, 0x26) : QColor(0xEF, 0x6C, 0x00);
}

AudioTile::AudioTile(const AudioEntry &entry, bool dark, QWidget *parent)
    : QFrame(parent), _dark(dark), _badge(new QLabel), _preview(iconButton(QStringLiteral("audioPreviewButton"), QStringLiteral("Play preview")))
{
    setObjectName(QStringLiteral("audioTile"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);

    _badge->setObjectName(QStringLiteral("audioTileBadge"));
    _badge->setFixedSize(kBadgeSize, kBadgeSize);
    row->addWidget(_badge, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *name = new ElidedLine(entry.name());
    name->setObjectName(QStringLiteral("audioTileName"));
    texts->addWidget(name);
    texts->addWidget(plainLabel(QStringLiteral("by ") + entry.author() + QStringLiteral(" • ") + AudioEntry::lengthText(entry.durationSeconds()),
                                QStringLiteral("audioTileByline")));
    auto *licenceRow = new QHBoxLayout;
    licenceRow->setSpacing(6);
    QLabel *licence = plainLabel(entry.isCc0() ? QStringLiteral("CC0") : QStringLiteral("CC BY"), QStringLiteral("audioLicenceBadge"));
    // Selects the green or the orange badge rule of the screen's style sheet. It is set before the
    // label is first styled and not changed later, so no repolish is needed.
    licence->setProperty("cc0", entry.isCc0());
    licence->setToolTip(entry.licence());
    licenceRow->addWidget(licence);
    if (entry.attributionRequired()) {
        QLabel *info = plainLabel(QString(), QStringLiteral("audioAttributionIcon"));
        info->setToolTip(QStringLiteral("Attribution required"));
        info->setPixmap(ShellGlyphs::pixmap(ShellGlyph::infoOutline, 16, licenceColour(false, dark), 2.0));
        licenceRow->addWidget(info);
    }
    licenceRow->addStretch(1);
    texts->addLayout(licenceRow);
    // The texts get all the width that the badge and the buttons leave, and the name is cut to
    // that width.
    row->addLayout(texts, 1);

    QToolButton *pick = iconButton(QStringLiteral("audioPickButton"), QStringLiteral("Use this sound"));
    pick->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::check, kIconSize, QColor::fromRgba(DesktopShellColors::accent), 2.0)));
    row->addWidget(_preview);
    row->addWidget(pick);
    connect(_preview, &QToolButton::clicked, this, &AudioTile::previewClicked);
    connect(pick, &QToolButton::clicked, this, &AudioTile::pickClicked);
    // Fills in the pictures of the badge and the preview button, which have none until now.
    setPreviewing(false);
}

void AudioTile::setPreviewing(bool previewing)
{
    _previewing = previewing;
    _badge->setPixmap(badgePixmap(previewing));
    const QColor iconColour = _dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x3B, 0x4A, 0x54);
    _preview->setIcon(QIcon(ShellGlyphs::pixmap(previewing ? ShellGlyph::stop : ShellGlyph::play, kIconSize, iconColour, 2.0)));
    _preview->setToolTip(previewing ? QStringLiteral("Stop preview") : QStringLiteral("Play preview"));
}
