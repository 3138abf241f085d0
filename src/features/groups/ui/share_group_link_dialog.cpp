/*
 * Asks how a group's link should be handed out and returns the answer as a Choice. A card is
 * opened as a modal over the context's window and gets one tile for each way. A tile closes the
 * modal with its Choice as a number, while "Cancel" dismisses it without an answer. choose() is
 * suspended until then, and acting on the choice is left to the caller.
 */
#include "features/groups/ui/share_group_link_dialog.h"

#include "features/groups/ui/group_admin_style.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/shell_glyphs.h"

#include <QPushButton>
#include <QVBoxLayout>

QCoro::Task<ShareGroupLinkDialog::Choice> ShareGroupLinkDialog::choose(QWidget *context)
{
    const GroupAdminStyle style = GroupAdminStyle::current();
    auto *card = new DesktopAlertCard(QStringLiteral("Share group link"));
    card->setObjectName(QStringLiteral("ShareGroupLinkDialog"));
    auto *tiles = new QWidget(card);
    auto *rows = new QVBoxLayout(tiles);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    card->addWidget(tiles, 8);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    CentredModal *modal = CentredModal::open(context, card);
    const struct {
        ShellGlyph glyph;
        const char *text;
        Choice choice;
    } ways[] = {{ShellGlyph::chatBubble, "Share on Corvessa", Choice::inApp},
                {ShellGlyph::copy, "Copy link", Choice::copy},
                {ShellGlyph::send, "Share via external app", Choice::external}};
    for (const auto &way : ways) {
        auto *tile = new QPushButton(QString::fromLatin1(way.text), tiles);
        tile->setObjectName(QStringLiteral("shareWay"));
        tile->setIcon(QIcon(ShellGlyphs::pixmap(way.glyph, 22, style.accent, card->devicePixelRatioF())));
        tile->setIconSize({22, 22});
        tile->setMinimumHeight(46);
        tile->setCursor(Qt::PointingHandCursor);
        // `way` refers to the current element of the loop, so the choice is copied into the
        // handler. With the modal as context object the connection ends when the modal is
        // destroyed.
        QObject::connect(tile, &QPushButton::clicked, modal, [modal, choice = way.choice] { modal->finishWith(int(choice)); });
        rows->addWidget(tile);
    }
    // Set once on the parent and applied to the tiles through the object name they share.
    // QColor::name() writes #rrggbb, so any transparency in the two colours is dropped.
    tiles->setStyleSheet(QStringLiteral("#shareWay { text-align: left; border: none; border-radius: 8px; padding: 0 12px; font-size: 15px;"
                                        " background: transparent; color: %1; }"
                                        "#shareWay:hover { background: %2; }")
                             .arg(style.text.name(), style.hover.name()));
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    const QVariant answer = co_await modalAnswer(modal);
    // The tiles send 1, 2 or 3, the positions of inApp, copy and external in the enum; an invalid
    // answer means that no way was chosen.
    co_return answer.isValid() ? Choice(answer.toInt()) : Choice::none;
}
