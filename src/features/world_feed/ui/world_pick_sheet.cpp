/*
 * Shows a two-row sheet at the bottom of a window and returns the chosen row as a string. ask()
 * builds the sheet and opens it in a modal; a row's click emits picked(), which finishes the modal
 * with that string, and the awaited result becomes the answer.
 */
#include "features/world_feed/ui/world_pick_sheet.h"

#include "widgets/attach_glyphs.h"
#include "widgets/centred_modal.h"
#include "widgets/centred_modal_result.h"
#include "widgets/desktop_typography.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr double kPickSheetRadius = 20;
constexpr int kPickRowHeight = 52;
constexpr int kPickIcon = 24;

QPushButton *pickSheetRow(const QString &text, AttachGlyph glyph, const QColor &ink, const QColor &hover, QWidget *parent)
{
    auto *row = new QPushButton(text, parent);
    row->setCursor(Qt::PointingHandCursor);
    row->setFixedHeight(kPickRowHeight);
    row->setFont(DesktopTypography::sansFont(QFont::Medium, 15));
    row->setIcon(AttachGlyphs::pixmap(glyph, kPickIcon, ink, row->devicePixelRatioF()));
    row->setIconSize(QSize(kPickIcon, kPickIcon));
    // The hover colour is written with its alpha, as in #14ffffff for white at 20; the plain
    // name() would drop the alpha and give a solid bar.
    row->setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding-left:20px;border:none;border-radius:12px;color:%1;background:transparent;}"
                                      "QPushButton:hover{background:%2;}")
                           .arg(ink.name(), hover.name(QColor::HexArgb)));
    return row;
}

} // namespace

WorldPickSheet::WorldPickSheet(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("WorldPickSheet"));
    // Lets what lies behind the sheet show through outside the rounded top corners that
    // paintEvent() leaves unpainted.
    setAttribute(Qt::WA_TranslucentBackground);
    const QColor ink = dark ? QColor(0xe9, 0xed, 0xef) : QColor(0x11, 0x1b, 0x21);
    const QColor hover = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14);
    auto *column = new QVBoxLayout(this);
    // The top margin of 30 keeps the first row clear of the grab handle, which is painted from y
    // 10 to 14.
    column->setContentsMargins(12, 30, 12, 16);
    column->setSpacing(4);
    _photo = pickSheetRow(QStringLiteral("Photo"), AttachGlyph::photoLibrary, ink, hover, this);
    _video = pickSheetRow(QStringLiteral("Video"), AttachGlyph::videoCamera, ink, hover, this);
    column->addWidget(_photo);
    column->addWidget(_video);
    column->addStretch(1);
    connect(_photo, &QPushButton::clicked, this, [this] { Q_EMIT picked(QStringLiteral("photo")); });
    connect(_video, &QPushButton::clicked, this, [this] { Q_EMIT picked(QStringLiteral("video")); });
}

void WorldPickSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rounded at the top only: the sheet stands on the window's bottom edge.
    QPainterPath card;
    const QRectF box(rect());
    // The card is made 20 pixels taller than the widget, so its lower rounded corners fall outside
    // and are clipped. At height 176 it runs to 196 and the curve starts just at the edge.
    card.addRoundedRect(box.adjusted(0, 0, 0, kPickSheetRadius), kPickSheetRadius, kPickSheetRadius);
    painter.setClipRect(box);
    painter.fillPath(card, _dark ? QColor(0x1f, 0x2c, 0x34) : QColor(Qt::white));
    painter.setPen(Qt::NoPen);
    painter.setBrush(_dark ? QColor(0x86, 0x96, 0xa0) : QColor(0xc4, 0xcb, 0xd0));
    // Centred by half its width of 40: on a sheet 420 wide it runs from x 190 to 230.
    painter.drawRoundedRect(QRectF(box.center().x() - 20, 10, 40, 4), 2, 2);
}

QCoro::Task<std::optional<QString>> WorldPickSheet::ask(QWidget *context, bool dark)
{
    auto *sheet = new WorldPickSheet(dark);
    CentredModal *modal = CentredModal::open(context, sheet);
    modal->setAnchoredToBottom(true);
    modal->setWindowMargins(QSize(0, 0));
    connect(sheet, &WorldPickSheet::picked, modal, [modal](const QString &kind) { modal->finishWith(kind); });
    const QVariant answer = co_await centredModalResult(modal);
    // Closing without a row leaves an invalid variant, which is kept apart from a real string
    // here.
    if (!answer.isValid())
        co_return std::nullopt;
    co_return answer.toString();
}
