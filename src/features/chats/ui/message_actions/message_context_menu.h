#pragma once

#include "core/models/message.h"
#include "widgets/history/message_bubble.h"

#include <QCoroTask>
#include <QPoint>

#include <optional>

class CentredModal;
class DesktopGlassMenuSurface;
class MessageInfoOpener;
class MessageMediaDownloader;
class QWidget;

// What a message's menu and its dialogs act through: the bubble's own actions (reply, edit, pin,
// reply privately, forward, react, delete, select), and the two services behind "Download" and
// "Message Info" (either may be missing; its row then only logs).
struct MessageMenuActions {
    bool isGroupChat = false;
    MessageBubbleCallbacks callbacks;
    MessageMediaDownloader *downloader = nullptr;
    MessageInfoOpener *messageInfo = nullptr;
};

// The context menu of one message bubble and the three dialogs reached from it. Everything opens
// over the window of `context` (the list that shows the bubble); what follows a closed menu or
// dialog (the copy toast, the reaction picker) happens only while `context` is still shown.
namespace MessageContextMenu {

// The glass menu at `globalPos` with the quick reaction bar when the bubble may react.
DesktopGlassMenuSurface *showMessageMenuAtPosition(QWidget *context, QPoint globalPos, const Message &message, bool isMine, MessageMenuActions actions);

// Six reactions and "+"; an emoji closes the picker and reacts, "+" closes it and opens the grid.
CentredModal *showReactionPicker(QWidget *context, std::function<void(const QString &)> onReact);

// "Choose Emoji": the 110-emoji grid; completes with the chosen emoji, none on Cancel.
QCoro::Task<std::optional<QString>> chooseEmoji(QWidget *context);
// The grid, then `onReact` with the choice (nothing on Cancel).
QCoro::Task<> showCustomEmojiPicker(QWidget *context, std::function<void(const QString &)> onReact);

// "Edit Message" holding `body`: Save calls `onEdit` with the trimmed text unless it is blank.
CentredModal *showEditDialog(QWidget *context, const QString &body, std::function<void(const QString &)> onEdit);

// The raw body to the clipboard, then "Message copied to clipboard".
void copyMessage(QWidget *context, const Message &message);

} // namespace MessageContextMenu
