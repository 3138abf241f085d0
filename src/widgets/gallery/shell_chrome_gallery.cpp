/*
 * Builds a static sample window of the shell's widgets from made-up data. The constructor fills an
 * item model with four conversations, gives it to the chat list, then lays out a navigation rail,
 * the sidebar holding that list and a pane of smaller samples from left to right. The row delegate
 * reads what it draws through the gallery's own roles and the shared ChatListRowRoles, so the
 * constructor and the delegate must agree on both. Brightness is passed to the constructor and
 * handed on to the parts as they are built; nothing here updates it afterwards.
 */
#include "widgets/gallery/shell_chrome_gallery.h"

#include "widgets/corvessa_doodle_background.h"
#include "widgets/desktop_chat_list_view.h"
#include "widgets/desktop_glass_panel.h"
#include "widgets/desktop_typography.h"
#include "widgets/message_selection_toolbar.h"
#include "widgets/resizable_sidebar_panel.h"
#include "widgets/side_nav_buttons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QHash>
#include <QPainter>
#include <QStandardItemModel>

namespace {

// A conversation row as the chat list will draw one: avatar, title and time, then the preview.
class SampleRowDelegate : public DesktopChatListItemDelegate {
public:
    using DesktopChatListItemDelegate::DesktopChatListItemDelegate;

    // The height is the same for every row, so long titles and previews have to be elided in
    // paintContent() rather than wrapped.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override { return {0, 72}; }

    // Works out the chevron's place from the same time style, time text and hasMenu flag that
    // paintContent() paints with. Change the column's inputs in both methods together, or the
    // reported rectangle drifts away from the chevron on screen.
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
        // The lookup inserts a null image for a title not seen before, and the null check then
        // fills it through the reference. The title alone is the key, so rows with equal titles
        // share one image, rendered at the pixel ratio of the first paint.
        QImage &avatar = _avatars[title];
        if (avatar.isNull())
            avatar = DesktopListAvatar::initialsImage(title, painter.device()->devicePixelRatioF());
        // QRect::center() rounds down, hence the + 1: a rectangle with top 0 and height 72 has its
        // centre at 35, and 36 is the line that halves it. The text block below uses the same
        // correction, which keeps avatar and text level.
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
        // Title line, a gap of 4 and preview line are centred as one block, so top moves when
        // either font's line height changes.
        const int lines = titleStyle.lineHeight() + 4 + previewStyle.lineHeight();
        const int top = content.center().y() + 1 - lines / 2;
        painter.setFont(titleStyle.font);
        painter.setPen(titleStyle.color);
        // The title ends 8 pixels before the time column, while the preview on the line below runs
        // on to the content's right edge. Each text is elided to the width of its own box.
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
    // Mutable because paintContent() is const yet fills the cache as rows are first painted.
    mutable QHash<QString, QImage> _avatars;
};

// The chevron in both forms, as rows and bubbles show it.
class ChevronSamples : public QWidget {
public:
    ChevronSamples(bool dark, QWidget *parent) : QWidget(parent), _dark(dark) { setFixedSize(80, 28); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The fixed widget size has to hold both boxes: they start at x 4 and x 40, and the height
        // of 28 leaves room for the top offset of 4.
        DesktopHoverChevron::paint(p, QRectF(QPointF(4, 4), QSizeF(DesktopHoverChevron::boxSize(false))), _dark, false);
        DesktopHoverChevron::paint(p, QRectF(QPointF(40, 4), QSizeF(DesktopHoverChevron::boxSize(true))), _dark, true);
    }

private:
    bool _dark;
};

} // namespace

