/*
 * Keeps the peer's part of the shared view state up to date and draws the header and the peer card
 * from it. Inputs and state are read afresh on each render, and the header's clicks go straight on
 * to the view. refresh() starts a coroutine that fetches the profile and the common groups, writes
 * them to the state in one go and then signals that header and leading rows changed. A generation
 * counter in the state lets a newer refresh overrule one still waiting.
 */
#include "features/chats/ui/chat_view/chat_peer_section.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/connectivity/connectivity_notifier.h"
#include "core/connectivity/realtime_link.h"
#include "core/logging/log_categories.h"
#include "features/chats/peer_presence.h"
#include "features/chats/peer_profile.h"
#include "features/chats/ui/chat_view/chat_peer_card_item.h"
#include "features/chats/ui/chat_view/chat_peer_header.h"
#include "features/chats/ui/chat_view/chat_view.h"
#include "features/chats/ui/chat_view/chat_view_deps.h"
#include "services/bot_contact_registry.h"

#include <QCoroTimer>
#include <QDebug>
#include <QPointer>

#include <chrono>

// The clock is dereferenced here, so `deps.clock` must be set before the section is built.
ChatPeerSection::ChatPeerSection(const ChatViewDeps &deps, ChatView &view, ChatViewState &state, const ChatViewInputs &inputs, bool dark)
    : ChatSection(&view), _deps(deps), _view(view), _state(state), _in(inputs), _clock(*deps.clock),
      _header(new ChatPeerHeader(dark))
{
    connect(_header, &ChatPeerHeader::peerAreaClicked, &_view, &ChatView::infoPanelRequested);
    connect(_header, &ChatPeerHeader::callRequested, &_view, &ChatView::callRequested);
    connect(_header, &ChatPeerHeader::menuEntryChosen, &_view, &ChatView::headerMenuChosen);
}

QWidget *ChatPeerSection::header() const
{
    return _header;
}

std::optional<User> ChatPeerSection::peer() const
{
    return _view.effectiveOtherUser();
}

void ChatPeerSection::renderHeader()
{
    const std::optional<User> other = peer();
    QString avatarUrl = other && other->avatarUrl ? *other->avatarUrl : QString();
    // The peer's own picture comes first; the chat's picture stands in when the peer is unknown or
    // has none.
    if (avatarUrl.isEmpty())
        avatarUrl = _in.avatarUrl.value_or(QString());
    // Offline, or the realtime link still connecting: the peer's presence is old news.
    const bool programOffline = !_deps.connectivity->isOnline() || _deps.realtimeLink->value() == RealtimeLink::Connecting;
    // Each condition must hold: a peer last reported online shows no dot while the realtime link
    // is connecting, and an unset isOnline counts as offline.
    const bool online = !_in.isSavedMessages && !_state.isBotPeer && !programOffline && other && other->isOnline.value_or(false);
    _header->setPeer(_view.peerDisplayName(), avatarUrl, online);
    PeerPresence::SubtitleInputs subtitle;
    subtitle.programOffline = programOffline;
    subtitle.savedMessages = _in.isSavedMessages;
    subtitle.bot = _state.isBotPeer;
    subtitle.recording = _state.peerRecording;
    subtitle.typing = _state.peerTyping;
    subtitle.peer = other;
    subtitle.messages = _state.messages;
    subtitle.now = _clock.now();
    _header->setSubtitle(PeerPresence::subtitle(subtitle));
    _header->setCallsShown(!_in.isSavedMessages && !_state.isBotPeer);
}

// An id of 0 or below counts as no peer here, as it does in refreshPeerProfile() and
// otherSideActive().
bool ChatPeerSection::showsPeerCard() const
{
    const std::optional<User> other = peer();
    return !_in.isSavedMessages && !_state.isBotPeer && !_state.peerCardHidden && other && other->id > 0;
}

std::vector<std::unique_ptr<HistoryItem>> ChatPeerSection::leadingRows()
{
    std::vector<std::unique_ptr<HistoryItem>> rows;
    if (!showsPeerCard())
        return rows;
    ChatPeerCardInputs in;
    // Can be dereferenced because showsPeerCard() has just found a peer, and nothing suspends in
    // between.
    in.user = *peer();
    in.username = _state.peerUsername;
    in.isContact = _state.peerIsContact;
    in.commonGroupCount = _state.commonGroupCount;
    in.commonGroupNames = _state.commonGroupNames;
    in.isLoading = _state.peerProfileLoading;
    QPointer<ChatView> view(&_view);
    // Builds a callback that sends the named action through the view. It holds a guarded pointer
    // because the row that owns the callback may outlive the view.
    const auto ask = [view](const QString &action) {
        return [view, action] {
            if (view)
                Q_EMIT view->peerCardActionRequested(action);
        };
    };
    ChatPeerCardCallbacks callbacks;
    callbacks.onSafetyTools = ask(QStringLiteral("safety"));
    callbacks.onBlock = ask(QStringLiteral("block"));
    // For a peer who is already a contact the callback stays empty.
    if (!_state.peerIsContact)
        callbacks.onAddToContacts = ask(QStringLiteral("add"));
    callbacks.onTap = [view] {
        if (view)
            Q_EMIT view->infoPanelRequested();
    };
    rows.push_back(std::make_unique<ChatPeerCardItem>(std::move(in), std::move(callbacks)));
    return rows;
}

