/*
 * Turns a row plan from MessageMenuRules into a glass menu and runs the dialogs its rows lead to.
 * showMessageMenuAtPosition tells the rules which callbacks are set, then binds an action to each
 * planned row. The actions run after the call has returned, so they copy what they need and, where
 * they use the context widget, hold it in a QPointer that is tested first. A reaction can pass
 * from the quick bar to showReactionPicker and on to showCustomEmojiPicker, which awaits
 * chooseEmoji; the same onReact travels along the whole way.
 */
#include "features/chats/ui/message_actions/message_context_menu.h"

#include "core/logging/log_categories.h"
#include "core/async/launch.h"
#include "features/chats/bubble/message_menu_rules.h"
#include "features/chats/ui/message_actions/message_info_opener.h"
#include "features/chats/ui/message_actions/message_media_downloader.h"
#include "widgets/centred_modal.h"
#include "widgets/composer_enter_key.h"
#include "widgets/desktop_alert_card.h"
#include "widgets/desktop_glass_context_menu.h"
#include "widgets/desktop_glass_menu_surface.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/emoji/emoji_grid_view.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"
#include "widgets/theme_brightness.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QCoroSignal>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>

namespace {

using MessageMenuRules::Row;

constexpr int kPickerEmojiSize = 28;
constexpr int kPickerPadding = 12;
constexpr int kGridWidth = 500;
constexpr int kGridHeight = 400;
constexpr int kEditLines = 5;

// One tile of the reaction picker: an emoji (or the add glyph) inside a round tap target.
class ReactionTile : public QAbstractButton {
public:
    // An empty emoji makes this the "+" tile: it changes the object name here and the drawing in
    // paintEvent.
    ReactionTile(QString emoji, bool dark, QWidget *parent = nullptr) : QAbstractButton(parent), _emoji(std::move(emoji)), _dark(dark)
    {
        setCursor(Qt::PointingHandCursor);
        setObjectName(_emoji.isEmpty() ? QStringLiteral("reactionPickerMore") : QStringLiteral("reactionPickerEmoji"));
        // showReactionPicker reads this property back when it wires the clicks.
        setProperty("emoji", _emoji);
        // 28 + 2 * 12 gives a square of 52 pixels.
        setFixedSize(kPickerEmojiSize + 2 * kPickerPadding, kPickerEmojiSize + 2 * kPickerPadding);
        // Makes Qt repaint the tile when the pointer enters or leaves; paintEvent needs that,
        // since it draws the highlight from underMouse().
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of a 1-pixel outline in the middle of the edge
        // pixels, so no part of the line is cut off by the widget's border.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(_dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14));
            p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        }
        const QRect glyph(kPickerPadding, kPickerPadding, kPickerEmojiSize, kPickerEmojiSize);
        if (_emoji.isEmpty()) {
            QColor grey(0x9E, 0x9E, 0x9E);
            grey.setAlphaF(0.3F);
            p.setPen(QPen(grey, 1));
            p.setBrush(Qt::NoBrush);
            // The radius of 28 is more than half of the 51-pixel box; Qt limits it to half the
            // side, which makes the outline a circle.
            p.drawRoundedRect(box, kPickerEmojiSize, kPickerEmojiSize);
            ShellGlyphs::paint(p, ShellGlyph::addInCircle, glyph, _dark ? QColor(255, 255, 255, 179) : QColor::fromRgba(0xFF54656F));
            return;
        }
        p.setFont(EmojiGridView::emojiFont(kPickerEmojiSize * 3 / 4));
        p.setPen(_dark ? Qt::white : Qt::black);
        p.drawText(glyph, Qt::AlignCenter, _emoji);
    }

private:
    QString _emoji;
    bool _dark;
};

// A plain card in the dialog colours: 0xFF202C33 in the dark theme, white in the light one.
class PlainCard : public QWidget {
public:
    explicit PlainCard(bool dark) : _dark(dark) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_dark ? QColor::fromRgba(0xFF202C33) : QColor(Qt::white));
        p.drawRoundedRect(rect(), 12, 12);
    }

private:
    bool _dark;
};

DesktopGlassMenuItem item(ShellGlyph glyph, const QString &label, std::function<void()> onTap, bool destructive = false)
{
    DesktopGlassMenuItem entry;
    entry.icon = glyph;
    entry.label = label;
    entry.onTap = std::move(onTap);
    entry.isDestructive = destructive;
    return entry;
}

} // namespace

