/*
 * Shows the coin balance, the terms and the coin packs, buys a pack, and opens the send or gift
 * sheet. The balance and packs come from shared state cells; each change signal empties the
 * matching slot and builds its widgets anew, so nothing on screen is updated in place. Whether a
 * pack can be bought follows from two fields, the accepted terms and the pack being purchased, so
 * code that changes either must call showPacks afterwards. A purchase is a coroutine that may
 * outlive the sheet, and it reloads the shared cells even when the sheet has gone.
 */
#include "features/wallet/ui/veko_wallet_sheet.h"

#include "core/async/launch.h"
#include "features/wallet/ui/veko_send_coins_sheet.h"
#include "features/wallet/ui/veko_sheet_parts.h"
#include "features/wallet/ui/veko_terms_acceptance_card.h"
#include "features/wallet/veko_repository.h"
#include "features/wallet/veko_terms_acceptance.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"
#include "widgets/styled_label.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The top byte is opacity, which fromRgba honours: without the leading FF the coin would be drawn
// fully transparent.
constexpr QRgb kAmber = 0xFFFFB300;

// Every pack row's and card's colours for a brightness.
struct VekoWalletColors {
    QColor ink;
    QColor muted;
    QColor card;
    explicit VekoWalletColors(bool dark)
        : ink(dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21)), muted(dark ? QColor(0x8696A0) : QColor(0x667781)),
          card(dark ? QColor(0x26, 0x35, 0x3D) : QColor(0xF0, 0xF2, 0xF5))
    {
    }
};

// The balance: "Your Balance", the coins in short form ("—" while unknown) and the status.
class VekoBalanceCard : public QWidget {
public:
    VekoBalanceCard(std::optional<qint64> balance, const QString &status, bool dark) : _dark(dark)
    {
        setObjectName(QStringLiteral("VekoBalanceCard"));
        const VekoWalletColors colors(dark);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(20, 18, 20, 18);
        column->setSpacing(4);
        QLabel *caption = styledLabel(QStringLiteral("YOUR BALANCE"), DesktopTypography::_sans(colors.muted, 600, 12));
        QFont spaced = caption->font();
        spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
        caption->setFont(spaced);
        // Gives screen readers the caption in normal case instead of the capitals drawn on screen.
        caption->setAccessibleName(QStringLiteral("Your Balance"));
        column->addWidget(caption);
        _amount = styledLabel(balance ? VekoMoney::shortCount(*balance) : QStringLiteral("—"), DesktopTypography::_sans(colors.ink, 800, 34));
        column->addWidget(_amount);
        // An empty status is shown as "active", so a caller without a balance has to pass a status
        // of its own, as showBalance does with "unknown".
        column->addWidget(styledLabel(QStringLiteral("Veko Coins · ") + (status.isEmpty() ? QStringLiteral("active") : status),
                                      DesktopTypography::_sans(colors.muted, 500, 13)));
    }
    [[nodiscard]] QString amountText() const { return _amount->text(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, width(), height());
        fill.setColorAt(0, _dark ? QColor(0x3A, 0x2E, 0x0B) : QColor(0xFF, 0xF4, 0xD6));
        fill.setColorAt(1, _dark ? QColor(0x26, 0x35, 0x3D) : QColor(0xFF, 0xE8, 0xB0));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(rect(), 16, 16);
    }

private:
    bool _dark;
    QLabel *_amount;
};

// An amber coin, drawn.
class VekoCoinIcon : public QWidget {
public:
    VekoCoinIcon() { setFixedSize(36, 36); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kAmber));
        p.drawEllipse(QRectF(4, 4, 28, 28));
        p.setPen(QPen(QColor(0xFF, 0xF1, 0xC1), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(9, 9, 18, 18));
    }
};

// Empties a slot before it is filled again. Deleting a layout item does not delete its widget, so
// both are released here. The widget goes through deleteLater because showPacks can run inside the
// clicked signal of a Buy button that is itself in the slot; deleting it at once would destroy the
// sender while it is still emitting.
void clearSlot(QVBoxLayout *slot)
{
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
}

QPushButton *outlinedButton(const QString &text, std::optional<ShellGlyph> glyph, bool dark)
{
    const QColor primary = DesktopTheme::current().scheme.primary;
    auto *button = new QPushButton(text);
    if (glyph)
        button->setIcon(QIcon(ShellGlyphs::pixmap(*glyph, 18, primary, 2.0)));
    button->setMinimumHeight(42);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 12px; color: %2; font-weight: 600; padding: 0 12px; background: transparent; }")
                              .arg((dark ? QColor(0x3B, 0x4A, 0x54) : QColor(0xD1, 0xD7, 0xDB)).name(), primary.name()));
    return button;
}

} // namespace

