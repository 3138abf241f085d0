#include "widgets/gallery/shell_chrome_gallery.h"

#include "widgets/desktop_chat_list_view.h"
#include "widgets/desktop_typography.h"
#include "widgets/resizable_sidebar_panel.h"

#include <QHBoxLayout>
#include <QHash>
#include <QPainter>
#include <QStandardItemModel>

namespace {

// A conversation row as the chat list will draw one: avatar, title and time, then the preview.
class SampleRowDelegate : public DesktopChatListItemDelegate {
public:
    using DesktopChatListItemDelegate::DesktopChatListItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, 72}; }

    std::optional<QRect> menuChevronRect(const QRect &row, const QModelIndex &index, bool hovered) const override
    {
        const QRect content = DesktopChatListItemShell::contentRect(row);
        const TextStyle time = DesktopTypography::listTime(index.data(ChatListRowRoles::unread).toBool(), isDark());
        const QRect column = DesktopChatListTimeMenuColumn::rect(content, time, index.data(ShellChromeGallery::kTimeRole).toString());
        return DesktopChatListTimeMenuColumn::chevronRect(column, time, hovered, index.data(ChatListRowRoles::hasMenu).toBool());
    }

protected:
    void paintContent(QPainter &painter, const QRect &content, const QModelIndex &index, bool hovered) const override
    {
        const QString title = index.data(ShellChromeGallery::kTitleRole).toString();
        const bool unread = index.data(ChatListRowRoles::unread).toBool();
        const bool selected = index.data(ChatListRowRoles::selected).toBool();
        QImage &avatar = _avatars[title];
        if (avatar.isNull())
            avatar = DesktopListAvatar::initialsImage(title, painter.device()->devicePixelRatioF());
        DesktopListAvatar::paint(painter, QPointF(content.left(), content.center().y() + 1 - DesktopListAvatar::kSize / 2.0), avatar,
                                 selected, isDark());

        const TextStyle time = DesktopTypography::listTime(unread, isDark());
        const QString timeText = index.data(ShellChromeGallery::kTimeRole).toString();
        const QRect column = DesktopChatListTimeMenuColumn::rect(content, time, timeText);
        DesktopChatListTimeMenuColumn::paint(painter, column, timeText, time, hovered, index.data(ChatListRowRoles::hasMenu).toBool(),
                                             isDark());

        const int textLeft = content.left() + DesktopListAvatar::kSize + 12;
        const TextStyle titleStyle = DesktopTypography::listTitle(unread, isDark());
        const TextStyle previewStyle = DesktopTypography::listSubtitle(unread, isDark());
        const int lines = titleStyle.lineHeight() + 4 + previewStyle.lineHeight();
        const int top = content.center().y() + 1 - lines / 2;
        painter.setFont(titleStyle.font);
        painter.setPen(titleStyle.color);
        const QRect titleBox(textLeft, top, column.left() - 8 - textLeft, titleStyle.lineHeight());
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(titleStyle.font).elidedText(title, Qt::ElideRight, titleBox.width()));
        painter.setFont(previewStyle.font);
        painter.setPen(previewStyle.color);
        const QRect previewBox(textLeft, top + titleStyle.lineHeight() + 4, content.right() - textLeft, previewStyle.lineHeight());
        const QString preview = index.data(ShellChromeGallery::kPreviewRole).toString();
        painter.drawText(previewBox, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(previewStyle.font).elidedText(preview, Qt::ElideRight, previewBox.width()));
    }

private:
    mutable QHash<QString, QImage> _avatars;
};

} // namespace

ShellChromeGallery::ShellChromeGallery(bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark), _rows(new QStandardItemModel(this)), _chatList(new DesktopChatListView)
{
    setObjectName(QStringLiteral("shellChromeGallery"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(dark ? 0xFF0B141A : 0xFFF0F2F5));
    setPalette(pal);

    struct Sample {
        const char *title;
        const char *preview;
        const char *time;
        bool selected;
        bool unread;
    };
    const Sample samples[] = {
        {"Mary Ann", "See you at eight?", "12:41", true, true},
        {"John Ronald Doe", "The photos are in the shared folder", "11:02", false, true},
        {"Hiking club", "Ada: Saturday works for me", "Yesterday", false, false},
        {"Bob", "Thanks!", "Mon", false, false},
    };
    for (const Sample &s : samples) {
        auto *item = new QStandardItem;
        item->setData(QString::fromUtf8(s.title), kTitleRole);
        item->setData(QString::fromUtf8(s.preview), kPreviewRole);
        item->setData(QString::fromUtf8(s.time), kTimeRole);
        item->setData(s.selected, ChatListRowRoles::selected);
        item->setData(s.unread, ChatListRowRoles::unread);
        item->setData(true, ChatListRowRoles::hasMenu);
        _rows->appendRow(item);
    }
    _chatList->setModel(_rows);
    _chatList->setRowDelegate(new SampleRowDelegate(dark, _chatList));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 0);
    row->setSpacing(0);
    _sidebar = new ResizableSidebarPanel(380, 300, 520, dark, _chatList, this);
    row->addWidget(_sidebar);
    row->addStretch(1);
}
