/*
 * Builds the sheet that sends coins or a gift and carries the send through. The recipient area is
 * a stack of a search picker and a card, switched by chooseRecipient. Changes of recipient, amount
 * or terms end in refresh(), which sets the chips and the send button from the current state.
 * searchContacts and sendCoins can outlive the sheet, so they copy the dependencies and test that
 * the sheet still exists after waiting. A send brings the wallet up to date before that test, so
 * the balance is right even when the sheet has been closed.
 */
#include "features/wallet/ui/veko_send_coins_sheet.h"

#include "core/async/launch.h"
#include "features/wallet/ui/veko_sheet_parts.h"
#include "features/wallet/ui/veko_terms_acceptance_card.h"
#include "features/wallet/veko_repository.h"
#include "features/wallet/veko_terms_acceptance.h"
#include "features/wallet/veko_wallet_notifier.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"
#include "widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb kGiftPink = 0xFFE91E8C;

const QString kInsufficientText = QStringLiteral("Insufficient coin balance. You don't have enough Veko Coins.");
const QString kSelfTransferText = QStringLiteral("You cannot send coins to yourself.");

struct VekoSendColors {
    QColor ink;
    QColor muted;
    QColor field;
    QColor border;
    // QColor built from a plain number ignores the alpha bits, so the muted values written without
    // them are still opaque.
    explicit VekoSendColors(bool dark)
        : ink(dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21)), muted(dark ? QColor(0x8696A0) : QColor(0x667781)),
          field(dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xF0, 0xF2, 0xF5)), border(dark ? QColor(0x3B, 0x4A, 0x54) : QColor(0xE0, 0xE4, 0xE7))
    {
    }
};

QString initialOf(const std::optional<QString> &name)
{
    // "anna" gives "A"; a missing or empty name gives "U".
    return name && !name->isEmpty() ? name->left(1).toUpper() : QStringLiteral("U");
}

// A round initial on the theme's primary colour.
QPixmap initialCircle(const QString &initial, int size)
{
    // Drawn at twice the logical size for sharp edges on dense screens: a size of 32 makes a 64 ×
    // 64 pixel pixmap, while the painter still works in coordinates from 0 to 32.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(DesktopTheme::current().scheme.primary);
    p.drawEllipse(QRectF(0, 0, size, size));
    p.setPen(Qt::white);
    p.setFont(DesktopTypography::sansFont(600, size * 0.45));
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, initial);
    return pixmap;
}

QString fieldStyle(const VekoSendColors &colors)
{
    // Bare declarations without a selector; the callers wrap them in one for their widget type and
    // add the font size.
    return QStringLiteral("background: %1; border: 1px solid %2; border-radius: 12px; padding: 8px 10px; color: %3;")
        .arg(colors.field.name(), colors.border.name(), colors.ink.name());
}

// The failure text of a send, most specific first.
QString sendFailureText(const std::exception_ptr &failure)
{
    try {
        // Rethrowing lets the catch clauses sort the stored failure by type. The pointer must not
        // be null; sendCoins calls this only when a failure was caught.
        std::rethrow_exception(failure);
    } catch (const VekoApiException &error) {
        if (error.isInsufficientBalance())
            return kInsufficientText;
        if (error.code() == QStringLiteral("SELF_TRANSFER"))
            return kSelfTransferText;
        // Other refusals by the service are shown in its own words.
        return error.message();
    } catch (...) {
        // Other exception types offer no code to ask for, so the known codes are searched for in
        // their description. Without a match the general sentence at the end is used.
        const QString text = describeException(std::current_exception());
        if (text.contains(QStringLiteral("INSUFFICIENT_BALANCE")) || text.contains(QStringLiteral("Insufficient balance")))
            return kInsufficientText;
        if (text.contains(QStringLiteral("SELF_TRANSFER")))
            return kSelfTransferText;
    }
    return QStringLiteral("Failed to send coins. Please try again.");
}

} // namespace