VekoWalletSheet::VekoWalletSheet(VekoSheetDeps deps, std::optional<qint64> recipientUserId, std::optional<QString> recipientName, bool dark,
                                 QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _recipientUserId(recipientUserId), _recipientName(std::move(recipientName)), _dark(dark),
      _balanceSlot(new QVBoxLayout), _packsSlot(new QVBoxLayout)
{
    setObjectName(QStringLiteral("VekoWalletSheet"));
    const VekoWalletColors colors(dark);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(VekoSheetParts::header(QStringLiteral("Veko Wallet"), this, dark));

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(14);
    // Both slots start empty and hold a fixed place in the column, so showBalance and showPacks
    // can swap their contents without disturbing the rows around them.
    column->addLayout(_balanceSlot);

    // Without preferences the terms count as not accepted, and the null pointer is not
    // dereferenced.
    _accepted = _deps.prefs && isVekoTermsAccepted(*_deps.prefs);
    _terms = new VekoTermsAcceptanceCard(_accepted, dark);
    connect(_terms, &VekoTermsAcceptanceCard::acceptedChanged, this, &VekoWalletSheet::setTermsAccepted);
    connect(_terms, &VekoTermsAcceptanceCard::termsLinkClicked, this, [this] {
        if (_deps.openTermsUrl)
            _deps.openTermsUrl();
    });
    column->addWidget(_terms);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(12);
    _send = outlinedButton(QStringLiteral("Send"), ShellGlyph::send, dark);
    _gift = outlinedButton(QStringLiteral("🎁  Gift"), std::nullopt, dark);
    connect(_send, &QPushButton::clicked, this, [this] { openSend(false); });
    connect(_gift, &QPushButton::clicked, this, [this] { openSend(true); });
    actions->addWidget(_send, 1);
    actions->addWidget(_gift, 1);
    column->addLayout(actions);

    auto *heading = new QVBoxLayout;
    heading->setSpacing(2);
    heading->addWidget(styledLabel(QStringLiteral("Buy Coin Packs"), DesktopTypography::_sans(colors.ink, 700, 16)));
    heading->addWidget(styledLabel(QStringLiteral("Paid with your Orvenna Pay wallet."), DesktopTypography::_sans(colors.muted, 400, 13)));
    column->addLayout(heading);
    column->addLayout(_packsSlot);
    column->addStretch(1);

    // Only the body scrolls; the header sits in the outer layout, so the title and close button
    // stay in view.
    outer->addWidget(VekoSheetParts::scrolling(body), 1);

    // One failed load must not leave the sheet at a balance it does not know: look again.
    FutureCell<VekoWalletPage> &wallet = _deps.wallet();
    FutureCell<QList<VekoPack>> &packs = _deps.packs();
    // Connected before the refreshes below, so that a change they cause is drawn. The signals
    // cover later changes only, which is why both show methods are also called once at the end.
    connect(&wallet, &StateCellBase::changed, this, &VekoWalletSheet::showBalance);
    connect(&packs, &StateCellBase::changed, this, &VekoWalletSheet::showPacks);
    if (wallet.value().hasError() && !wallet.isLoadRunning())
        wallet.refresh();
    if (packs.value().hasError() && !packs.isLoadRunning())
        packs.refresh();
    showBalance();
    showPacks();
}

// Picks one of three views. A value wins even if the state also carries an error or is loading, so
// a known balance stays up during a reload. An error counts only when no load is running: a failed
// load that is being retried shows the ring, not "unknown".
void VekoWalletSheet::showBalance()
{
    clearSlot(_balanceSlot);
    const AsyncValue<VekoWalletPage> &state = _deps.wallet().value();
    if (state.hasValue()) {
        _balanceSlot->addWidget(new VekoBalanceCard(state.data->wallet.balance, state.data->wallet.status, _dark));
    } else if (state.hasError() && !state.isLoading()) {
        _balanceSlot->addWidget(new VekoBalanceCard(std::nullopt, QStringLiteral("unknown"), _dark));
    } else {
        auto *ring = new ProgressRing(28);
        _balanceSlot->addWidget(ring, 0, Qt::AlignHCenter);
    }
}

// Rebuilds the whole pack list from the cell, the accepted terms and the purchase in progress. It
// runs on cell changes, when the terms choice changes, and at the start and end of a purchase. As
// with the balance, a value is preferred to an error, and an error is shown only when no load is
// running.
void VekoWalletSheet::showPacks()
{
    clearSlot(_packsSlot);
    const VekoWalletColors colors(_dark);
    const AsyncValue<QList<VekoPack>> &state = _deps.packs().value();
    if (!state.hasValue()) {
        if (state.hasError() && !state.isLoading())
            _packsSlot->addWidget(styledLabel(QStringLiteral("Could not load coin packs."),
                                              DesktopTypography::_sans(DesktopTheme::current().scheme.error, 500, 14)));
        else
            _packsSlot->addWidget(new ProgressRing(28), 0, Qt::AlignHCenter);
        return;
    }
    if (state.data->isEmpty()) {
        _packsSlot->addWidget(styledLabel(QStringLiteral("No coin packs available right now."), DesktopTypography::_sans(colors.muted, 400, 14)));
        return;
    }
    const QColor primary = DesktopTheme::current().scheme.primary;
    for (const VekoPack &pack : *state.data) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("vekoPackRow"));
        // A short sheet scrolls its rows; it never squeezes them.
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 4, 6);
        line->setSpacing(12);
        line->addWidget(new VekoCoinIcon);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        QString subtitle = VekoMoney::formatCedi(pack.pricePesewas);
        // A pack with bonusCoins 20 reads as its price followed by " · +20 bonus"; zero or less
        // leaves the price alone.
        if (pack.bonusCoins >= 1)
            subtitle += QStringLiteral(" · +%1 bonus").arg(pack.bonusCoins);
        QLabel *title = styledLabel(VekoMoney::shortCount(pack.coins) + QStringLiteral(" coins"), DesktopTypography::_sans(colors.ink, 600, 15));
        title->setObjectName(QStringLiteral("vekoPackTitle"));
        QLabel *price = styledLabel(subtitle, DesktopTypography::_sans(colors.muted, 400, 13));
        price->setObjectName(QStringLiteral("vekoPackSubtitle"));
        texts->addWidget(title);
        texts->addWidget(price);
        line->addLayout(texts, 1);
        // An empty optional equals no id, so without a purchase each row gets its button. During
        // one, the pack being bought shows a ring and the other rows keep a disabled button.
        if (_purchasingPack == pack.id) {
            line->addWidget(new ProgressRing(22));
        } else {
            auto *buy = new QPushButton(QStringLiteral("Buy"));
            buy->setObjectName(QStringLiteral("vekoBuy"));
            buy->setCursor(Qt::PointingHandCursor);
            buy->setMinimumHeight(34);
            buy->setEnabled(_accepted && !_purchasingPack);
            // The four colours are filled in by number, not by position: %4, the text colour,
            // appears second in the string but is the last argument.
            buy->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %4; border: none; border-radius: 10px; font-weight: 600; padding: 0 18px; }"
                                              "QPushButton:disabled { background: %2; color: %3; }")
                                   .arg(primary.name(), (_dark ? QColor(0x3B, 0x4A, 0x54) : QColor(0xE0, 0xE4, 0xE7)).name(), colors.muted.name(),
                                        DesktopTheme::current().scheme.onPrimary.name()));
            // The id is copied because `pack` refers into the cell's list, which may be replaced
            // before the click.
            connect(buy, &QPushButton::clicked, this, [this, id = pack.id] { launchGuarded(purchasePack(id), QStringLiteral("Veko purchase")); });
            line->addWidget(buy);
        }
        _packsSlot->addWidget(row);
    }
}

