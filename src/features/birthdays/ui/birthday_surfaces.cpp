/*
 * Opens the two birthday panels in centred modals and turns each into a coroutine that resumes
 * when the modal reports its answer. The celebrants panel gives no result; its buttons work
 * through the callbacks passed in. The sticker picker renders the clicked emoji to a file and
 * finishes the modal with that path, which becomes the task's result.
 */
#include "features/birthdays/ui/birthday_surfaces.h"

#include "core/async/exceptions.h"
#include "features/birthdays/ui/birthday_celebrants_panel.h"
#include "features/birthdays/ui/birthday_sticker_picker.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <QCoroSignal>

QCoro::Task<> DesktopBirthdaySurfaces::showCelebrants(QWidget *context, BirthdaySummary summary, BirthdayCelebrantActions actions)
{
    const bool dark = DesktopTheme::isDark();
    auto openGift = _deps.openGift;
    // The gift callback may fire after the calling widget is gone, so it holds a guarded pointer
    // and a copy of the gift function, and needs nothing from this object.
    QPointer<QWidget> caller(context);
    auto *panel = new BirthdayCelebrantsPanel(
        summary, std::move(actions),
        [caller, openGift](const BirthdayCelebrant &celebrant) {
            if (caller)
                showBirthdayGiftSheet(caller, celebrant, openGift);
        },
        dark);
    CentredModal *modal = openDesktopCenterModal(context, QStringLiteral("Birthdays"), panel, 420, 0.82);
    co_await qCoro(modal, &CentredModal::answered);
}

QCoro::Task<std::optional<QString>> DesktopBirthdaySurfaces::pickSticker(QWidget *context, QString recipientName)
{
    const bool dark = DesktopTheme::isDark();
    auto *picker = new QWidget;
    picker->setObjectName(QStringLiteral("BirthdayStickerPicker"));
    auto *column = new QVBoxLayout(picker);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);
    auto *line = new QLabel(QStringLiteral("Send to ") + recipientName);
    line->setObjectName(QStringLiteral("stickerRecipient"));
    const TextStyle muted = DesktopTypography::_sans(dark ? QColor(0x8696A0) : QColor(0x667781), 400, 13);
    line->setFont(muted.font);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, muted.color);
    line->setPalette(palette);
    line->setContentsMargins(20, 0, 20, 0);
    column->addWidget(line);
    auto *grid = new BirthdayStickerGrid(dark);
    // The grid takes the height left over; the recipient line keeps its own.
    column->addWidget(grid, 1);
    CentredModal *modal = openDesktopCenterModal(context, QStringLiteral("Birthday stickers"), picker, 380, 0.72);
    const QString directory = _deps.stickerDirectory;
    // The modal is the connection's context object, so the handler, which uses the raw modal
    // pointer, can't run once the modal is destroyed. The folder is captured by value for the same
    // reason as any data used after this object might go.
    QObject::connect(grid, &BirthdayStickerGrid::picked, modal, [modal, grid, directory](const QString &emoji) {
        try {
            // The file is written before the modal finishes, so an answer always names a finished
            // file.
            modal->finishWith(BirthdayEmojiRenderer::renderToFile(emoji, directory));
        } catch (...) {
            // The picker stays open for another try.
            SnackbarHelper::showError(grid, QStringLiteral("Failed to create sticker: ") + describeException(std::current_exception()));
        }
    });
    const QVariant chosen = co_await qCoro(modal, &CentredModal::answered);
    // An invalid variant means the modal closed without a choice, which is different from a path.
    if (!chosen.isValid())
        co_return std::nullopt;
    co_return chosen.toString();
}
