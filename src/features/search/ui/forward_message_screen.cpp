/*
 * Lets the user tick chats and groups and sends a list of messages to them, or posts the first
 * message's text as a status. The loaded lists and the search text feed refreshChats() and
 * refreshGroups(), which rebuild the rows along with _chatRows and _groupRows; a tap goes through
 * these to _selection. startForward() checks the state and launches forward(), which gets its
 * recipients from targets() and sends message by message. _delivered and _refused outlast a failed
 * run, so the next press goes on where it stopped. Success emits done(), on which
 * showModalForMessages() finishes the modal.
 */
#include "features/search/ui/forward_message_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/session/next_emission.h"
#include "features/search/chat_send_batch.h"
#include "features/search/ui/picker_list_page.h"
#include "utils/avatar_utils.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/snackbar_helper.h"

#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kSavedMessagesTitle = QStringLiteral("Saved Messages (You)");
const QString kSavedMessagesSubtitle = QStringLiteral("Forward to yourself");
constexpr QRgb kChannelColour = 0xFF5C6BC0;

QString initialOfName(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper();
}

PickerRow savedMessagesRow(bool ticked)
{
    return {.title = kSavedMessagesTitle,
            .subtitle = kSavedMessagesSubtitle,
            .initial = QStringLiteral("S"),
            .checked = ticked,
            .avatarColour = QColor::fromRgba(DesktopShellColors::accent)};
}

QString countOf(qint64 n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

} // namespace

// removeOne() tells whether the id was there, so one call both tests and unticks. A new id goes to
// the end, so the ids stand in the order they were ticked.
void ForwardSelection::toggleConversation(qint64 id)
{
    if (!conversationIds.removeOne(id))
        conversationIds.append(id);
}

void ForwardSelection::toggleGroup(qint64 id)
{
    if (!groupIds.removeOne(id))
        groupIds.append(id);
}

// The initialisers depend on member order: _lists, _batch and the pages read _deps, and
// buildStatusPage() reads _messages, so both must be declared ahead of what uses them. The first
// refresh shows the state before loading, and load() comes last, when the handler for its changes
// is connected.
ForwardMessageScreen::ForwardMessageScreen(Deps deps, QList<Message> messages, bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _messages(std::move(messages)), _dark(dark), _lists(new PickerChatLists(_deps.lists, this)),
      _batch(new ChatSendBatch(_deps.clock, this)), _search(new QLineEdit), _tabs(new QTabBar), _body(new QStackedWidget),
      _pages(new QStackedWidget), _chatsPage(new PickerListPage(dark, _deps.pictures)), _groupsPage(new PickerListPage(dark, _deps.pictures)),
      _statusPage(buildStatusPage(dark)), _forward(new QPushButton(QStringLiteral("Forward")))
{
    setObjectName(QStringLiteral("ForwardMessageScreen"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(8);

    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(8);
    _search->setPlaceholderText(QStringLiteral("Search contacts..."));
    _search->setClearButtonEnabled(true);
    _search->setObjectName(QStringLiteral("ForwardSearch"));
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(_search);
    contentColumn->addLayout(searchRow);
    // Tabs and pages are joined by index alone, so both must be added in the same order. "&&"
    // shows as one "&", which by itself would mark a shortcut key.
    for (const QString &tab : {QStringLiteral("Chats"), QStringLiteral("Groups && Channels"), QStringLiteral("Status")})
        _tabs->addTab(tab);
    _tabs->setExpanding(true);
    _tabs->setDrawBase(false);
    contentColumn->addWidget(_tabs);
    _pages->addWidget(_chatsPage);
    _pages->addWidget(_groupsPage);
    _pages->addWidget(_statusPage);
    contentColumn->addWidget(_pages, 1);

    auto *spinner = new QLabel(QStringLiteral("Forwarding…"));
    spinner->setAlignment(Qt::AlignCenter);
    // Index 0 is the picker and index 1 the forwarding notice; forward() switches by these
    // numbers. The button lies outside _body and stays in view.
    _body->addWidget(content);
    _body->addWidget(spinner);
    column->addWidget(_body, 1);

    _forward->setObjectName(QStringLiteral("ForwardButton"));
    _forward->setIcon(QIcon::fromTheme(QStringLiteral("mail-send")));
    _forward->setMinimumHeight(40);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 0, 16, 0);
    buttonRow->addWidget(_forward);
    column->addLayout(buttonRow);

    connect(_tabs, &QTabBar::currentChanged, _pages, &QStackedWidget::setCurrentIndex);
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The whole text: a space typed after a name narrows the list.
        _query = text.toLower();
        refreshChats();
        refreshGroups();
    });
    connect(_chatsPage->list(), &PickerRowList::rowActivated, this, &ForwardMessageScreen::onChatRow);
    connect(_groupsPage->list(), &PickerRowList::rowActivated, this, &ForwardMessageScreen::onGroupRow);
    connect(_forward, &QPushButton::clicked, this, &ForwardMessageScreen::startForward);
    connect(_lists, &PickerChatLists::changed, this, [this] {
        refreshChats();
        refreshGroups();
    });
    refreshChats();
    refreshGroups();
    refreshButton();
    _lists->load();
}