namespace MessageContextMenu {

DesktopGlassMenuSurface *showMessageMenuAtPosition(QWidget *context, QPoint globalPos, const Message &message, bool isMine, MessageMenuActions actions)
{
    // Refers into the by-value parameter, so it ends with this call. The row actions must copy
    // single callbacks out of it and never capture cb by reference.
    const MessageBubbleCallbacks &cb = actions.callbacks;
    MessageMenuRules::Inputs inputs;
    inputs.isMine = isMine;
    inputs.isGroupChat = actions.isGroupChat;
    // The rules learn only whether each of these callbacks is set. The reply, private reply and
    // delete callbacks are not reported to them, which is why those rows carry a fallback below.
    inputs.hasEdit = bool(cb.onEdit);
    inputs.hasPin = bool(cb.onPin);
    inputs.hasForward = bool(cb.onForward);
    inputs.hasReact = bool(cb.onReact);
    inputs.hasEnterSelection = bool(cb.onEnterSelection);
    const MessageMenuRules::Plan plan = MessageMenuRules::plan(message, inputs);
    const bool dark = isDarkContext(context);
    // The menu may outlive the widget it was opened from; this pointer turns null when the widget
    // is destroyed.
    QPointer<QWidget> shown(context);

    QList<DesktopGlassMenuItem> items;
    for (const MessageMenuRules::Entry &entry : plan.rows) {
        switch (entry.row) {
        case Row::Reply:
            // An unset callback is replaced by an empty function, so a tap on the row does nothing
            // instead of calling an empty std::function, which would throw.
            items.append(item(ShellGlyph::reply, entry.label, cb.onReply ? cb.onReply : [] {}));
            break;
        case Row::Edit:
            // Takes the body by value, because the message reference need not be valid any more
            // when the row is tapped.
            items.append(item(ShellGlyph::edit, entry.label, [shown, body = message.body, onEdit = cb.onEdit] {
                if (shown)
                    showEditDialog(shown, body, onEdit);
            }));
            break;
        case Row::Pin:
            // Calls onPin without a test, so the row depends on the plan listing Pin only when
            // hasPin was true.
            items.append(item(ShellGlyph::pin, entry.label, [onPin = cb.onPin] { onPin(true); }));
            break;
        case Row::MessageInfo:
            // The service is captured as a plain pointer: it must live for as long as the menu can
            // be tapped. The same holds for the downloader below.
            items.append(item(ShellGlyph::infoOutline, entry.label, [shown, id = message.id, group = actions.isGroupChat, info = actions.messageInfo] {
                if (!info) {
                    qCDebug(lcChats).noquote() << QStringLiteral("Message info is not available");
                    return;
                }
                if (shown)
                    info->showMessageInfo(shown, id, group);
            }));
            break;
        case Row::ReplyPrivately:
            items.append(item(ShellGlyph::personOutline, entry.label, cb.onReplyPrivately ? cb.onReplyPrivately : [] {}));
            break;
        case Row::Copy:
            // Holds a copy of the whole message. If the context is gone by then the body still
            // reaches the clipboard, only without the toast.
            items.append(item(ShellGlyph::copy, entry.label, [shown, message] {
                if (shown)
                    copyMessage(shown, message);
                else
                    QGuiApplication::clipboard()->setText(message.body);
            }));
            break;
        case Row::Forward: {
            DesktopGlassMenuItem forward = item(ShellGlyph::reply, entry.label, cb.onForward);
            // This row shows an image instead of a glyph, so the icon that item() filled in is
            // cleared. The image is made for the theme and for the pixel ratio of the context's
            // screen.
            forward.icon.reset();
            forward.iconImage = DesktopMenuIcons::forward(dark ? QColor(255, 255, 255, 179) : QColor::fromRgba(0xFF54656F), context->devicePixelRatioF());
            items.append(forward);
            break;
        }
        case Row::Download:
            items.append(item(ShellGlyph::download, entry.label, [shown, files = plan.downloadable, downloader = actions.downloader] {
                // The files are the ones the plan picked out when the menu was built, not looked
                // up again on the tap.
                if (!downloader) {
                    qCDebug(lcChats).noquote() << QStringLiteral("Media download is not available");
                    return;
                }
                if (shown)
                    downloader->downloadMessageMedia(shown, files);
            }));
            break;
        case Row::Delete:
            items.append(item(ShellGlyph::trash, entry.label, cb.onDelete ? cb.onDelete : [] {}, true));
            break;
        case Row::Select:
            items.append(item(ShellGlyph::checkCircleOutline, entry.label, cb.onEnterSelection));
            break;
        }
    }
    if (!plan.showReactionBar)
        return DesktopGlassContextMenu::open(context, globalPos, items);
    // The last argument leads on to the larger picker. It also asks that the context is visible,
    // because a list that still exists may have been hidden in the meantime.
    return DesktopGlassContextMenu::open(context, globalPos, items, MessageMenuRules::quickReactions(), cb.onReact, [shown, onReact = cb.onReact] {
        if (shown && shown->isVisible())
            showReactionPicker(shown, onReact);
    });
}

// Builds one row of tiles from pickerReactions() with the "+" tile at the end, and opens it as a
// modal. The caller gets the modal back but does not have to wait for it: the clicks close it and
// report through onReact.
CentredModal *showReactionPicker(QWidget *context, std::function<void(const QString &)> onReact)
{
    const bool dark = isDarkContext(context);
    auto *card = new PlainCard(dark);
    card->setObjectName(QStringLiteral("reactionPicker"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 16 + 8, 16, 16 + 8);
    row->setSpacing(4);
    QList<ReactionTile *> tiles;
    for (const QString &emoji : MessageMenuRules::pickerReactions())
        tiles.append(new ReactionTile(emoji, dark, card));
    auto *more = new ReactionTile(QString(), dark, card);
    for (ReactionTile *tile : tiles)
        row->addWidget(tile);
    row->addWidget(more);
    CentredModal *modal = CentredModal::open(context, card);
    QPointer<QWidget> shown(context);
    for (ReactionTile *tile : tiles) {
        // The modal is the receiver of the connection, so Qt drops the handler when the modal is
        // destroyed. The emoji is copied once here, and the handler does not touch the tile again.
        QObject::connect(tile, &QAbstractButton::clicked, modal, [modal, onReact, emoji = tile->property("emoji").toString()] {
            modal->dismiss();
            if (onReact)
                onReact(emoji);
        });
    }
    QObject::connect(more, &QAbstractButton::clicked, modal, [modal, shown, onReact] {
        // The picker goes before the grid comes: one dialog at a time.
        modal->dismiss();
        // A plain slot cannot await the coroutine, so launchGuarded starts it.
        if (shown)
            launchGuarded(showCustomEmojiPicker(shown, onReact), QStringLiteral("message menu: emoji grid"));
    });
    return modal;
}

// Opens the grid and suspends until the modal is answered. The context is used only before the
// co_await, so nothing here depends on it once the dialog is open.
QCoro::Task<std::optional<QString>> chooseEmoji(QWidget *context)
{
    const bool dark = isDarkContext(context);
    auto *card = new DesktopAlertCard(QStringLiteral("Choose Emoji"));
    card->setObjectName(QStringLiteral("emojiGridDialog"));
    card->setMaximumWidth(kGridWidth + 48);
    EmojiGridView::Look look;
    look.columns = 10;
    look.spacing = 4;
    look.emojiSize = 24;
    look.cornerRadius = 8;
    look.highlight = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14);
    auto *grid = new EmojiGridView(look);
    grid->setObjectName(QStringLiteral("emojiGrid"));
    grid->setEmoji(MessageMenuRules::emojiGrid());
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the grid take the width of the viewport; with the horizontal bar switched off, the
    // content scrolls only up and down.
    scroll->setWidgetResizable(true);
    scroll->setWidget(grid);
    scroll->setFixedSize(kGridWidth, kGridHeight);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after scroll->setWidget(grid), because QScrollArea turns background filling on
    // for the widget it is given. Set earlier, it would be undone and the grid would cover the
    // card's colour.
    grid->setAutoFillBackground(false);
    card->addWidget(scroll);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    cancel->setObjectName(QStringLiteral("emojiGridCancel"));
    cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(dark ? QStringLiteral("#b3ffffff") : QStringLiteral("#ff616161")));
    CentredModal *modal = CentredModal::open(context, card);
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    // value() gives an empty string for an index outside the list, which ends below as no choice.
    QObject::connect(grid, &EmojiGridView::emojiClicked, modal, [modal, grid](int index) { modal->finishWith(grid->emoji().value(index)); });
    const QVariant answer = co_await qCoro(modal, &CentredModal::answered);
    const QString emoji = answer.toString();
    // An answer that carries no text converts to an empty string, so a dismissed dialog is
    // reported as nullopt and not as an empty emoji.
    if (emoji.isEmpty())
        co_return std::nullopt;
    co_return emoji;
}