// Looks the peer up among the bots again, by phone and id. Without a peer or a registry the answer
// is no bot. The signal goes out only when the answer flips, so repeated calls cause no needless
// redraws.
void ChatPeerSection::syncFromInputs()
{
    const std::optional<User> other = peer();
    bool bot = false;
    if (other) {
        if (BotContactRegistry *bots = _deps.bots)
            bot = bots->find(other->phone, other->id).has_value();
    }
    if (bot != _state.isBotPeer) {
        _state.isBotPeer = bot;
        Q_EMIT headerChanged();
    }
}

void ChatPeerSection::refresh()
{
    launchGuarded(refreshPeerProfile(), QStringLiteral("chat_view: refresh peer profile"));
}

QCoro::Task<> ChatPeerSection::refreshPeerProfile()
{
    QPointer<ChatPeerSection> self(this);
    // The user given with the inputs wins over the one kept in the state from an earlier refresh.
    const std::optional<User> known = _in.otherUser ? _in.otherUser : _state.otherUser;
    if (_in.isSavedMessages || _state.isBotPeer || !known || known->id <= 0)
        co_return;
    if (!_deps.loadPeerProfile)
        co_return;
    // Each refresh takes the next number and may write only while it is the latest. If refresh 5
    // starts while refresh 4 is waiting, 4 stops at its next check and leaves the loading flag
    // alone, since that now belongs to 5.
    const quint64 generation = ++_state.profileGeneration;
    // `self` is tested first, because the state is reached through this object, which may be gone
    // after a wait.
    const auto current = [&] { return self && _state.profileGeneration == generation; };
    _state.peerProfileLoading = true;
    // The request waits for the first frame: a chat clicked through quickly asks for nothing.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!current())
        co_return;
    ChatPeerProfile profile;
    try {
        profile = co_await _deps.loadPeerProfile(known->id);
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("chat_view: refresh peer profile: ") + describeException(std::current_exception());
        // The earlier profile stays as it was; only the loading mark is taken back, and only by
        // the latest refresh.
        if (current())
            _state.peerProfileLoading = false;
        co_return;
    }
    if (!current())
        co_return;
    QStringList groups;
    try {
        if (_deps.loadCommonGroups)
            groups = PeerProfile::commonGroupNames(co_await _deps.loadCommonGroups(known->id));
    } catch (...) {
        // Only the count suffers: the rest of the profile still counts.
    }
    if (!current())
        co_return;
    // Written without a wait in between, so nobody sees a half-updated profile. The signals follow
    // once the state is complete.
    _state.otherUser = PeerProfile::refreshedPeer(*known, profile.user, _clock.now());
    _state.peerIsContact = profile.isContact;
    _state.peerUsername = profile.username;
    _state.commonGroupCount = static_cast<int>(groups.size());
    _state.commonGroupNames = groups;
    _state.peerProfileLoading = false;
    // The bot check runs again because the refreshed user may carry another phone number.
    syncFromInputs();
    Q_EMIT headerChanged();
    Q_EMIT leadingRowsChanged();
}

bool ChatPeerSection::isOtherSide(std::optional<qint64> userId) const
{
    // With a known peer only that id matches, and a missing id does not. Without one, any id other
    // than the current user's counts as the other side.
    if (const std::optional<User> other = peer())
        return userId == other->id;
    return userId && userId != _state.currentUserId;
}

// Works on a copy of the peer and stores it back in the state. No signal is sent from here, so
// drawing the header again is up to the caller.
void ChatPeerSection::otherSideActive(std::optional<QDateTime> at)
{
    std::optional<User> other = peer();
    if (_in.isSavedMessages || _state.isBotPeer || !other || other->id <= 0)
        return;
    const QDateTime when = at.value_or(_clock.now()).toLocalTime();
    other->isOnline = true;
    // The last-seen time only moves forward: with 10:05 stored, a late event from 10:03 marks the
    // peer online but leaves 10:05.
    if (!other->lastSeenAt || *other->lastSeenAt < when)
        other->lastSeenAt = when;
    _state.otherUser = other;
}
