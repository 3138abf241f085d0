/*
 * Turns the loaded chats and groups into tickable rows and sends one text to whatever is ticked.
 * The chosen ids are the shared state: refresh() draws the ticks from them and records which id
 * each row stands for, toggle() maps a pressed row back through that record, and share() hands the
 * ids to the batch and drops those that went. Because ids are kept rather than rows, a choice
 * survives a search. push() shows a page in a route and waits for it to close, and the two classes
 * at the end only preset the look.
 */
#include "features/search/ui/share_to_chats_page.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/session/next_emission.h"
#include "features/search/ui/picker_list_page.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/desktop_typography.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The top bit marks a group, so conversation 5 gives 5 and group 5 gives 9223372036854775813, and
// equal ids of the two kinds stay apart in one hash. Ids must not be negative, as their sign bit
// is that same bit.
quint64 shareChatKey(ChatRef chat)
{
    return (static_cast<quint64>(chat.isGroup()) << 63) | static_cast<quint64>(chat.id);
}

QString shareInitial(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

} // namespace

// The later initialisers read _deps, since deps has been moved from by then. This relies on _deps
// being declared before the members built from it.
ShareToChatsPage::ShareToChatsPage(Deps deps, QString text, Look look, bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _text(std::move(text)), _look(std::move(look)), _dark(dark),
      _lists(new PickerChatLists(_deps.lists, this)), _batch(new ChatSendBatch(_deps.clock, this)), _tabs(new QTabBar),
      _body(new QStackedWidget), _pages(new QStackedWidget), _chatsPage(new PickerListPage(dark, _deps.pictures)),
      _groupsPage(new PickerListPage(dark, _deps.pictures)), _send(new QToolButton)
{
    setObjectName(QStringLiteral("ShareToChatsPage"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x111B21) : QColor(Qt::white));
    setPalette(palette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 10, 12, 4);
    auto *back = new QToolButton;
    back->setText(QStringLiteral("←"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &ShareToChatsPage::backRequested);
    bar->addWidget(back);
    auto *title = new QLabel(_look.title);
    title->setObjectName(QStringLiteral("ShareTitle"));
    title->setFont(DesktopTypography::sectionTitle(dark).font);
    bar->addWidget(title, 1);
    _send->setObjectName(QStringLiteral("ShareSend"));
    _send->setText(QStringLiteral("Send"));
    _send->setIcon(QIcon::fromTheme(QStringLiteral("mail-send")));
    _send->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(_send);
    column->addLayout(bar);

    // Without the field _search stays null and _query stays empty, so refresh() filters nothing
    // out.
    if (_look.searchable) {
        _search = new QLineEdit;
        _search->setObjectName(QStringLiteral("ShareSearch"));
        _search->setPlaceholderText(QStringLiteral("Search chats and groups..."));
        _search->setClearButtonEnabled(true);
        auto *searchRow = new QHBoxLayout;
        searchRow->setContentsMargins(16, 0, 16, 0);
        searchRow->addWidget(_search);
        column->addLayout(searchRow);
        connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
            // Names are lowercased too when compared, so " Ann " finds "Joanna". Text of spaces
            // alone counts as no search.
            _query = text.trimmed().toLower();
            refresh();
        });
    }
    _tabs->addTab(QStringLiteral("Chats"));
    _tabs->addTab(QStringLiteral("Groups"));
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    column->addWidget(_tabs);
    // Added in the order of the tabs, because the tab index is passed straight to this stack.
    _pages->addWidget(_chatsPage);
    _pages->addWidget(_groupsPage);
    auto *spinner = new QLabel(QStringLiteral("Sharing…"));
    spinner->setAlignment(Qt::AlignCenter);
    // Index 0 is the lists and index 1 the waiting label; share() switches between them by number.
    _body->addWidget(_pages);
    _body->addWidget(spinner);
    column->addWidget(_body, 1);

    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    connect(_chatsPage->list(), &PickerRowList::rowActivated, this, [this](int row) { toggle(false, row); });
    connect(_groupsPage->list(), &PickerRowList::rowActivated, this, [this](int row) { toggle(true, row); });
    connect(_send, &QToolButton::clicked, this, [this] {
        // Tested again at the press, so one send at a time runs. The task starts at once, and
        // _sharing is set before the click handler returns.
        if (!_sharing && !(_conversations.isEmpty() && _groups.isEmpty()))
            launchGuarded(share(), QStringLiteral("Share to chats"));
    });
    connect(_lists, &PickerChatLists::changed, this, &ShareToChatsPage::refresh);
    refresh();
    refreshButton();
    // Comes after the connection to changed, so no signal from the load is missed.
    _lists->load();
}

