/*
 * Builds the archived chats page and keeps it in step with a shared future cell. Each change of
 * the cell runs follow, which copies the rows into the page and the model and picks the loading,
 * failure, empty or list state. A tapped row runs choose, which stores the summary, marks the row
 * and has showChat swap the widget on the right. Refreshing only asks the cell, so new rows arrive
 * through the same signal as the first load.
 */
#include "features/chats/archive/ui/archived_conversations_screen.h"

#include "features/chats/ui/chat_list_delegate.h"
#include "features/chats/ui/chat_list_model.h"
#include "features/chats/ui/chat_pane_views.h"
#include "features/chats/ui/sidebar_header.h"
#include "widgets/chat_avatar_images.h"
#include "widgets/desktop_chat_list_view.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/loader_chat_avatar_images.h"
#include "widgets/shell_glyphs.h"
#include "widgets/styled_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel *styled(const QString &text, const TextStyle &style)
{
    QLabel *label = styledLabel(text, style);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// The deps argument is moved from before the body runs, so everything below reads _deps instead.
// The theme is also read just once: _dark colours the page, the rows and later chat views alike.
ArchivedConversationsScreen::ArchivedConversationsScreen(Deps deps, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _dark(DesktopTheme::isDark()), _model(new ChatListModel(*_deps.clock, this)),
      _list(new DesktopChatListView), _content(new QWidget), _chatHost(new QWidget)
{
    setObjectName(QStringLiteral("ArchivedConversationsScreen"));
    // A plain QWidget does not paint its palette's window colour unless it fills its own
    // background.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, DesktopShellColors::chatThreadBackground(this, _dark));
    setPalette(palette);
    const QColor muted(0x8696A0);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QLabel *titleBar = styled(QStringLiteral("Archived Chats"), DesktopTypography::sectionTitle(_dark));
    // styled centres its text, so the two titles have to set their alignment back to the left.
    titleBar->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleBar->setContentsMargins(18, 12, 18, 12);
    column->addWidget(titleBar);
    // Must be created before follow runs at the end of the constructor, since follow switches
    // these pages.
    _pages = new ListStatePages(_content, QStringLiteral("archived"), _dark);
    column->addWidget(_pages, 1);
    connect(_pages, &ListStatePages::retryRequested, this, &ArchivedConversationsScreen::refresh);
    auto *emptyIcon = new QLabel;
    emptyIcon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::archive, 64, muted, 2.0));
    _pages->setEmptyPage({emptyIcon, styled(QStringLiteral("No archived chats"), DesktopTypography::listTitle(false, _dark)),
                          styled(QStringLiteral("Long press a chat to archive it"), DesktopTypography::listSubtitle(false, _dark))});

    // The list on the left, a hairline, the chosen chat on the right.
    auto *row = new QHBoxLayout(_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *left = new QWidget;
    left->setFixedWidth(kListWidth);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 8, 0, 0);
    leftColumn->setSpacing(8);
    QToolButton *back = SidebarHeader::iconButton(ShellGlyph::chevronRight, QStringLiteral("Back"), _dark);
    // The glyph points right, so it is mirrored horizontally to point back; the detour through
    // QImage is there because QPixmap has no mirroring of its own.
    back->setIcon(QIcon(QPixmap::fromImage(ShellGlyphs::pixmap(ShellGlyph::chevronRight, 22, muted, 2.0).toImage().mirrored(true, false))));
    QToolButton *reload = SidebarHeader::iconButton(ShellGlyph::swap, QStringLiteral("Refresh"), _dark);
    reload->setObjectName(QStringLiteral("archivedRefresh"));
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 0, 10, 0);
    header->addWidget(back);
    QLabel *title = styled(QStringLiteral("Archived"), DesktopTypography::sectionTitle(_dark));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->addWidget(title, 1);
    header->addWidget(reload);
    leftColumn->addLayout(header);
    auto *avatars = new LoaderChatAvatarImages(*_deps.images, _deps.urls, this);
    // The same key as ChatListFilter::kArchived, whose rule keeps conversations that have an
    // archived time and no groups.
    _model->setFilterKey(QStringLiteral("archived"));
    _list->setModel(_model);
    _list->setRowDelegate(new ChatListDelegate(_dark, avatars, _list));
    // Item views paint their rows on the viewport, so that is the widget to repaint when a picture
    // arrives. The empty overload picks the update that takes no arguments.
    connect(avatars, &ChatAvatarImages::pictureReady, _list->viewport(), qOverload<>(&QWidget::update));
    leftColumn->addWidget(_list, 1);
    row->addWidget(left);
    auto *divider = new QWidget;
    divider->setFixedWidth(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, _dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE9, 0xED, 0xEF));
    divider->setPalette(line);
    row->addWidget(divider);
    // Constructing the layout with the host installs it there. showChat adds to this layout, so it
    // has to exist before the first call.
    new QVBoxLayout(_chatHost);
    _chatHost->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(_chatHost, 1);

    connect(back, &QToolButton::clicked, this, &ArchivedConversationsScreen::backRequested);
    connect(reload, &QToolButton::clicked, this, &ArchivedConversationsScreen::refresh);
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Window context lets F5 work wherever the focus is in this window, not just on the page
    // itself.
    f5->setContext(Qt::WindowShortcut);
    connect(f5, &QShortcut::activated, this, &ArchivedConversationsScreen::refresh);
    connect(_list, &DesktopChatListView::rowTapped, this, [this](const QModelIndex &index) {
        if (const ChatListRow *tapped = ChatListModel::rowOf(index))
            choose(tapped->id);
    });
    connect(_deps.archived, &StateCellBase::changed, this, &ArchivedConversationsScreen::follow);
    follow();
    showChat();
}