ForwardMessageScreen::~ForwardMessageScreen() = default;

// Called from the constructor's initialiser list; it sets _shareToStatus besides returning the
// page. Only the first message counts here, and an empty body or an empty list leaves the button
// disabled.
QWidget *ForwardMessageScreen::buildStatusPage(bool dark)
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("ForwardStatusTab"));
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 8);
    column->setSpacing(10);
    auto *heading = new QLabel(QStringLiteral("Share to Status"));
    heading->setFont(DesktopTypography::sectionTitle(dark).font);
    column->addWidget(heading);
    auto *line = new QLabel(QStringLiteral("Post this message as a text status update visible to your contacts."));
    line->setWordWrap(true);
    column->addWidget(line);

    const QString body = _messages.isEmpty() ? QString() : _messages.first().body;
    auto *preview = new QLabel;
    preview->setObjectName(QStringLiteral("StatusPreview"));
    preview->setWordWrap(true);
    preview->setTextFormat(Qt::PlainText);
    preview->setMargin(12);
    preview->setAutoFillBackground(true);
    QPalette palette = preview->palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x2A3942) : QColor(0xF0F2F5));
    palette.setColor(QPalette::WindowText, DesktopTypography::listTitle(false, dark).color);
    preview->setPalette(palette);
    if (body.isEmpty()) {
        QFont italic = preview->font();
        italic.setItalic(true);
        preview->setFont(italic);
        preview->setText(QStringLiteral("Preview:\n[Media message - cannot share to status]"));
    } else {
        // Five lines at most: the rest is cut.
        const QStringList lines = body.split(u'\n');
        // The limit of 600 also holds for a few long lines. Seven lines of 10 characters keep
        // five, 54 characters with the breaks, and gain "…"; a single line of 700 is cut to 600
        // and gains it too.
        QString shown = lines.mid(0, 5).join(u'\n');
        if (lines.size() > 5 || shown.size() > 600)
            shown = shown.left(600) + QStringLiteral("…");
        preview->setText(QStringLiteral("Preview:\n") + shown);
    }
    column->addWidget(preview);
    column->addStretch(1);
    _shareToStatus = new QPushButton(QStringLiteral("Share to Status"));
    _shareToStatus->setObjectName(QStringLiteral("ShareToStatusButton"));
    _shareToStatus->setMinimumHeight(38);
    _shareToStatus->setEnabled(!body.isEmpty());
    column->addWidget(_shareToStatus);
    if (body.isEmpty()) {
        auto *note = new QLabel(QStringLiteral("Only text messages can be shared to status."));
        note->setAlignment(Qt::AlignCenter);
        QPalette orange = note->palette();
        orange.setColor(QPalette::WindowText, QColor(0xE65100));
        note->setPalette(orange);
        column->addWidget(note);
    }
    connect(_shareToStatus, &QPushButton::clicked, this, [this] { launchGuarded(shareToStatus(), QStringLiteral("Share to status")); });
    return page;
}

