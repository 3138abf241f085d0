/*
 * Decides what a message's context menu offers, from the message itself and from flags telling
 * which actions the bubble has. plan adds the rows in display order and takes its download list
 * from downloadableAttachments, so the labels and the files saved come from one list. The emoji
 * lists and the edit text rule stand apart from it, and the code touches no widgets.
 */
#include "features/chats/bubble/message_menu_rules.h"

namespace MessageMenuRules {

QStringList quickReactions()
{
    return {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("🔥"), QStringLiteral("😂"), QStringLiteral("😮"), QStringLiteral("👏")};
}

QStringList pickerReactions()
{
    return {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"), QStringLiteral("😮"), QStringLiteral("😢"), QStringLiteral("🙏")};
}

QStringList emojiGrid()
{
    // Some of these emoji consist of several code units, such as a heart with its variation
    // selector, so the list is split at spaces and not by character. It is built on the first call
    // and shared afterwards.
    static const QStringList grid = QStringLiteral(
                                        "😀 😃 😄 😁 😆 😅 😂 🤣 😊 😇 🙂 🙃 😉 😌 😍 🥰 😘 😗 😙 😚 😋 😛 😝 😜 🤪 🤨 🧐 🤓 😎 🤩 🥳 😏 😒 😞 😔 😟 😕 🙁 "
                                        "☹️ 😣 😖 😫 😩 🥺 😢 😭 😤 😠 😡 🤬 🤯 😳 🥵 🥶 😱 😨 😰 😥 😓 🤗 🤔 🤭 🤫 🤥 😶 😐 😑 😬 🙄 😯 😦 😧 😮 😲 "
                                        "🥱 😴 🤤 😪 😵 🤐 ❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 👍 👎 👌 ✌️ 🤞 🤟 🤘 🤙 👈 👉 👆 👇 ☝️ 👏 🙌 👐 🤲 🤝 🙏 ✍️")
                                        .split(u' ', Qt::SkipEmptyParts);
    return grid;
}

QList<MessageAttachment> downloadableAttachments(const Message &message)
{
    QList<MessageAttachment> out;
    for (const MessageAttachment &a : message.attachments)
        if (a.isImage || a.isVideo || a.isDocument)
            out.append(a);
    return out;
}

Plan plan(const Message &message, const Inputs &in)
{
    Plan p;
    const bool call = Message::isCallMessage(message);
    // A call gets an empty list, which removes the Download row and keeps the Delete label
    // singular.
    p.downloadable = call ? QList<MessageAttachment>() : downloadableAttachments(message);
    // Counts only downloadable attachments: three pictures give "Download all" and "Delete all",
    // one picture beside a voice note without the document flag gives "Download" and "Delete".
    const bool several = p.downloadable.size() > 1;
    const auto add = [&p](Row row, const char *label, bool destructive = false) {
        p.rows.append({row, QString::fromUtf8(label), destructive});
    };
    // The order of these calls is the order of the menu. Reply and Delete have no condition, so
    // the menu is never empty.
    add(Row::Reply, "Reply");
    if (!call && in.isMine && in.hasEdit)
        add(Row::Edit, "Edit");
    if (in.hasPin)
        add(Row::Pin, "Pin");
    if (!call && in.isGroupChat && in.isMine)
        add(Row::MessageInfo, "Message Info");
    if (!call && in.isGroupChat && !in.isMine)
        add(Row::ReplyPrivately, "Reply Privately");
    if (!call)
        add(Row::Copy, "Copy");
    if (!call && in.hasForward)
        add(Row::Forward, "Forward");
    if (!p.downloadable.isEmpty())
        add(Row::Download, several ? "Download all" : "Download");
    add(Row::Delete, several ? "Delete all" : "Delete", true);
    if (in.hasEnterSelection)
        add(Row::Select, "Select");
    p.showReactionBar = in.hasReact;
    return p;
}

std::optional<QString> editedText(const QString &field)
{
    const QString trimmed = field.trimmed();
    // Text of spaces alone counts as nothing, so an edit cannot blank a message.
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace MessageMenuRules
