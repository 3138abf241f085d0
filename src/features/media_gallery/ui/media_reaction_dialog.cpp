/*
 * Builds a card with one button per quick reaction and opens it as a modal over the given widget.
 * A click on a button finishes the modal with that button's text, so the caller learns the choice
 * from the returned modal and nothing is stored here.
 */
#include "features/media_gallery/ui/media_reaction_dialog.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_theme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace {

// The rounded card behind the row, in the dialog colour of the theme.
class ReactionCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesktopTheme::isDark() ? QColor(0x20, 0x2C, 0x33) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }
};

} // namespace

CentredModal *openMediaReactionDialog(QWidget *context)
{
    auto *card = new ReactionCard;
    card->setObjectName(QStringLiteral("mediaReactionDialog"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 20, 16, 20);
    row->setSpacing(4);
    // Kept because the buttons are created before the modal that their clicks must finish.
    QList<QPushButton *> buttons;
    for (const char *emoji : MediaReactions::kEmoji) {
        // The constants are UTF-8 bytes, so the text must be decoded as such for the emoji to
        // appear.
        auto *button = new QPushButton(QString::fromUtf8(emoji), card);
        button->setObjectName(QStringLiteral("reactionEmoji"));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(56, 56);
        button->setStyleSheet(QStringLiteral("QPushButton { font-size: 28px; border: none; border-radius: 28px; padding: 10px; }"
                                             "QPushButton:hover { background: rgba(128, 128, 128, 40); }"));
        row->addWidget(button);
        buttons.append(button);
    }
    CentredModal *modal = CentredModal::open(context, card);
    modal->setScrim(QColor(0, 0, 0, 138));
    // The emoji is copied into the handler. The modal is the connection's context, so the handler
    // is dropped once the modal is destroyed.
    for (QPushButton *button : buttons)
        QObject::connect(button, &QPushButton::clicked, modal, [modal, emoji = button->text()] { modal->finishWith(emoji); });
    return modal;
}
