#pragma once

#include "features/chats/ui/chat_list_model.h"
#include "widgets/desktop_chat_list_view.h"
#include "widgets/desktop_typography.h"

#include <QHash>
#include <QImage>

#include <optional>

class ChatAvatarImages;

// Where the parts of one painted chat row go, in view coordinates.
struct ChatListRowGeometry {
    QRect avatar;
    std::optional<QRect> pin;
    QRect title;
    std::optional<QRect> onlineDot;
    QRect timeColumn;
    std::optional<QRect> chevron;
    QRect subtitle;
    std::optional<QRect> badge;
};

// Paints the rows of a ChatListModel inside the shared row shell, no widget per row: a
// conversation as ConversationListItem and a group or channel as GroupListItem — the 48 px
// avatar (picture, else initials on the name's gradient), the pin, the name, the online dot, the
// time with the hover chevron, the last-message line with its delivery icon, cross-faded for
// 180 ms when it changes, and the green unread badge. Styles are made once per delegate.
class ChatListDelegate : public DesktopChatListItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;
    static constexpr int kBadgeMinSize = 20;

    // `avatars` may be null (initials only); it must outlive the delegate. The view repaints
    // when a picture becomes ready.
    ChatListDelegate(bool dark, ChatAvatarImages *avatars, QObject *parent = nullptr);

    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    [[nodiscard]] std::optional<QRect> menuChevronRect(const QRect &row, const QModelIndex &index, bool hovered) const override;
    [[nodiscard]] ChatListRowGeometry geometry(const QRect &row, const ChatListRow &data, bool hovered) const;

protected:
    void paintContent(QPainter &painter, const QRect &content, const QModelIndex &index, bool hovered) const override;

private:
    struct Styles {
        TextStyle title;
        TextStyle subtitle;
        TextStyle time;
    };
    [[nodiscard]] ChatListRowGeometry layout(const QRect &content, const ChatListRow &data, bool hovered) const;
    [[nodiscard]] const Styles &stylesFor(bool unread) const { return unread ? _unread : _read; }
    void paintPreview(QPainter &painter, const QRect &box, const ChatListRow::PreviewLine &line, const TextStyle &style) const;
    void paintActivity(QPainter &painter, const QRect &box, const ChatListRow &row) const;
    [[nodiscard]] QImage avatarFor(const ChatListRow &row, double devicePixelRatio) const;

    Styles _read;
    Styles _unread;
    TextStyle _badge;
    ChatAvatarImages *_avatars;
    mutable QHash<QString, QImage> _initials;
};