// Keeps _chatRows in step with the shown rows: entry i belongs to row i. It is cleared before the
// early returns, so while a message shows, a row index finds nothing in onChatRow().
void ForwardMessageScreen::refreshChats()
{
    const PickerChatLists::List<ConversationSummary> &list = _lists->conversations();
    _chatRows.clear();
    if (list.loading) {
        _chatsPage->showMessage(QStringLiteral("Loading…"));
        return;
    }
    if (list.error) {
        _chatsPage->showMessage(QStringLiteral("Error: ") + *list.error);
        return;
    }
    // The sort works on a copy. Being stable, it brings Saved Messages to the top and leaves the
    // other chats in the list's order.
    QList<ConversationSummary> sorted = list.items;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ConversationSummary &a, const ConversationSummary &b) { return a.isSavedMessages && !b.isSavedMessages; });
    const bool anyFlagged = std::any_of(sorted.cbegin(), sorted.cend(), [](const ConversationSummary &c) { return c.isSavedMessages; });
    QList<PickerRow> rows;
    // Without a flagged conversation the row is still offered, with id 0 as no chat is known yet;
    // targets() looks for the real one when sending. During a search it shows if the query is part
    // of "saved messages", so "mess" keeps it and "ann" does not.
    if (!anyFlagged && (_query.isEmpty() || QStringLiteral("saved messages").contains(_query))) {
        rows.append(savedMessagesRow(_selection.savedMessages));
        _chatRows.append({true, 0});
    }
    for (const ConversationSummary &c : std::as_const(sorted)) {
        // Saved Messages is matched by its fixed name, not by the user's. A phone match is enough
        // by itself, so "555" can find a chat whose name has no digits.
        const QString matchName = c.isSavedMessages ? QStringLiteral("saved messages") : c.otherUser.name.toLower();
        if (!_query.isEmpty() && !matchName.contains(_query) && !c.otherUser.phone.value_or(QString()).toLower().contains(_query))
            continue;
        if (c.isSavedMessages) {
            rows.append(savedMessagesRow(_selection.savedMessages));
            _chatRows.append({true, c.id});
            continue;
        }
        rows.append({.title = c.otherUser.name,
                     .subtitle = c.lastMessagePreview.value_or(QString()),
                     .avatarUrl = c.otherUser.avatarUrl,
                     .initial = initialOfName(c.otherUser.name),
                     .checked = _selection.conversationIds.contains(c.id),
                     .avatarColour = AvatarUtils::getColorForName(c.otherUser.name)});
        _chatRows.append({false, c.id});
    }
    if (rows.isEmpty())
        _chatsPage->showMessage(_query.isEmpty() ? QStringLiteral("No conversations") : QStringLiteral("No matching conversations"));
    else
        _chatsPage->showRows(std::move(rows));
}

// Follows the scheme of refreshChats(): _groupRows is cleared first and gets one id for each row
// added. Groups are matched by name only.
void ForwardMessageScreen::refreshGroups()
{
    const PickerChatLists::List<GroupSummary> &list = _lists->groups();
    _groupRows.clear();
    if (list.loading) {
        _groupsPage->showMessage(QStringLiteral("Loading…"));
        return;
    }
    if (list.error) {
        _groupsPage->showMessage(QStringLiteral("Error: ") + *list.error);
        return;
    }
    QList<PickerRow> rows;
    for (const GroupSummary &g : list.items) {
        if (!_query.isEmpty() && !g.name.toLower().contains(_query))
            continue;
        const bool channel = g.type == QStringLiteral("channel");
        QString subtitle;
        // A missing or zero count leaves the subtitle empty. A count of 1 gives "1 member", 12
        // gives "12 members".
        if (g.memberCount && *g.memberCount >= 1)
            subtitle = channel ? countOf(*g.memberCount, QStringLiteral("follower"), QStringLiteral("followers"))
                               : countOf(*g.memberCount, QStringLiteral("member"), QStringLiteral("members"));
        rows.append({.title = g.name,
                     .subtitle = subtitle,
                     .avatarUrl = g.avatarUrl,
                     .initial = initialOfName(g.name),
                     .checked = _selection.groupIds.contains(g.id),
                     .avatarColour = channel ? QColor::fromRgba(kChannelColour) : AvatarUtils::getColorForName(g.name)});
        _groupRows.append(g.id);
    }
    if (rows.isEmpty())
        _groupsPage->showMessage(_query.isEmpty() ? QStringLiteral("No groups") : QStringLiteral("No matching groups"));
    else
        _groupsPage->showRows(std::move(rows));
}

