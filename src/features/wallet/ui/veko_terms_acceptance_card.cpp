/*
 * Draws the terms text with a check box and a link, and passes what the user does on to the owner
 * as signals. A click on the box is only a request: the tick moves for good when the owner answers
 * with setAccepted, so an owner that does nothing leaves the box as it was.
 */
#include "features/wallet/ui/veko_terms_acceptance_card.h"

#include "features/wallet/ui/veko_sheet_parts.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/styled_label.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

VekoTermsAcceptanceCard::VekoTermsAcceptanceCard(bool accepted, bool dark, QWidget *parent) : QWidget(parent), _box(new QCheckBox), _dark(dark)
{
    setObjectName(QStringLiteral("VekoTermsAcceptanceCard"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    _box->setChecked(accepted);
    _box->setAccessibleName(QStringLiteral("Accept the Veko Wallet terms"));
    row->addWidget(_box, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    const QColor ink = dark ? QColor(0xD1, 0xD7, 0xDB) : QColor(0x3B, 0x4A, 0x54);
    QLabel *text = styledLabel(QStringLiteral("I agree to the Veko Wallet terms: coins are virtual, non-refundable except where required by "
                                              "law, and purchases are final."),
                               DesktopTypography::_sans(ink, 400, 13));
    text->setWordWrap(true);
    column->addWidget(text);
    const QColor link = DesktopTheme::current().scheme.primary;
    QLabel *terms = styledLabel(QStringLiteral("<a href=\"terms\" style=\"color:%1; text-decoration: underline;\">View full Terms</a>").arg(link.name()),
                                DesktopTypography::_sans(link, 600, 13));
    terms->setObjectName(QStringLiteral("vekoTermsLink"));
    terms->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The href is only a marker: QLabel does not open links itself unless told to, so a click
    // arrives here and the owner decides what to open.
    connect(terms, &QLabel::linkActivated, this, &VekoTermsAcceptanceCard::termsLinkClicked);
    column->addWidget(terms);
    row->addLayout(column, 1);
    // The box shows the stored choice: a click asks for the change and the sheet ticks it once stored.
    connect(_box, &QCheckBox::clicked, this, [this](bool checked) {
        // Qt has already flipped the box when clicked arrives, so `!checked` puts it back. On an
        // unticked box `checked` is true: the box returns to unticked, acceptedChanged(true) goes
        // out, and setAccepted(true) ticks it. setChecked does not emit clicked, so neither call
        // re-enters this handler.
        _box->setChecked(!checked);
        Q_EMIT acceptedChanged(checked);
    });
}

bool VekoTermsAcceptanceCard::accepted() const
{
    return _box->isChecked();
}

void VekoTermsAcceptanceCard::setAccepted(bool accepted)
{
    _box->setChecked(accepted);
}

void VekoTermsAcceptanceCard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(_dark ? QColor(0x3B, 0x4A, 0x54) : QColor(0xE0, 0xE4, 0xE7), 1));
    p.setBrush(_dark ? QColor(0x26, 0x35, 0x3D) : QColor(0xF7, 0xF8, 0xFA));
    // The half-pixel inset keeps the whole 1-pixel outline inside the widget; on the bare rect its
    // outer half would be clipped.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
