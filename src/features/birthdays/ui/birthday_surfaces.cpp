#include "features/birthdays/ui/birthday_surfaces.h"

#include "widgets/centred_modal.h"
#include "widgets/desktop_alert_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <QCoroSignal>

QCoro::Task<> SimpleBirthdaySurfaces::showCelebrants(QWidget *context, BirthdaySummary summary, BirthdayCelebrantActions actions)
{
    auto *card = new DesktopAlertCard(QStringLiteral("Birthdays"));
    card->setObjectName(QStringLiteral("birthdayCelebrants"));
    const auto section = [&](const QString &title, const QList<BirthdayCelebrant> &celebrants) {
        if (celebrants.isEmpty())
            return;
        card->addText(title);
        for (const BirthdayCelebrant &celebrant : celebrants) {
            auto *row = new QWidget;
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 4, 0, 4);
            line->addWidget(new QLabel(celebrant.name), 1);
            auto *sticker = new QPushButton(QStringLiteral("Sticker"));
            auto *wish = new QPushButton(QStringLiteral("Wish"));
            line->addWidget(sticker);
            line->addWidget(wish);
            QObject::connect(sticker, &QPushButton::clicked, card, [actions, celebrant] { actions.sendSticker(celebrant); });
            QObject::connect(wish, &QPushButton::clicked, card, [actions, celebrant] { actions.sendWish(celebrant); });
            card->addWidget(row);
        }
    };
    section(QStringLiteral("Today"), summary.today);
    section(QStringLiteral("Yesterday"), summary.yesterday);
    QPushButton *close = card->addButton(QStringLiteral("Close"), false);
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(close, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    co_await qCoro(modal, &CentredModal::answered);
}

QCoro::Task<std::optional<QString>> SimpleBirthdaySurfaces::pickSticker(QWidget *, QString)
{
    co_return std::nullopt;
}

const Provider<BirthdaySurfaces> birthdaySurfacesProvider("birthdaySurfacesProvider", [](ProviderContainer &) -> std::unique_ptr<BirthdaySurfaces> {
    return std::make_unique<SimpleBirthdaySurfaces>();
});