void ForwardMessageScreen::refreshButton()
{
    _forward->setEnabled(!_selection.isEmpty() && !_forwarding);
}

// A row number is good only for the rows last built, hence the range test. The tick is changed in
// place without a rebuild, which also keeps the reference into _chatRows valid.
void ForwardMessageScreen::onChatRow(int row)
{
    if (row < 0 || row >= _chatRows.size())
        return;
    const ChatRow &chosen = _chatRows.at(row);
    if (chosen.savedMessages) {
        _selection.savedMessages = !_selection.savedMessages;
        _chatsPage->list()->rowModel().setChecked(row, _selection.savedMessages);
    } else {
        _selection.toggleConversation(chosen.conversationId);
        _chatsPage->list()->rowModel().setChecked(row, _selection.conversationIds.contains(chosen.conversationId));
    }
    refreshButton();
}

void ForwardMessageScreen::onGroupRow(int row)
{
    if (row < 0 || row >= _groupRows.size())
        return;
    const qint64 id = _groupRows.at(row);
    _selection.toggleGroup(id);
    _groupsPage->list()->rowModel().setChecked(row, _selection.groupIds.contains(id));
    refreshButton();
}

// Without an isOnline function the screen counts as online. The offline test comes before
// forward(), so the ticks and the picker stay as they are.
void ForwardMessageScreen::startForward()
{
    if (_forwarding || _selection.isEmpty())
        return;
    if (_deps.isOnline && !_deps.isOnline()) {
        SnackbarHelper::showInfo(this, QStringLiteral("Cannot forward message while offline. Please check your connection and try again."));
        return;
    }
    launchGuarded(forward(), QStringLiteral("Forward messages"));
}

// Turns the ticks into chats: conversations in the order ticked, then Saved Messages, then groups.
// It throws when Saved Messages cannot be found or nothing is ticked, and forward() shows that as
// a failure.
QCoro::Task<QList<ChatRef>> ForwardMessageScreen::targets()
{
    QPointer<ForwardMessageScreen> self(this);
    // These are copies, so ticks that change during the wait below do not alter the recipients.
    QList<qint64> conversations = _selection.conversationIds;
    const QList<qint64> groups = _selection.groupIds;
    if (_selection.savedMessages) {
        // The list of this opening when it loaded; else asked once more.
        QList<ConversationSummary> known = _lists->conversations().items;
        if (_lists->conversations().loading || _lists->conversations().error)
            known = co_await _deps.lists.conversations();
        if (!self)
            co_return {};
        const auto saved = std::find_if(known.cbegin(), known.cend(), [](const ConversationSummary &c) { return c.isSavedMessages; });
        // An id below 1 counts as not found, so no message goes out to a chat without a real id.
        if (saved == known.cend() || saved->id < 1)
            throw CorvessaException(QStringLiteral("Unable to find your Saved Messages chat. Open it once and try again."));
        if (!conversations.contains(saved->id))
            conversations.append(saved->id);
    }
    QList<ChatRef> targets;
    for (const qint64 id : std::as_const(conversations))
        targets.append(ChatRef::conversation(id));
    for (const qint64 id : groups)
        targets.append(ChatRef::group(id));
    if (targets.isEmpty())
        throw CorvessaException(QStringLiteral("No recipients selected"));
    co_return targets;
}