ShareToChatsPage::~ShareToChatsPage() = default;

void ShareToChatsPage::refresh()
{
    const auto &conversations = _lists->conversations();
    // Cleared before the branches, so while a message stands in for the list toggle() finds no id
    // for a row.
    _conversationRows.clear();
    if (conversations.loading) {
        _chatsPage->showMessage(QStringLiteral("Loading…"));
    } else if (conversations.error) {
        _chatsPage->showMessage(QStringLiteral("Error: ") + *conversations.error);
    } else if (conversations.items.isEmpty()) {
        _chatsPage->showMessage(QStringLiteral("No conversations"));
    } else {
        QList<PickerRow> rows;
        for (const ConversationSummary &c : conversations.items) {
            if (!_query.isEmpty() && !c.otherUser.name.toLower().contains(_query))
                continue;
            rows.append({.title = c.otherUser.name,
                         .subtitle = c.lastMessagePreview.value_or(QString()),
                         .avatarUrl = c.otherUser.avatarUrl,
                         .initial = shareInitial(c.otherUser.name),
                         .checked = _conversations.contains(c.id)});
            // Grows in step with rows. If the second of three chats is filtered out, row 1 is the
            // third chat in both lists.
            _conversationRows.append(c.id);
        }
        // There are chats but none matches the search, hence a different message from the empty
        // list.
        if (rows.isEmpty())
            _chatsPage->showMessage(QStringLiteral("No chats found"));
        else
            _chatsPage->showRows(std::move(rows));
    }

    const auto &groups = _lists->groups();
    _groupRows.clear();
    if (groups.loading) {
        _groupsPage->showMessage(QStringLiteral("Loading…"));
    } else if (groups.error) {
        _groupsPage->showMessage(QStringLiteral("Error: ") + *groups.error);
    } else if (groups.items.isEmpty()) {
        _groupsPage->showMessage(QStringLiteral("No groups"));
    } else {
        QList<PickerRow> rows;
        for (const GroupSummary &g : groups.items) {
            if (!_query.isEmpty() && !g.name.toLower().contains(_query))
                continue;
            rows.append({.title = g.name,
                         .avatarUrl = _look.groupPictures ? g.avatarUrl : std::nullopt,
                         .initial = shareInitial(g.name),
                         .checked = _groups.contains(g.id)});
            _groupRows.append(g.id);
        }
        if (rows.isEmpty())
            _groupsPage->showMessage(QStringLiteral("No groups found"));
        else
            _groupsPage->showRows(std::move(rows));
    }
}

// Chosen chats hidden by the search count too, and they are sent to as well.
void ShareToChatsPage::refreshButton()
{
    _send->setEnabled(!_sharing && !(_conversations.isEmpty() && _groups.isEmpty()));
}

void ShareToChatsPage::toggle(bool group, int row)
{
    const QList<qint64> &rows = group ? _groupRows : _conversationRows;
    if (row < 0 || row >= rows.size())
        return;
    QList<qint64> &chosen = group ? _groups : _conversations;
    const qint64 id = rows.at(row);
    // removeOne() returns false when the id was not chosen, so one call both tests and unticks,
    // and an id is never in the list twice. Only the pressed row is then redrawn, without a full
    // refresh().
    if (!chosen.removeOne(id))
        chosen.append(id);
    (group ? _groupsPage : _chatsPage)->list()->rowModel().setChecked(row, chosen.contains(id));
    refreshButton();
}