// Goes through the slot instead of searching the sheet's children, since rows removed by clearSlot
// remain children until the event loop deletes them. Rows without a button are skipped, so
// positions need not match the packs: with three packs and the second being bought, the result
// holds two buttons, for the first and third.
QList<QPushButton *> VekoWalletSheet::buyButtons() const
{
    QList<QPushButton *> buttons;
    for (int i = 0; i < _packsSlot->count(); ++i)
        if (QWidget *row = _packsSlot->itemAt(i)->widget())
            if (auto *buy = row->findChild<QPushButton *>(QStringLiteral("vekoBuy")))
                buttons.append(buy);
    return buttons;
}

QString VekoWalletSheet::balanceText() const
{
    for (int i = 0; i < _balanceSlot->count(); ++i)
        if (auto *card = dynamic_cast<VekoBalanceCard *>(_balanceSlot->itemAt(i)->widget()))
            return card->amountText();
    return {};
}

QStringList VekoWalletSheet::packTexts() const
{
    QStringList texts;
    for (int i = 0; i < _packsSlot->count(); ++i) {
        QWidget *row = _packsSlot->itemAt(i)->widget();
        if (!row)
            continue;
        // A label placed straight in the slot is a message, such as the one for an empty list;
        // pack rows are plain widgets holding two named labels.
        if (auto *only = qobject_cast<QLabel *>(row)) {
            texts.append(only->text());
            continue;
        }
        const auto *title = row->findChild<QLabel *>(QStringLiteral("vekoPackTitle"));
        const auto *subtitle = row->findChild<QLabel *>(QStringLiteral("vekoPackSubtitle"));
        if (title && subtitle)
            texts.append(title->text() + QStringLiteral(" | ") + subtitle->text());
    }
    return texts;
}