// Sends one message to all recipients before the next one starts, and records the outcome for each
// pair of chat and message. Failed sends and the exceptions of targets() end in one handler, which
// prepares _selection for another press.
QCoro::Task<> ForwardMessageScreen::forward()
{
    QPointer<ForwardMessageScreen> self(this);
    // Set before the first wait, so another press is turned away by startForward().
    _forwarding = true;
    _body->setCurrentIndex(1);
    refreshButton();
    QList<ChatRef> to;
    const QList<Message> messages = _messages;
    try {
        to = co_await targets();
        if (!self)
            co_return;
        ChatSender *sender = _deps.sender ? _deps.sender() : nullptr;
        std::optional<QString> failure;
        for (const Message &m : messages) {
            QList<ChatSendBatch::Item> items;
            QList<MessageKey> keys;
            for (const ChatRef target : std::as_const(to)) {
                const MessageKey key{target, m.id};
                // A chat that got this message in an earlier press is skipped. Keys and items grow
                // together, so keys.at(i) belongs to outcome i further down.
                if (_delivered.contains(key))
                    continue;
                const auto refused = _refused.constFind(key);
                // A refused send that was kept is repeated by its client id, without a draft;
                // otherwise a new draft is made from the message's id and body.
                if (refused != _refused.cend())
                    items.append({target, std::nullopt, *refused});
                else
                    items.append({target, ForwardDraft{m.id, m.body}});
                keys.append(key);
            }
            if (items.isEmpty())
                continue;
            const QList<ChatSendBatch::Outcome> outcomes = co_await _batch->run(sender, items);
            if (!self)
                co_return;
            // Outcomes are matched to keys by index, so a list of another length cannot be used
            // and nothing of it is recorded.
            if (outcomes.size() != items.size())
                throw CorvessaException(QStringLiteral("No connection to the service"));
            for (qsizetype i = 0; i < outcomes.size(); ++i) {
                const ChatSendBatch::Outcome &outcome = outcomes.at(i);
                // Any state but refused counts as delivered, and this screen does not send the
                // pair again.
                if (outcome.state != ChatSendBatch::Outcome::State::refused) {
                    _delivered.insert(keys.at(i));
                    _refused.remove(keys.at(i));
                    continue;
                }
                // Only a kept send is repeated by its client id; removing the entry makes the next
                // press start from a new draft.
                if (outcome.kept)
                    _refused.insert(keys.at(i), outcome.clientId);
                else
                    _refused.remove(keys.at(i));
                // The first failure is the one reported. The loop still goes on, so that the
                // outcomes for the other chats are recorded too.
                if (!failure)
                    failure = QStringLiteral("Failed to forward message: ") +
                              (outcome.status ? QStringLiteral("HTTP %1: ").arg(*outcome.status) : QString()) + outcome.error;
            }
            // The later messages wait: the next press sends them after the one that failed.
            if (failure)
                break;
        }
        // With messages 1 to 3 and 2 refused for one chat, 3 has gone to nobody. The next press
        // skips what arrived, repeats 2 for that chat alone, then sends 3 to all of them.
        if (failure)
            throw CorvessaException(*failure);
        const QString recipients = countOf(to.size(), QStringLiteral("recipient"), QStringLiteral("recipients"));
        SnackbarHelper::showInfo(window(), messages.size() == 1 ? QStringLiteral("Message forwarded to ") + recipients
                                                                : QStringLiteral("%1 messages forwarded to %2").arg(messages.size()).arg(recipients));
        // The flag is cleared before done(), whose handler may close the screen; co_return then
        // skips the steps that bring the picker back.
        _forwarding = false;
        Q_EMIT done();
        co_return;
    } catch (...) {
        const QString error = describeException(std::current_exception());
        qCDebug(lcChats).noquote() << QStringLiteral("Error forwarding message: ") + error;
        if (!self)
            co_return;
        // The chats that got every message are unticked, so the next press leaves them alone.
        int complete = 0;
        // When targets() threw, the list is empty and the loop does nothing. If one of two chats
        // got every message, the toast starts with "Sent to 1 of 2."
        for (const ChatRef target : std::as_const(to)) {
            const bool all = std::all_of(messages.cbegin(), messages.cend(), [&](const Message &m) { return _delivered.contains(MessageKey{target, m.id}); });
            if (!all)
                continue;
            ++complete;
            // targets() adds the Saved Messages chat without putting it into conversationIds, so
            // when removeOne() finds nothing, it is the flag that has to be cleared.
            if (target.isGroup())
                _selection.groupIds.removeOne(target.id);
            else if (!_selection.conversationIds.removeOne(target.id))
                _selection.savedMessages = false;
        }
        const QString toast = failureToast(error);
        SnackbarHelper::showError(this, complete > 0 ? QStringLiteral("Sent to %1 of %2. ").arg(complete).arg(to.size()) + toast : toast);
    }
    _forwarding = false;
    _body->setCurrentIndex(0);
    refreshChats();
    refreshGroups();
    refreshButton();
}