// A recipient id given here fixes the recipient for the life of the sheet: _preset hides the
// button that would clear it. isGift changes the wording, the accent colour and the repository
// call used for sending.
VekoSendCoinsSheet::VekoSendCoinsSheet(VekoSheetDeps deps, bool isGift, std::optional<qint64> recipientUserId, std::optional<QString> recipientName,
                                       bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _isGift(isGift), _dark(dark), _preset(recipientUserId.has_value()), _balance(new QLabel),
      _recipient(new QStackedWidget), _amount(new QLineEdit), _note(new QPlainTextEdit), _noteCount(new QLabel), _sendButton(new QPushButton)
{
    setObjectName(QStringLiteral("VekoSendCoinsSheet"));
    const VekoSendColors colors(dark);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 16);
    outer->setSpacing(6);
    outer->addLayout(VekoSheetParts::header(isGift ? QStringLiteral("Send Gift") : QStringLiteral("Send Coins"), this, dark));
    _balance->setObjectName(QStringLiteral("vekoSendBalance"));
    _balance->setFont(DesktopTypography::sansFont(500, 14));
    QPalette dim = _balance->palette();
    dim.setColor(QPalette::WindowText, colors.muted);
    _balance->setPalette(dim);
    _balance->setContentsMargins(20, 0, 20, 4);
    outer->addWidget(_balance);

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 6, 20, 12);
    column->setSpacing(10);
    // The order matters: chooseRecipient shows the picker as index 0 and the card as index 1.
    _recipient->addWidget(makeRecipientPicker(dark));
    _recipient->addWidget(makeRecipientCard(dark));
    column->addWidget(_recipient);

    column->addWidget(styledLabel(QStringLiteral("Amount"), DesktopTypography::_sans(colors.ink, 600, 14)));
    _amount->setObjectName(QStringLiteral("vekoAmount"));
    _amount->setPlaceholderText(QStringLiteral("Enter amount"));
    // Lets through digits only, so no sign or decimal point can be typed. Empty text and zero
    // still pass here and are turned down by canSend().
    _amount->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _amount));
    _amount->setInputMethodHints(Qt::ImhDigitsOnly);
    _amount->setStyleSheet(QStringLiteral("QLineEdit { %1 font-size: 15px; }").arg(fieldStyle(colors)));
    auto *amountRow = new QHBoxLayout;
    amountRow->addWidget(styledLabel(QStringLiteral("🪙"), DesktopTypography::_sans(colors.ink, 400, 20)));
    amountRow->addWidget(_amount, 1);
    column->addLayout(amountRow);
    auto *chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    for (const qint64 preset : kPresetAmounts) {
        auto *chip = new QPushButton(QString::number(preset));
        chip->setObjectName(QStringLiteral("vekoChip"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 14px; padding: 4px 12px; color: %2; background: transparent; }"
                                           "QPushButton:checked { background: %3; color: white; border-color: %3; }")
                                .arg(colors.border.name(), colors.ink.name(), DesktopTheme::current().scheme.primary.name()));
        connect(chip, &QPushButton::clicked, this, [this, preset] { _amount->setText(QString::number(preset)); });
        // Kept in the order of kPresetAmounts, because refresh() pairs chips and amounts by index.
        _chips.append(chip);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    column->addLayout(chipRow);

    column->addWidget(styledLabel(QStringLiteral("Note (optional)"), DesktopTypography::_sans(colors.ink, 600, 14)));
    _note->setObjectName(QStringLiteral("vekoNote"));
    _note->setPlaceholderText(isGift ? QStringLiteral("Add a message with your gift...") : QStringLiteral("Add a note..."));
    _note->setStyleSheet(QStringLiteral("QPlainTextEdit { %1 font-size: 14px; }").arg(fieldStyle(colors)));
    // Two lines of text plus 22 px, of which 18 are the style's padding and border (2 × 8 and 2 ×
    // 1).
    _note->setFixedHeight(qRound(DesktopTypography::lineHeight(DesktopTypography::sansFont(400, 14)) * 2) + 22);
    column->addWidget(_note);
    _noteCount->setAlignment(Qt::AlignRight);
    _noteCount->setFont(DesktopTypography::sansFont(400, 12));
    _noteCount->setPalette(dim);
    column->addWidget(_noteCount);
    connect(_note, &QPlainTextEdit::textChanged, this, [this] {
        // The limit holds for pasted text too: cut what goes past it.
        const QString text = _note->toPlainText();
        if (text.size() > kNoteLimit) {
            // Setting the text fires textChanged again. That nested call sees a text within the
            // limit and updates the counter, which is why this one returns without doing so.
            _note->setPlainText(text.left(kNoteLimit));
            _note->moveCursor(QTextCursor::End);
            return;
        }
        _noteCount->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kNoteLimit));
    });
    // The handler has not run yet, so the first count is written by hand.
    _noteCount->setText(QStringLiteral("0/%1").arg(kNoteLimit));

    // Without preferences the terms start as not accepted, and accepting them holds for this sheet
    // only.
    _accepted = _deps.prefs && isVekoTermsAccepted(*_deps.prefs);
    _terms = new VekoTermsAcceptanceCard(_accepted, dark);
    connect(_terms, &VekoTermsAcceptanceCard::acceptedChanged, this, &VekoSendCoinsSheet::setTermsAccepted);
    connect(_terms, &VekoTermsAcceptanceCard::termsLinkClicked, this, [this] {
        // The callback may be empty; the link then does nothing.
        if (_deps.openTermsUrl)
            _deps.openTermsUrl();
    });
    column->addWidget(_terms);
    column->addStretch(1);

    outer->addWidget(VekoSheetParts::scrolling(body), 1);

    const QColor accent = isGift ? QColor::fromRgba(kGiftPink) : DesktopTheme::current().scheme.primary;
    _sendButton->setObjectName(QStringLiteral("vekoSend"));
    _sendButton->setMinimumHeight(48);
    _sendButton->setCursor(Qt::PointingHandCursor);
    const QColor onAccent = isGift ? QColor(Qt::white) : DesktopTheme::current().scheme.onPrimary;
    _sendButton->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %4; border: none; border-radius: 14px; font-size: 15px; font-weight: 700; }"
                                              "QPushButton:disabled { background: %2; color: %3; }")
                                   .arg(accent.name(), colors.border.name(), colors.muted.name(), onAccent.name()));
    connect(_sendButton, &QPushButton::clicked, this, [this] { launchGuarded(sendCoins(), QStringLiteral("Veko send")); });
    auto *bottom = new QHBoxLayout;
    bottom->setContentsMargins(20, 0, 20, 0);
    bottom->addWidget(_sendButton);
    outer->addLayout(bottom);

    connect(_amount, &QLineEdit::textChanged, this, &VekoSendCoinsSheet::refresh);
    // Brings in the wallet cell so that the balance line follows its later changes, including the
    // reload after a send.
    FutureCell<VekoWalletPage> &wallet = _deps.wallet();
    connect(&wallet, &StateCellBase::changed, this, &VekoSendCoinsSheet::showBalance);
    // A wallet whose last load failed is tried again when the sheet opens, unless a load is
    // already under way.
    if (wallet.value().hasError() && !wallet.isLoadRunning())
        wallet.refresh();
    // Has to come after makeRecipientCard, since it writes into the card's labels.
    if (recipientUserId)
        chooseRecipient(recipientUserId, std::move(recipientName));
    // The connection only reports later changes, so the present balance is drawn once here.
    showBalance();
    refresh();
}