// Answers the card's request to change the tick. The choice is stored first, then the card is
// ticked, as it undid the click itself, and the packs are rebuilt so that the Buy buttons follow.
// Without preferences the choice lasts only as long as this sheet.
void VekoWalletSheet::setTermsAccepted(bool accepted)
{
    if (_deps.prefs)
        setVekoTermsAccepted(*_deps.prefs, accepted);
    _accepted = accepted;
    _terms->setAccepted(accepted);
    showPacks();
}

void VekoWalletSheet::openSend(bool gift)
{
    // Send and Gift stay enabled without accepted terms, so a click has to be answered with the
    // reason here.
    if (!_accepted) {
        SnackbarHelper::showInfo(this, VekoSheetParts::kAcceptTermsFirst);
        return;
    }
    auto *send = new VekoSendCoinsSheet(_deps, gift, _recipientUserId, _recipientName, _dark);
    VekoSheetParts::open(this, send, 0.70, _dark);
}

// Buys one pack and reports the result. Three outcomes are told apart by `failure` and
// `reloadOnly`: success leaves `failure` empty, so the cells reload and a success toast follows;
// an unknown outcome sets both, so the cells reload but an error is shown; any other failure sets
// only the text, and nothing is reloaded.
QCoro::Task<> VekoWalletSheet::purchasePack(qint64 packId)
{
    if (!_accepted) {
        SnackbarHelper::showInfo(this, VekoSheetParts::kAcceptTermsFirst);
        co_return;
    }
    // Tests whether a purchase is running, not the id's value, so a pack with id 0 would block a
    // second purchase too.
    if (_purchasingPack)
        co_return;
    // After the co_await `this` may be gone. Until the check further down, only these locals may
    // be used, not members.
    QPointer<VekoWalletSheet> self(this);
    const VekoSheetDeps deps = _deps; // copied: the sheet may close while this runs
    QPointer<QWidget> window = this->window();
    // Set before the first suspension, so a second click finds it and returns; showPacks then
    // swaps the button for the ring.
    _purchasingPack = packId;
    showPacks();
    std::optional<QString> failure;
    bool reloadOnly = false;
    try {
        (void)co_await deps.repository().purchasePack(packId);
    } catch (const VekoUnreadableAnswerException &) {
        // The service took the money: the reloaded wallet tells the rest.
    } catch (const VekoApiException &error) {
        reloadOnly = error.outcomeUnknown();
        failure = reloadOnly ? QStringLiteral("No answer from the service: the purchase may have gone through. Your balance has been reloaded.")
                             : error.message();
    } catch (...) {
        failure = QStringLiteral("Purchase failed. Please try again.");
    }
    // Done before the check that the sheet still exists: the cells are shared, and their other
    // users need the new balance even if this sheet was closed meanwhile.
    if (!failure || reloadOnly) {
        deps.wallet().refresh();
        deps.packs().refresh();
    }
    // The order matters: isOpen is given `this`, and || skips it when the sheet no longer exists.
    // A sheet that exists but was closed gets no toast or redraw either.
    if (!stillAlive(self) || !VekoSheetParts::isOpen(this))
        co_return;
    if (failure)
        SnackbarHelper::showError(this, *failure);
    else
        SnackbarHelper::showSuccess(window ? window.data() : this, QStringLiteral("Coins purchased successfully"));
    // Must precede showPacks, which would otherwise draw the ring again and keep the other buttons
    // disabled.
    _purchasingPack.reset();
    showPacks();
}