std::optional<qint64> ArchivedConversationsScreen::chosenConversationId() const
{
    return _chosen ? std::optional<qint64>(_chosen->id) : std::nullopt;
}

void ArchivedConversationsScreen::refresh()
{
    _deps.archived->refresh();
}

// A held value wins over an error or a running load, so refreshing does not blank a list that is
// already there. Failure shows only with no value and no load under way; a retry therefore goes
// back to the loading page. The chosen chat is left alone, even when its row has gone from the new
// list.
void ArchivedConversationsScreen::follow()
{
    const AsyncValue<QList<ConversationSummary>> &value = _deps.archived->value();
    if (value.hasValue()) {
        _rows = *value.data;
        _model->setLists(_rows, {});
        _pages->showView(_rows.isEmpty() ? View::empty : View::list);
    } else if (value.hasError() && !value.isLoading()) {
        _pages->showFailure(QStringLiteral("Error loading archived conversations"));
    } else {
        _pages->showView(View::loading);
    }
}

// An id that is not among the loaded rows changes nothing, so a call before the first load has no
// effect.
void ArchivedConversationsScreen::choose(qint64 conversationId)
{
    // _rows may share its data with the cell; the const view keeps the loop from detaching and
    // copying the whole list.
    for (const ConversationSummary &conversation : std::as_const(_rows)) {
        if (conversation.id != conversationId)
            continue;
        // Choosing the open chat again must not rebuild its view, which would throw away whatever
        // state it holds.
        if (_chosen && _chosen->id == conversationId)
            return;
        // Kept as a copy, so it stays valid when a refresh replaces _rows.
        _chosen = conversation;
        _model->setSelection(conversationId, std::nullopt);
        showChat();
        return;
    }
}

void ArchivedConversationsScreen::showChat()
{
    // Null on the first call, which delete accepts. Deleting a widget also takes it out of its
    // layout, and both branches below set _chat again before it is used.
    delete _chat;
    if (!_chosen) {
        _chat = new PaneStandIn(QStringLiteral("Select a conversation"), QString(), _dark);
    } else {
        // The page knows only the summary: the peer's name stands even for saved messages.
        ConversationViewInputs chat;
        chat.conversationId = _chosen->id;
        chat.title = _chosen->otherUser.name;
        chat.avatarUrl = _chosen->otherUser.avatarUrl;
        _chat = _deps.conversationView(chat, _dark, _chatHost);
    }
    _chatHost->layout()->addWidget(_chat);
}