// The model is owned by the gallery from the start. The chat list is created without a parent and
// only later handed to the sidebar panel, so it must exist before that panel is built.
ShellChromeGallery::ShellChromeGallery(bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark), _rows(new QStandardItemModel(this)), _chatList(new DesktopChatListView)
{
    setObjectName(QStringLiteral("shellChromeGallery"));
    // A plain QWidget paints its palette's Window colour only with this switched on; without it
    // the colour set below would not show.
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
    // The rows cover selected with unread, unread alone, and neither. The longer title and preview
    // give the elision something to work on in a narrow sidebar.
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
        // Each row claims a menu, so the hover chevron can be seen on whichever row is pointed at.
        item->setData(true, ChatListRowRoles::hasMenu);
        _rows->appendRow(item);
    }
    _chatList->setModel(_rows);
    // The delegate gets the same brightness as the gallery and takes the list as its parent.
    _chatList->setRowDelegate(new SampleRowDelegate(dark, _chatList));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(railPreview(dark));
    // The extra column exists only to put 8 pixels above the sidebar; the rail and the pane keep
    // the full height.
    auto *sidebarColumn = new QVBoxLayout;
    sidebarColumn->setContentsMargins(0, 8, 0, 0);
    _sidebar = new ResizableSidebarPanel(380, 300, 520, dark, _chatList, this);
    sidebarColumn->addWidget(_sidebar);
    row->addLayout(sidebarColumn);
    // The pane is the only entry with a stretch factor, so it takes up the width the rail and
    // sidebar leave.
    row->addWidget(paneSamples(dark), 1);
}

QWidget *ShellChromeGallery::railPreview(bool dark)
{
    // The rail's entries in every state without a container: Chats badged, Status dotted, World
    // selected, all flags on.
    auto *rail = new QWidget(this);
    rail->setObjectName(QStringLiteral("railPreview"));
    rail->setFixedWidth(kSideNavWidth);
    rail->setAutoFillBackground(true);
    // The same colour fills the rail and is passed to each button, so the two must stay equal for
    // the buttons to match what lies behind them.
    const QColor background = QColor::fromRgba(dark ? 0xFF0B141A : 0xFFF0F2F5);
    QPalette pal = rail->palette();
    pal.setColor(QPalette::Window, background);
    rail->setPalette(pal);
    auto *column = new QVBoxLayout(rail);
    column->setContentsMargins(6, 10, 6, 10);
    column->setSpacing(4);
    SideNavInputs inputs;
    inputs.currentRoute = QStringLiteral("/world");
    inputs.channelsEnabled = inputs.emailChatEnabled = inputs.advancedAiEnabled = inputs.liveBroadcastEnabled = true;
    inputs.profileHasUsername = true;
    inputs.unreadTotal = 120;
    inputs.statusHasUnviewed = true;
    // The entries come from SideNavModel and not from a list kept here, so the preview follows the
    // model's order and its handling of the flags set above.
    for (const SideNavEntry &entry : SideNavModel::sectionEntries(inputs))
        column->addWidget(new SideNavItemButton(entry, dark, background, rail));
    // The stretch pushes the settings button, which is not part of the section entries, to the
    // bottom of the rail.
    column->addStretch(1);
    column->addWidget(new SideNavItemButton(SideNavModel::settingsEntry(inputs.currentRoute), dark, background, rail));
    return rail;
}

QWidget *ShellChromeGallery::paneSamples(bool dark)
{
    // The main pane: the doodle behind the selection bars, chevrons, the AI icon and a frosted panel.
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("paneSamples"));
    // The doodle is a child of the pane but not in its layout, so it takes no space from the
    // samples. It is created first because Qt stacks later siblings above earlier ones.
    new CorvessaDoodleBackground(dark, pane);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(16);
    // The three bars differ in their first argument, 0 or 3, and in the last one's second
    // callback, which is left empty where the others pass a function that does nothing.
    column->addWidget(new MessageSelectionToolbar(0, [] {}, [] {}, [] {}, pane));
    column->addWidget(new MessageSelectionToolbar(3, [] {}, [] {}, [] {}, pane));
    column->addWidget(new MessageSelectionToolbar(3, [] {}, {}, [] {}, pane));
    auto *icons = new QHBoxLayout;
    icons->addWidget(new ChevronSamples(dark, pane));
    icons->addWidget(new CorvessaAiIcon(64, false, pane));
    icons->addSpacing(16);
    auto *frosted = new DesktopGlassPanel(dark, 16, false, false, pane);
    // The object name lets the panel be found with findChild(), since the gallery keeps no pointer
    // to it.
    frosted->setObjectName(QStringLiteral("frostedSample"));
    frosted->setFixedSize(160, 64);
    icons->addWidget(frosted);
    icons->addStretch(1);
    column->addLayout(icons);
    column->addStretch(1);
    return pane;
}