// Sends to every chosen chat, then settles each outcome against the choice and the refused
// messages.
QCoro::Task<> ShareToChatsPage::share()
{
    // The page can be deleted while the batch runs, so members are touched after the wait only
    // once this pointer is checked.
    QPointer<ShareToChatsPage> self(this);
    _sharing = true;
    _body->setCurrentIndex(1);
    refreshButton();
    QList<ChatSendBatch::Item> items;
    for (const qint64 id : std::as_const(_conversations))
        items.append({ChatRef::conversation(id), std::nullopt});
    for (const qint64 id : std::as_const(_groups))
        items.append({ChatRef::group(id), std::nullopt});
    for (ChatSendBatch::Item &item : items) {
        // An item carries either the id of its earlier refused message or a fresh draft, not both.
        const auto refused = _refused.constFind(shareChatKey(item.chat));
        if (refused != _refused.cend())
            item.retryOf = *refused;
        else
            item.draft = TextDraft{_text};
    }
    QList<ChatSendBatch::Outcome> outcomes;
    std::optional<QString> failure;
    ChatSender *const sender = _deps.sender ? _deps.sender() : nullptr;
    try {
        outcomes = co_await _batch->run(sender, items);
        if (!self)
            co_return;
        // Fewer or more outcomes than items cannot be settled chat by chat, so the whole press
        // counts as failed.
        if (outcomes.size() != items.size())
            throw CorvessaException(QStringLiteral("No connection to the service"));
    } catch (...) {
        // With the outcomes cleared the loop below does nothing, and both the choice and _refused
        // stay as they were.
        failure = describeException(std::current_exception());
        outcomes.clear();
    }
    // Needed again because the wait may also end by throwing, which skips the check inside the
    // try.
    if (!self)
        co_return;
    int sent = 0;
    for (const ChatSendBatch::Outcome &outcome : std::as_const(outcomes)) {
        const quint64 key = shareChatKey(outcome.chat);
        // Any state other than refused counts as sent.
        if (outcome.state != ChatSendBatch::Outcome::State::refused) {
            ++sent;
            _refused.remove(key);
            (outcome.chat.isGroup() ? _groups : _conversations).removeOne(outcome.chat.id);
            continue;
        }
        // Only a kept message can be retried by its id; otherwise the next press writes a new
        // draft.
        if (outcome.kept)
            _refused.insert(key, outcome.clientId);
        else
            _refused.remove(key);
        // The first refusal's error is held, but it is shown only if nothing went. With 5 chats
        // and 2 refusals the toast reads "Sent to 3 of 5".
        if (!failure)
            failure = outcome.error;
    }
    _sharing = false;
    if (!failure) {
        // Shown on the window, as shared() makes the route close this page.
        SnackbarHelper::showSuccess(window(), _look.successMessage);
        Q_EMIT shared();
        co_return;
    }
    // What went is unticked; the rest stays chosen for the next press.
    SnackbarHelper::showError(this, sent > 0 ? QStringLiteral("Sent to %1 of %2").arg(sent).arg(items.size())
                                             : QStringLiteral("Failed to share: ") + *failure);
    _body->setCurrentIndex(0);
    // Ticks are drawn from the chosen ids, which the loop above has changed.
    refresh();
    refreshButton();
}

// Going back, or any other close without shared(), gives false.
QCoro::Task<bool> ShareToChatsPage::push(QWidget *context, ShareToChatsPage *page)
{
    ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, page);
    // Shared with the connection, which may outlive this frame.
    const auto done = std::make_shared<bool>(false);
    // The flag is set before pop(), so it already holds when closed resumes the wait below.
    connect(page, &ShareToChatsPage::shared, route, [route, done] {
        *done = true;
        route->pop();
    });
    connect(page, &ShareToChatsPage::backRequested, route, &ConstrainedSlideRightRoute::pop);
    co_await NextEmission(route, &NavigatorSurface::closed);
    co_return *done;
}

// The two trailing flags turn on the search field and the group pictures.
ShareTextToChatsScreen::ShareTextToChatsScreen(Deps deps, QString text, QString title, QString successMessage, bool dark, QWidget *parent)
    : ShareToChatsPage(std::move(deps), std::move(text), {std::move(title), std::move(successMessage), true, true}, dark, parent)
{
    setObjectName(QStringLiteral("ShareTextToChatsScreen"));
}

ShareGroupLinkScreen::ShareGroupLinkScreen(Deps deps, QString text, bool dark, QWidget *parent)
    : ShareToChatsPage(std::move(deps), std::move(text), {QStringLiteral("Share Group Link"), QStringLiteral("Link shared successfully"), false, false},
                       dark, parent)
{
    // Replaces the name set by the base constructor, which has already run.
    setObjectName(QStringLiteral("ShareGroupLinkScreen"));
}