// onReact is taken by value so that it lives in the coroutine's frame while the grid is open; a
// reference could dangle by the time the choice arrives.
QCoro::Task<> showCustomEmojiPicker(QWidget *context, std::function<void(const QString &)> onReact)
{
    const std::optional<QString> emoji = co_await chooseEmoji(context);
    if (emoji && onReact)
        onReact(*emoji);
}

// Builds the editor card, opens it and returns the modal at once. The new text comes back only
// through onEdit, from the handler of Save.
CentredModal *showEditDialog(QWidget *context, const QString &body, std::function<void(const QString &)> onEdit)
{
    const bool dark = isDarkContext(context);
    auto *card = new DesktopAlertCard(QStringLiteral("Edit Message"));
    card->setObjectName(QStringLiteral("editMessageDialog"));
    card->setFixedWidth(440);
    auto *field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("editMessageField"));
    field->setPlainText(body);
    field->setPlaceholderText(QStringLiteral("Enter message"));
    // Puts the cursor after the existing text, so typing continues it.
    field->moveCursor(QTextCursor::End);
    const QString accent = QColor::fromRgba(DesktopShellColors::accent).name();
    field->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: transparent; border: 1px solid %2; border-radius: 8px; padding: 6px;"
                                        " font-size: 14px; } QPlainTextEdit:focus { border: 2px solid %3; }")
                             .arg(dark ? QStringLiteral("white") : QStringLiteral("black"), dark ? QStringLiteral("#61ffffff") : QStringLiteral("#ff9e9e9e"),
                                  accent));
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(255, 255, 255, 138) : QColor::fromRgba(0xFF757575));
    field->setPalette(palette);
    // Counts line breaks, not wrapped lines: "a\nb\nc" has two breaks and gives 3, and a body of
    // eight lines is held at 5.
    const int lines = std::clamp(static_cast<int>(body.count(u'\n')) + 1, 1, kEditLines);
    // At least two lines are shown, so a one-line body gets a field of two line heights plus 24
    // pixels. Past five lines the field stops growing and scrolls.
    field->setFixedHeight(field->fontMetrics().lineSpacing() * std::max(lines, 2) + 24);
    // Keeps the height in step while typing, within the same range of two to five lines as the
    // first sizing. The two formulas must agree, or the field would jump at the first key.
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field] {
        const int count = std::clamp(field->document()->lineCount(), 2, kEditLines);
        field->setFixedHeight(field->fontMetrics().lineSpacing() * count + 24);
    });
    card->addWidget(field);
    QPushButton *cancel = card->addButton(QStringLiteral("Cancel"), false);
    cancel->setObjectName(QStringLiteral("editMessageCancel"));
    QPushButton *save = card->addButton(QStringLiteral("Save"), false);
    save->setObjectName(QStringLiteral("editMessageSave"));
    CentredModal *modal = CentredModal::open(context, card);
    field->setFocus();
    QObject::connect(cancel, &QPushButton::clicked, modal, [modal] { modal->dismiss(); });
    QObject::connect(save, &QPushButton::clicked, modal, [modal, field, onEdit] {
        // An unchanged text is saved too: the service decides what an edit is.
        const std::optional<QString> text = MessageMenuRules::editedText(field->toPlainText());
        // A text that editedText rejects skips the callback, but the dialog still closes, just as
        // on Cancel.
        if (text && onEdit)
            onEdit(*text);
        modal->dismiss();
    });
    // The keys work as in the composer: Enter saves, Shift+Enter breaks the line.
    QObject::connect(new ComposerEnterKeyFilter(field), &ComposerEnterKeyFilter::submitted, save, &QPushButton::click);
    return modal;
}

void copyMessage(QWidget *context, const Message &message)
{
    // The clipboard is filled first and in every case; a null or hidden context only costs the
    // toast.
    QGuiApplication::clipboard()->setText(message.body);
    if (context && context->isVisible())
        SnackbarHelper::showSuccess(context, QStringLiteral("Message copied to clipboard"));
}

} // namespace MessageContextMenu