// Picks a short message by looking for marks in the error text; the first match wins. Text with
// "HTTP 404: " gives the one about a message not found, and text without a mark gives the general
// one.
QString ForwardMessageScreen::failureToast(const QString &error)
{
    if (error.contains(QLatin1String("SocketException")) || error.contains(QLatin1String("Connection")))
        return QStringLiteral("No internet connection. Please try again when online.");
    if (error.contains(QLatin1String("404")))
        return QStringLiteral("Message not found. It may have been deleted.");
    if (error.contains(QLatin1String("403")))
        return QStringLiteral("You do not have permission to forward this message.");
    return QStringLiteral("Failed to forward message");
}

// Posts only the first message's text, however many are being forwarded, and takes no account of
// the ticks. _posting and the disabled button keep a second press from posting twice.
QCoro::Task<> ForwardMessageScreen::shareToStatus()
{
    QPointer<ForwardMessageScreen> self(this);
    if (_posting || _messages.isEmpty() || _messages.first().body.isEmpty())
        co_return;
    _posting = true;
    _shareToStatus->setEnabled(false);
    _shareToStatus->setText(QStringLiteral("Posting..."));
    // The copy keeps the function alive while its task runs, even if the screen goes away.
    const auto post = _deps.createTextStatus;
    try {
        // Thrown inside the try block, so a missing function is reported like a failed post and
        // the button is enabled again.
        if (!post)
            throw CorvessaException(QStringLiteral("Status posting is not available"));
        co_await post(_messages.first().body);
        if (!self)
            co_return;
        _posting = false;
        SnackbarHelper::showSuccess(window(), QStringLiteral("Shared to your status"));
        Q_EMIT done();
        co_return;
    } catch (...) {
        const QString error = describeException(std::current_exception());
        qCDebug(lcChats).noquote() << QStringLiteral("Error sharing to status: ") + error;
        if (self)
            SnackbarHelper::showError(this, QStringLiteral("Failed to share: ") + error);
    }
    if (!self)
        co_return;
    _posting = false;
    _shareToStatus->setEnabled(true);
    _shareToStatus->setText(QStringLiteral("Share to Status"));
}

QCoro::Task<> ForwardMessageScreen::showModalForMessages(QWidget *context, Deps deps, QList<Message> messages)
{
    if (messages.isEmpty() || !context)
        co_return;
    // Built before the messages are moved into the screen, as the count cannot be relied on
    // afterwards.
    const QString title = messages.size() == 1 ? QStringLiteral("Forward message") : QStringLiteral("Forward %1 messages").arg(messages.size());
    auto *screen = new ForwardMessageScreen(std::move(deps), std::move(messages), DesktopTheme::isDark());
    // Held by a QPointer because the modal can be destroyed on its own; the handler and the wait
    // below both test it first.
    QPointer<CentredModal> modal = openDesktopCenterModal(context, title, screen, 560, 0.85);
    QObject::connect(screen, &ForwardMessageScreen::done, modal, [modal] {
        if (modal)
            modal->finish(CentredModal::kNoAnswer);
    });
    if (modal)
        co_await NextEmission(modal.data(), &CentredModal::finished);
}
