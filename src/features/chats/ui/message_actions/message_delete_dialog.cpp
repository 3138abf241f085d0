/*
 * Asks how one or several messages should be deleted and returns the answer; it deletes nothing
 * itself. ask builds the card, opens it in a modal and suspends until the modal is answered. The
 * two option rows finish the modal with a fixed string, which is turned into a Choice after the
 * co_await, and any other outcome becomes nullopt. DeleteOption draws such a row and is a single
 * button over its whole area.
 */
#include "features/chats/ui/message_actions/message_delete_dialog.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/theme_brightness.h"

#include <QAbstractButton>
#include <QCoroSignal>
#include <QPainter>
#include <QPushButton>

namespace {

// One answer of the dialog: an icon, a title and a line under it; the whole row is the button.
class DeleteOption : public QAbstractButton {
public:
    DeleteOption(ShellGlyph glyph, QString title, QString line, bool dark)
        : _glyph(glyph), _title(std::move(title)), _line(std::move(line)), _dark(dark)
    {
        setCursor(Qt::PointingHandCursor);
        // Brings a repaint when the pointer enters or leaves, which the highlight drawn from
        // underMouse() depends on.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(56);
        // paintEvent draws _title itself; the button's own text is set so that Qt, for example its
        // accessibility support, can name the button.
        setText(_title);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(_dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10));
            p.drawRoundedRect(rect(), 8, 8);
        }
        const QColor red = QColor::fromRgba(0xFFEA4335);
        // The 24-pixel icon starts at 16, which centres it in the 56-pixel row: (56 - 24) / 2 =
        // 16.
        ShellGlyphs::paint(p, _glyph, QRectF(8, 16, 24, 24), red);
        QFont title(DesktopTypography::fontFamily());
        title.setPixelSize(15);
        title.setWeight(QFont::DemiBold);
        p.setFont(title);
        p.setPen(red);
        // Text starts at 44, to the right of the icon, and stops 8 pixels before the edge: a row
        // 300 wide leaves 248 for it. The line below uses the same columns.
        p.drawText(QRect(44, 8, width() - 52, 20), Qt::AlignLeft | Qt::AlignVCenter, _title);
        QFont line(DesktopTypography::fontFamily());
        line.setPixelSize(12);
        p.setFont(line);
        p.setPen(_dark ? QColor(0x86, 0x96, 0xA0) : QColor(0x66, 0x77, 0x81));
        p.drawText(QRect(44, 28, width() - 52, 18), Qt::AlignLeft | Qt::AlignVCenter, _line);
    }

private:
    ShellGlyph _glyph;
    QString _title;
    QString _line;
    bool _dark;
};

} // namespace

namespace MessageDeleteDialog {

// count only chooses between the singular and plural wording, so 0 reads like 1. offerEveryone
// decides whether the first option exists at all.
QCoro::Task<std::optional<Choice>> ask(QWidget *context, bool offerEveryone, int count)
{
    const bool dark = isDarkContext(context);
    auto *card = new DesktopAlertCard(QStringLiteral("Delete Message"));
    card->setObjectName(QStringLiteral("deleteMessageDialog"));
    card->setFixedWidth(400);
    const bool several = count > 1;
    card->addText(several ? QStringLiteral("How would you like to delete these %1 messages?").arg(count)
                          : QStringLiteral("How would you like to delete this message?"));
    // Stays null when the option is not offered; the spacing and the click wiring below both test
    // it.
    DeleteOption *everyone = nullptr;
    if (offerEveryone) {
        everyone = new DeleteOption(ShellGlyph::sweep, QStringLiteral("Delete for everyone"),
                                    several ? QStringLiteral("Remove these messages for all participants")
                                            : QStringLiteral("Remove this message for all participants"),
                                    dark);
        everyone->setObjectName(QStringLiteral("deleteForEveryone"));
        card->addWidget(everyone, 12);
    }
    auto *me = new DeleteOption(ShellGlyph::trash, QStringLiteral("Delete for me"),
                               several ? QStringLiteral("Remove these messages only from your device")
                                       : QStringLiteral("Remove this message only from your device"),
                               dark);
    me->setObjectName(QStringLiteral("deleteForMe"));
    // Passes 4 when this row follows the other option, and 12 when it comes first under the text,
    // the same value the other option gets there.
    card->addWidget(me, everyone ? 4 : 12);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    cancel->setObjectName(QStringLiteral("deleteCancel"));
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    // The connection is made only when the row exists, since connecting from a null sender would
    // fail with a warning.
    if (everyone)
        QObject::connect(everyone, &QAbstractButton::clicked, modal, [modal] { modal->finishWith(QStringLiteral("everyone")); });
    QObject::connect(me, &QAbstractButton::clicked, modal, [modal] { modal->finishWith(QStringLiteral("me")); });
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    // These strings must match the ones given to finishWith above. A mismatch would still compile,
    // but the click would then come back as nullopt, like Cancel.
    if (answer.toString() == u"everyone")
        co_return Choice::Everyone;
    if (answer.toString() == u"me")
        co_return Choice::Me;
    co_return std::nullopt;
}

} // namespace MessageDeleteDialog