// Builds the search field, the busy ring and the result list. A row's number is its index in
// _found, so the list and _found must be filled and cleared together.
QWidget *VekoSendCoinsSheet::makeRecipientPicker(bool dark)
{
    const VekoSendColors colors(dark);
    auto *picker = new QWidget;
    auto *column = new QVBoxLayout(picker);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(styledLabel(QStringLiteral("Recipient"), DesktopTypography::_sans(colors.ink, 600, 14)));
    _search = new QLineEdit;
    _search->setObjectName(QStringLiteral("vekoSearch"));
    _search->setPlaceholderText(QStringLiteral("Search contacts..."));
    _search->addAction(QIcon(ShellGlyphs::pixmap(ShellGlyph::search, 18, colors.muted, 2.0)), QLineEdit::LeadingPosition);
    _search->setStyleSheet(QStringLiteral("QLineEdit { %1 font-size: 14px; }").arg(fieldStyle(colors)));
    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(_search, 1);
    _searching = new ProgressRing(18);
    _searching->hide();
    searchRow->addWidget(_searching);
    column->addLayout(searchRow);
    _results = new QListWidget;
    _results->setObjectName(QStringLiteral("vekoResults"));
    _results->setMaximumHeight(200);
    _results->setIconSize(QSize(32, 32));
    _results->setStyleSheet(QStringLiteral("QListWidget { border: 1px solid %1; border-radius: 12px; background: transparent; color: %2; padding: 4px; }")
                                .arg(colors.border.name(), colors.ink.name()));
    _results->hide();
    column->addWidget(_results);
    // Each change of the text starts a search of its own without delay; searchContacts sorts out
    // the answers that come too late.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) { launchGuarded(searchContacts(text), QStringLiteral("Veko contact search")); });
    connect(_results, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = _results->row(item);
        if (row < 0 || row >= _found.size())
            return;
        // Copied, because clearing _found on the next line destroys the entry.
        const CoinRecipient chosen = _found.at(row);
        _found.clear();
        _results->clear();
        _results->hide();
        // Emptying the field runs searchContacts with a short text, which raises the search
        // generation. An answer still on its way is then dropped and cannot reopen the list.
        _search->clear();
        chooseRecipient(chosen.userId, chosen.name);
    });
    return picker;
}

QWidget *VekoSendCoinsSheet::makeRecipientCard(bool dark)
{
    const VekoSendColors colors(dark);
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("vekoRecipientCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector by object name keeps this background off the labels and the button inside the
    // card.
    card->setStyleSheet(QStringLiteral("#vekoRecipientCard { background: %1; border-radius: 14px; }").arg(colors.field.name()));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(12);
    _recipientAvatar = new QLabel;
    row->addWidget(_recipientAvatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(styledLabel(QStringLiteral("Sending to"), DesktopTypography::_sans(colors.muted, 400, 12)));
    _recipientLabel = styledLabel(QString(), DesktopTypography::_sans(colors.ink, 600, 15));
    texts->addWidget(_recipientLabel);
    row->addLayout(texts, 1);
    _clearRecipient = new QPushButton(QIcon(ShellGlyphs::pixmap(ShellGlyph::close, 18, colors.muted, 2.0)), QString());
    _clearRecipient->setObjectName(QStringLiteral("vekoClearRecipient"));
    _clearRecipient->setFlat(true);
    _clearRecipient->setToolTip(QStringLiteral("Choose someone else"));
    // Passing no id brings the picker back.
    connect(_clearRecipient, &QPushButton::clicked, this, [this] { chooseRecipient(std::nullopt, std::nullopt); });
    row->addWidget(_clearRecipient);
    return card;
}

// The single place where the recipient changes. A name without an id is dropped, so the two cannot
// disagree, and refresh() then adjusts the send button.
void VekoSendCoinsSheet::chooseRecipient(std::optional<qint64> userId, std::optional<QString> name)
{
    _recipientId = userId;
    _recipientName = userId ? std::move(name) : std::nullopt;
    if (_recipientId) {
        _recipientAvatar->setPixmap(initialCircle(initialOf(_recipientName), 40));
        _recipientLabel->setText(_recipientName.value_or(QStringLiteral("Unknown")));
        // A recipient fixed by the caller cannot be swapped for another one.
        _clearRecipient->setVisible(!_preset);
        _recipient->setCurrentIndex(1);
    } else {
        _recipient->setCurrentIndex(0);
    }
    refresh();
}

QString VekoSendCoinsSheet::balanceText() const
{
    return _balance->text();
}

QString VekoSendCoinsSheet::recipientText() const
{
    // The label keeps the last name after the recipient is cleared, so the id decides whether
    // there is a text to return.
    return _recipientId ? _recipientLabel->text() : QString();
}

// Without a loaded wallet the line is emptied and hidden rather than showing a zero balance.
void VekoSendCoinsSheet::showBalance()
{
    const AsyncValue<VekoWalletPage> &state = _deps.wallet().value();
    if (state.hasValue())
        _balance->setText(QStringLiteral("🪙 Balance: ") + VekoMoney::shortCount(state.data->wallet.balance) + QStringLiteral(" coins"));
    else
        _balance->clear();
    _balance->setVisible(state.hasValue());
}

bool VekoSendCoinsSheet::canSend() const
{
    // An amount that cannot be parsed counts as 0 and fails like "0", while "25" passes once the
    // terms are accepted and a recipient is chosen. The balance is not compared here; a send that
    // is too large comes back as a refusal from the service.
    return _accepted && _recipientId && VekoMoney::parseAmount(_amount->text()).value_or(0) > 0;
}

void VekoSendCoinsSheet::refresh()
{
    for (int i = 0; i < _chips.size(); ++i)
        _chips.at(i)->setChecked(_amount->text() == QString::number(kPresetAmounts.at(i)));
    // While a send runs the button stays disabled even if the amount or recipient is edited.
    _sendButton->setEnabled(canSend() && !_sending);
    if (_sending)
        _sendButton->setText(QStringLiteral("Sending…"));
    else
        _sendButton->setText(_isGift ? QStringLiteral("🎁  Send Gift") : QStringLiteral("➤  Send Coins"));
}

void VekoSendCoinsSheet::setTermsAccepted(bool accepted)
{
    // Stored at once, so a sheet opened later with the same preferences starts from this choice.
    if (_deps.prefs)
        setVekoTermsAccepted(*_deps.prefs, accepted);
    _accepted = accepted;
    _terms->setAccepted(accepted);
    refresh();
}

QCoro::Task<> VekoSendCoinsSheet::searchContacts(QString text)
{
    // Raised before the length test, so a shortened text also cancels what is pending. Typing "a",
    // "an", "ann" gives generations 1, 2 and 3; when the answer for "an" arrives, 2 is no longer
    // the current number and it is dropped.
    const quint64 generation = ++_searchGeneration;
    if (text.size() < 2) {
        _found.clear();
        _results->clear();
        _results->hide();
        _searching->hide();
        co_return;
    }
    QPointer<VekoSendCoinsSheet> self(this);
    // Copied into the coroutine so that the search function stays alive if the sheet closes during
    // the wait.
    const VekoSheetDeps deps = _deps;
    _searching->show();
    std::optional<QList<CoinRecipient>> found;
    try {
        found = co_await deps.searchRecipients(text);
    } catch (...) {
    }
    // The sheet must be tested first, as _searchGeneration is one of its members.
    if (!stillAlive(self) || generation != _searchGeneration)
        co_return;
    // An outdated search has returned above, so it leaves the ring turning for the newer one.
    _searching->hide();
    // A failed search leaves the earlier rows and _found as they were. An empty answer goes on and
    // hides the list.
    if (!found)
        co_return;
    _found = std::move(*found);
    _results->clear();
    for (const CoinRecipient &person : std::as_const(_found)) {
        auto *item = new QListWidgetItem(QIcon(initialCircle(initialOf(person.name), 32)),
                                         person.name.value_or(QStringLiteral("Unknown")) + u'\n' + person.phone.value_or(QString()));
        _results->addItem(item);
    }
    // As tall as its rows, up to the 200 px box.
    const int rows = _results->count() > 0 ? _results->sizeHintForRow(0) * _results->count() : 0;
    // The first row's height stands for all rows. Three rows of 40 px with a 1 px frame give 120 +
    // 2 + 8 = 130; six give 250, cut to 200, and the list scrolls.
    _results->setFixedHeight(std::min(200, rows + 2 * _results->frameWidth() + 8));
    _results->setVisible(!_found.isEmpty());
}

// Reads what it needs from the widgets before the first wait, sends, then updates the wallet and
// only after that the sheet. On failure the sheet stays open with its input, so the user can try
// again.
QCoro::Task<> VekoSendCoinsSheet::sendCoins()
{
    // canSend() covers this too, but a separate test gives the missing terms their own message.
    if (!_accepted) {
        SnackbarHelper::showInfo(this, VekoSheetParts::kAcceptTermsFirst);
        co_return;
    }
    if (!canSend() || _sending)
        co_return;
    QPointer<VekoSendCoinsSheet> self(this);
    // Held apart from the sheet, because the success toast appears on the window after the sheet
    // has closed.
    QPointer<QWidget> window = this->window();
    const VekoSheetDeps deps = _deps; // copied: the sheet may close while this runs
    // Reading the amount and the recipient without a test is valid only because canSend() has just
    // required both.
    const qint64 amount = *VekoMoney::parseAmount(_amount->text());
    const qint64 recipient = *_recipientId;
    const QString name = _recipientName.value_or(QStringLiteral("Unknown"));
    const QString noteText = _note->toPlainText();
    // An empty note is sent as no note at all.
    const std::optional<QString> note = noteText.isEmpty() ? std::nullopt : std::optional<QString>(noteText);
    const bool gift = _isGift;
    // Set before the first wait, so a second click during the send returns at the test above.
    _sending = true;
    refresh();
    std::exception_ptr failure;
    std::optional<qint64> newBalance;
    bool unknown = false;
    try {
        if (gift) {
            const GiftResult result = co_await deps.repository().gift(amount, note, recipient);
            newBalance = result.newBalance;
        } else {
            const TransferResult result = co_await deps.repository().transfer(recipient, amount, note);
            newBalance = result.newBalance;
        }
    } catch (const VekoUnreadableAnswerException &) {
        // The service did it; the reloaded wallet brings the balance.
    } catch (const VekoApiException &error) {
        // Tells a refusal from a request whose outcome is not known; the second kind needs a
        // wallet reload and a different warning.
        unknown = error.outcomeUnknown();
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // The balance from the answer is shown at once, without waiting for the reload below.
    if (newBalance)
        deps.notifier().updateBalance(*newBalance);
    // After a definite failure the wallet is not reloaded. After a success or an unknown outcome
    // it is, since coins may have moved.
    if (!failure || unknown)
        deps.wallet().refresh();
    // isOpen() is reached only when the sheet still exists. For a closed sheet the coroutine ends
    // here, without a message.
    if (!stillAlive(self) || !VekoSheetParts::isOpen(this))
        co_return;
    _sending = false;
    refresh();
    if (failure) {
        // With an unknown outcome a plain failure text could lead the user to send the coins
        // twice.
        SnackbarHelper::showError(this, unknown ? QStringLiteral("No answer from the service: the coins may have been sent. Check your balance "
                                                                 "before sending again.")
                                                : sendFailureText(failure));
        co_return;
    }
    // The name is filled in last, so a "%1" inside it is not taken for a placeholder.
    const QString done = gift ? QStringLiteral("Gift of %1 coins sent to %2!").arg(amount).arg(name)
                              : QStringLiteral("%1 coins sent to %2!").arg(amount).arg(name);
    VekoSheetParts::close(this);
    // The window may itself have been closed during the send.
    if (window)
        SnackbarHelper::showSuccess(window, done);
}
