/*
 * Runs the logic behind a contact's information screen: it loads the person, the directory entry,
 * the shared groups and the conversation, and carries out the actions of the controls. The profile
 * load feeds the contact check and then starts the group load, while the conversation lookup runs
 * separately and leads to the hidden flag. Results land in members and are announced by a signal.
 * Actions tied to a conversation first ask for its id and stop with a toast when there is none.
 * Coroutines hold a guarded pointer to the state, because the host may destroy it during a wait.
 */
#include "features/contacts/ui/contact_info_state.h"

#include "core/api/api_service.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/providers/core_providers.h"
#include "data/chats/chat_repository.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/contacts/contacts_repository.h"
#include "features/contacts/ui/edit_contact_dialog.h"
#include "features/contacts/ui/contact_info_dialogs.h"
#include "platform/share/share_service.h"
#include "utils/phone_matcher.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/snackbar_helper.h"

#include <QTimer>

namespace {

// Spaces alone do not count as text, so a phone of "  " is treated like a missing one.
bool hasText(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}

// Turns the "no id" values, 0 and below, into an empty optional, the form in which the repository
// calls here take an absent id.
std::optional<qint64> realId(qint64 id)
{
    return id >= 1 ? std::optional<qint64>(id) : std::nullopt;
}

// The number a contact is saved under: a Ghanaian number (international "+233" or local "0")
// in its login form, so that it matches the numbers people sign in with; any other number as
// it is held, since the login form would keep only its last nine digits.
QString numberToSave(const QString &phone)
{
    // "0241234567" and "+233241234567" are normalised; "0044..." is not, because a leading "00" is
    // an international prefix. Trimming serves the test and the normalising only: a number kept as
    // held is returned just as it came in, and so is one for which the normaliser gives nothing.
    const QString trimmed = phone.trimmed();
    const bool ghanaian = trimmed.startsWith(QStringLiteral("+233")) || (trimmed.startsWith(u'0') && !trimmed.startsWith(QStringLiteral("00")));
    const QString login = ghanaian ? PhoneMatcher::normalizeGhanaLoginPhone(trimmed) : QString();
    return login.isEmpty() ? phone : login;
}

} // namespace

// The person shown starts as the opener's copy, so the screen has something to draw before the
// profile arrives. It is read from _in, not from the moved-from parameter, which works because _in
// is declared before _loadedUser. Being a child of the host, the state dies with it.
ContactInfoState::ContactInfoState(ContactInfoDeps deps, ContactInfoScreenInputs inputs, QWidget *host)
    : QObject(host), _deps(std::move(deps)), _in(std::move(inputs)), _host(host), _loadedUser(_in.user)
{
    if (_deps.selection)
        connect(_deps.selection, &StateCellBase::changed, this, &ContactInfoState::onSelectionChanged);
}

// The opener's id wins over the one found by the lookup. With 0 from the opener and 42 found, the
// answer is 42; with 7 from the opener it is 7 whatever was found.
qint64 ContactInfoState::conversationId() const
{
    return _in.conversationId >= 1 ? _in.conversationId : _conversationId;
}

// Three signs are tried in turn: the opener's flag, the signed-in user's id, and the name. The id
// test needs a known user and an id of at least 1, so two absent ids never match each other. The
// name test ignores case and outer spaces.
bool ContactInfoState::isSelfChat() const
{
    if (_in.isSavedMessages)
        return true;
    const std::optional<qint64> me = _deps.signedInUserId ? _deps.signedInUserId() : std::nullopt;
    if (me && _loadedUser.id >= 1 && _loadedUser.id == *me)
        return true;
    return _loadedUser.name.trimmed().toLower() == QLatin1String("saved messages");
}

bool ContactInfoState::keepsOpenerName(const QString &name)
{
    // "DM #12" gives way to the profile's name, while "Ama" stays. The test for "Unknown" is
    // case-sensitive.
    const QString trimmed = name.trimmed();
    return !trimmed.isEmpty() && trimmed != QLatin1String("Unknown") && !trimmed.startsWith(QStringLiteral("DM #"));
}

// Fetches the profile, merges it with what the opener passed, then completes the contact check and
// starts the group load. When the fetch fails, the opener's data stays on screen and the contact
// check still runs on it.
QCoro::Task<> ContactInfoState::loadProfile()
{
    const QPointer<ContactInfoState> self(this);
    // Without a user id there is no profile to ask for, but a phone number alone can still be
    // found in the directory.
    if (_in.user.id <= 0) {
        co_await checkIfContact(std::nullopt);
        if (!self)
            co_return;
        _isLoadingProfile = false;
        Q_EMIT changed();
        co_return;
    }
    ContactsRepository &contacts = *_deps.contacts;
    // The failure is carried out of the handler as text because C++ does not allow co_await inside
    // a catch block, and the fallback check below has to wait.
    std::optional<QString> failure;
    try {
        const UserProfileRecord profile = co_await contacts.getUserProfile(_in.user.id);
        if (!self)
            co_return;
        User next;
        next.id = profile.user.id;
        // The profile wins for phone and picture when it has them, else the opener's values
        // remain. For the name it is the other way round: a usable opener's name stays. Online
        // state and last seen come from the profile alone.
        next.name = keepsOpenerName(_in.user.name) ? _in.user.name.trimmed() : profile.user.name;
        next.phone = profile.user.phone ? profile.user.phone : _in.user.phone;
        next.avatarUrl = profile.user.avatarUrl ? profile.user.avatarUrl : _in.user.avatarUrl;
        next.isOnline = profile.user.isOnline;
        next.lastSeenAt = profile.user.lastSeenAt;
        _loadedUser = next;
        _isContact = profile.isContact || profile.vaskContact.has_value();
        _contact = profile.vaskContact;
        _isCheckingContact = false;
        _isLoadingProfile = false;
        Q_EMIT changed();
        // The second lookup is skipped only when the profile gave both the contact mark and the
        // entry itself. A contact marked without an entry still needs one, since editing works on
        // its id.
        if (!(_isContact && _contact))
            co_await checkIfContact(next);
        if (!self)
            co_return;
        // Started without waiting, so this load ends before the groups arrive; their own flag
        // tells the screen that they are still loading.
        launchGuarded(loadCommonGroups(next.id), QStringLiteral("Load common groups"));
    } catch (const CorvessaException &error) {
        failure = error.message();
    }
    if (!failure || !self)
        co_return;
    qCDebug(lcChats).noquote() << QStringLiteral("ContactInfoScreen._loadProfile: ") + *failure;
    _isLoadingProfile = false;
    Q_EMIT changed();
    co_await checkIfContact(std::nullopt);
}

// Decides whether the person is a saved contact by two questions: is the person in the directory,
// and is there an entry for them. Either yes is enough. Without an argument it works on the person
// held now.
QCoro::Task<> ContactInfoState::checkIfContact(std::optional<User> person)
{
    const QPointer<ContactInfoState> self(this);
    // A copy, so that both lookups concern the same person even if the held one is replaced during
    // the wait.
    const User who = person.value_or(_loadedUser);
    if (who.id <= 0 && !hasText(who.phone)) {
        _isContact = false;
        _isCheckingContact = false;
        Q_EMIT changed();
        co_return;
    }
    const std::optional<QString> phone = who.phone ? who.phone : _in.user.phone;
    _isCheckingContact = true;
    Q_EMIT changed();
    ContactsRepository &contacts = *_deps.contacts;
    // The lookups swallow their own failures; nothing here can throw.
    const bool inDirectory = co_await contacts.isUserInContacts(phone, realId(who.id));
    if (!self)
        co_return;
    // An entry already held is looked up again only when the directory confirms the person. If the
    // directory says no, the held entry is kept and the person still counts as a contact.
    std::optional<VaskContact> entry = _contact;
    if (inDirectory || !entry) {
        // Arguments are made before the wait: a conditional inside a co_await expression is
        // miscompiled by the compiler we build with.
        std::optional<QString> lookupPhone = phone;
        if (!lookupPhone && _contact)
            lookupPhone = _contact->phone;
        const std::optional<qint64> lookupId = realId(who.id);
        entry = co_await contacts.getVaskContactForUser(lookupPhone, lookupId);
        if (!self)
            co_return;
    }
    _isContact = inDirectory || entry.has_value();
    // An empty lookup does not erase an entry found earlier.
    if (entry)
        _contact = entry;
    _isCheckingContact = false;
    Q_EMIT changed();
}

// Replaces the list only on success. A failure is logged and leaves the list as it was, and in
// both cases the loading flag is cleared so that the screen stops waiting.
QCoro::Task<> ContactInfoState::loadCommonGroups(qint64 userId)
{
    if (userId <= 0)
        co_return;
    const QPointer<ContactInfoState> self(this);
    _isLoadingGroups = true;
    Q_EMIT changed();
    ContactsRepository &contacts = *_deps.contacts;
    try {
        const QList<GroupSummary> groups = co_await contacts.getCommonGroups(userId);
        if (!self)
            co_return;
        _commonGroups = groups;
    } catch (const CorvessaException &error) {
        qCDebug(lcChats).noquote() << QStringLiteral("ContactInfoScreen._loadCommonGroups: ") + error.message();
    }
    if (!self)
        co_return;
    _isLoadingGroups = false;
    Q_EMIT changed();
}

// Settles which conversation the screen works on, then reads whether it is hidden. A failed or
// empty lookup leaves the id at 0, and conversation-bound actions then answer with a toast.
QCoro::Task<> ContactInfoState::initializeConversationId()
{
    const QPointer<ContactInfoState> self(this);
    if (_in.conversationId >= 1) {
        _conversationId = _in.conversationId;
        co_await refreshHiddenState(_conversationId);
        co_return;
    }
    if (_in.isSavedMessages || isSelfChat() || _in.user.id <= 0)
        co_return;
    // The chat with this person is looked up, never created: opening a profile must not leave
    // an empty conversation behind. "Message" starts one when the user asks.
    ChatRepository &chats = *_deps.chats;
    const qint64 userId = _in.user.id;
    try {
        const QList<ConversationSummary> conversations = co_await chats.getConversations();
        if (!self)
            co_return;
        // The loop runs to the end of the list, so if several conversations have this person on
        // the other side, the last one is taken.
        for (const ConversationSummary &conversation : conversations)
            if (conversation.otherUser.id == userId)
                _conversationId = conversation.id;
    } catch (const CorvessaException &error) {
        qCDebug(lcChats).noquote() << QStringLiteral("No existing conversation with %1: %2").arg(userId).arg(error.message());
        co_return;
    }
    if (!self || _conversationId < 1)
        co_return;
    Q_EMIT changed();
    co_await refreshHiddenState(_conversationId);
}

// Needs a real id and the hidden-chat service; without either, the flag keeps its present value.
QCoro::Task<> ContactInfoState::refreshHiddenState(qint64 conversationId)
{
    if (conversationId <= 0 || !_deps.hidden)
        co_return;
    const QPointer<ContactInfoState> self(this);
    const bool hidden = co_await _deps.hidden->isHidden(conversationId);
    if (!self)
        co_return;
    _isHidden = hidden;
    Q_EMIT changed();
}

// The host may delete the state in answer to either branch, so callers copy what they still need
// before calling this.
void ContactInfoState::close()
{
    if (_in.embedded) {
        if (_in.onClose)
            _in.onClose();
    } else {
        Q_EMIT popRequested(QString());
    }
}

// Leaves the screen once another conversation is selected. No selection, or the screen's own
// conversation, changes nothing. The timer has the state as its context, so the call is dropped if
// the state dies first.
void ContactInfoState::onSelectionChanged()
{
    const std::optional<qint64> selected = _deps.selection->value();
    if (!selected || conversationId() == *selected)
        return;
    // After the current frame: the selection's other listeners run first.
    QTimer::singleShot(0, this, &ContactInfoState::close);
}

// Has a side effect: with no conversation it shows the toast itself, so callers just return on an
// empty result and add no message of their own.
std::optional<qint64> ContactInfoState::boundConversation()
{
    if (conversationId() >= 1)
        return conversationId();
    SnackbarHelper::showError(_host, QStringLiteral("Conversation not available yet"));
    return std::nullopt;
}

QCoro::Task<> ContactInfoState::startMessage()
{
    const QPointer<ContactInfoState> self(this);
    ChatRepository &chats = *_deps.chats;
    // Copied before the wait because close() below may end the state, and its members with it. The
    // screen closes first, then the conversation opens.
    const std::function<void(qint64)> open = _deps.openConversation;
    try {
        const qint64 id = co_await chats.startConversation(_loadedUser.id);
        if (!self)
            co_return;
        close();
        if (open)
            open(id);
    } catch (const CorvessaException &error) {
        if (self)
            SnackbarHelper::showError(_host, QStringLiteral("Failed to start conversation: ") + error.message());
    }
}

// Saves the person under their phone number, fetching the number from the profile first if it is
// missing. A contact that already exists counts as success: its entry is looked up and taken over.
QCoro::Task<> ContactInfoState::saveContact()
{
    const QPointer<ContactInfoState> self(this);
    ContactsRepository &contacts = *_deps.contacts;
    User person = _loadedUser;
    std::optional<QString> phone = person.phone;
    // A person without an id cannot be fetched, so a missing number leads straight to the toast
    // below.
    if (!hasText(phone) && person.id >= 1) {
        try {
            const UserProfileRecord profile = co_await contacts.getUserProfile(person.id);
            if (!self)
                co_return;
            if (profile.user.phone && !profile.user.phone->isEmpty()) {
                phone = profile.user.phone;
                person.phone = phone;
                if (profile.user.isOnline)
                    person.isOnline = profile.user.isOnline;
                if (profile.user.lastSeenAt)
                    person.lastSeenAt = profile.user.lastSeenAt;
                // The person is stored with the fetched number, so the screen shows it even if the
                // save then fails.
                _loadedUser = person;
                Q_EMIT changed();
            }
        } catch (const CorvessaException &) {
            // Without the number the save below says so.
        }
    }
    if (!hasText(phone)) {
        SnackbarHelper::showError(_host, QStringLiteral("Phone number not available"));
        co_return;
    }
    // Marks the save as running for the screen. The success, already-saved and failure paths below
    // each clear it before their toast.
    _isSaving = true;
    Q_EMIT changed();
    // Set in the handler and acted on after it, because the lookup of the existing entry has to
    // wait and co_await is not allowed in a catch block.
    bool alreadySaved = false;
    try {
        const QString number = numberToSave(*phone);
        const std::optional<qint64> userId = realId(person.id);
        const VaskContact saved = co_await contacts.saveContact(person.name, number, userId);
        if (!self)
            co_return;
        _isContact = true;
        _contact = saved;
        _isSaving = false;
        Q_EMIT changed();
        SnackbarHelper::showSuccess(_host, QStringLiteral("Contact saved successfully"));
        co_return;
    } catch (const ContactAlreadyExistsException &) {
        // This handler stands before the general one because handlers are tried in order and the
        // first match is taken.
        alreadySaved = true;
    } catch (const CorvessaException &error) {
        if (!self)
            co_return;
        _isSaving = false;
        Q_EMIT changed();
        SnackbarHelper::showError(_host, QStringLiteral("Failed to save contact: ") + error.message());
        co_return;
    }
    if (!self || !alreadySaved)
        co_return;
    const std::optional<VaskContact> found = co_await contacts.getVaskContactForUser(phone, realId(person.id));
    if (!self)
        co_return;
    // The server has said that the contact exists, so the mark is set even when the lookup finds
    // no entry.
    _isContact = true;
    if (found)
        _contact = found;
    _isSaving = false;
    Q_EMIT changed();
    SnackbarHelper::showSuccess(_host, QStringLiteral("Contact is already saved"));
}

// Looks the entry up afresh, lets the user edit it in a dialog, sends the change and mirrors it in
// the held person and entry. A cancelled dialog changes nothing on the server.
QCoro::Task<> ContactInfoState::editInCorvessa()
{
    if (!_isContact && !_contact) {
        SnackbarHelper::showWarning(_host, QStringLiteral("Save this contact first to edit it"));
        co_return;
    }
    const QPointer<ContactInfoState> self(this);
    ContactsRepository &contacts = *_deps.contacts;
    const User person = _loadedUser;
    // The first number present is used: the held person's, then the opener's, then the one in the
    // saved entry.
    const std::optional<QString> phone = person.phone ? person.phone : _in.user.phone ? _in.user.phone : _contact ? _contact->phone : std::nullopt;
    std::optional<VaskContact> entry = co_await contacts.getVaskContactForUser(phone, realId(person.id));
    if (!self)
        co_return;
    if (!entry)
        entry = _contact;
    // The update is addressed by the entry's id, so an entry without a real one cannot be edited.
    // The entry already held stands in when the lookup finds none.
    if (!entry || entry->id < 1) {
        SnackbarHelper::showWarning(_host, QStringLiteral("Contact not found in Corvessa"));
        co_return;
    }
    _contact = entry;
    // The dialog opens with the saved name and number. Where the entry has them blank, the
    // person's name and the number used for the lookup fill in.
    const QString initialName = entry->displayName.trimmed().isEmpty() ? person.name : entry->displayName.trimmed();
    const QString initialPhone = hasText(entry->phone) ? entry->phone->trimmed() : phone.value_or(QString());
    const std::optional<EditedContact> edited = co_await showEditCorvessaContactDialog(_host, initialName, entry->note, initialPhone);
    if (!self || !edited)
        co_return;
    try {
        co_await contacts.updateContact(entry->id, edited->displayName, edited->note, edited->phone);
    } catch (const CorvessaException &error) {
        if (self)
            SnackbarHelper::showError(_host, QStringLiteral("Failed to update contact: ") + error.message());
        co_return;
    }
    if (!self)
        co_return;
    _loadedUser.name = edited->displayName;
    _loadedUser.phone = edited->phone;
    // Starts from a copy of the entry so that the fields the dialog does not edit, its id among
    // them, are kept.
    VaskContact updated = *entry;
    updated.displayName = edited->displayName;
    updated.phone = edited->phone;
    updated.note = edited->note;
    _contact = updated;
    _isContact = true;
    Q_EMIT changed();
    SnackbarHelper::showSuccess(_host, QStringLiteral("Contact updated in Corvessa"));
    co_await loadProfile();
}

// Unlocks a hidden chat or starts the locking flow for a visible one, going by the flag last read.
QCoro::Task<> ContactInfoState::toggleChatLock()
{
    const std::optional<qint64> id = boundConversation();
    if (!id || !_deps.hidden)
        co_return;
    const QPointer<ContactInfoState> self(this);
    HiddenChatService &hidden = *_deps.hidden;
    if (_isHidden) {
        if (co_await hidden.hasSecretCode()) {
            // When a secret code is set, unlocking needs it: without a code screen to ask on, or
            // after a failed check, the chat stays hidden. With no code set, this step is passed
            // over.
            if (!self || !_deps.verifyUnlockCode)
                co_return;
            const bool verified = co_await _deps.verifyUnlockCode(_host);
            if (!self || !verified)
                co_return;
        }
        co_await hidden.unhideConversation(*id);
        if (!self)
            co_return;
        _isHidden = false;
        Q_EMIT changed();
        SnackbarHelper::showInfo(_host, QStringLiteral("Chat unlocked and visible in inbox"));
        co_return;
    }
    if (_deps.lockChat)
        co_await _deps.lockChat(_host, *id);
    if (!self)
        co_return;
    // The locking flow returns no result, and the user may have left it half-way, so the flag is
    // read again to learn whether the chat is now hidden.
    co_await refreshHiddenState(*id);
    if (!self || !_isHidden)
        co_return;
    // The pointer is copied because close() may end the state. The selection is cleared only if it
    // is still on this chat, so a hidden chat does not stay open and another one the user has
    // moved to is left alone.
    SelectedConversationNotifier *selection = _deps.selection;
    close();
    if (selection && selection->value() == *id)
        selection->clearSelection();
}

void ContactInfoState::shareContact()
{
    const QString name = _loadedUser.name;
    // The shared text is the name with the number on a second line, or the name alone when there
    // is no number.
    const QString text = _loadedUser.phone && !_loadedUser.phone->isEmpty() ? name + u'\n' + *_loadedUser.phone : name;
    if (_deps.share)
        _deps.share->shareText(_host, text, name);
}

// Two waits on the user's side frame this: the labels are loaded, one is chosen, and the choice is
// attached to the conversation. Having no labels is told apart from a cancelled choice, which ends
// silently.
QCoro::Task<> ContactInfoState::addToList()
{
    const std::optional<qint64> id = boundConversation();
    if (!id || !_deps.labels || !_deps.attachLabel)
        co_return;
    const QPointer<ContactInfoState> self(this);
    try {
        const QList<ContactInfoLabel> labels = co_await _deps.labels();
        if (!self)
            co_return;
        if (labels.isEmpty()) {
            SnackbarHelper::showInfo(_host, QStringLiteral("No labels yet. Create one in Settings."));
            co_return;
        }
        const std::optional<ContactInfoLabel> chosen = co_await chooseContactLabel(_host, labels);
        if (!self || !chosen)
            co_return;
        co_await _deps.attachLabel(chosen->id, *id);
        if (self)
            SnackbarHelper::showSuccess(_host, QStringLiteral("Added to ") + chosen->name);
    } catch (const CorvessaException &error) {
        if (self)
            SnackbarHelper::showError(_host, QStringLiteral("Failed to add to list: ") + error.message());
    }
}

QCoro::Task<> ContactInfoState::exportChat()
{
    const std::optional<qint64> id = boundConversation();
    if (!id)
        co_return;
    const QPointer<ContactInfoState> self(this);
    ChatRepository &chats = *_deps.chats;
    try {
        const QString text = co_await chats.exportConversation(*id);
        // The export is dropped quietly if the screen has gone meanwhile, as there is no longer a
        // host to share from.
        if (self && _deps.share)
            _deps.share->shareText(_host, text, QStringLiteral("Chat with ") + _loadedUser.name);
    } catch (const CorvessaException &error) {
        if (self)
            SnackbarHelper::showError(_host, QStringLiteral("Failed to export chat: ") + error.message());
    }
}

// Asks first, then clears through the opener's function or else the repository. A conversation id
// is required in both cases, although only the repository is given it.
QCoro::Task<> ContactInfoState::clearChat()
{
    const std::optional<qint64> id = boundConversation();
    if (!id)
        co_return;
    const QPointer<ContactInfoState> self(this);
    const bool confirmed = co_await showDesktopConfirmDialog(_host, QStringLiteral("Clear chat?"),
                                                             QStringLiteral("Are you sure you want to clear all messages in this chat?"),
                                                             QStringLiteral("Clear chat"), true);
    if (!self || !confirmed)
        co_return;
    ChatRepository &chats = *_deps.chats;
    try {
        // The chat view clears its own copy when it opened this panel.
        if (_in.clearChat)
            co_await _in.clearChat();
        else
            co_await chats.clearConversation(*id);
    } catch (const CorvessaException &error) {
        if (self)
            SnackbarHelper::showError(_host, QStringLiteral("Failed to clear chat: ") + error.message());
        co_return;
    }
    if (!self)
        co_return;
    SnackbarHelper::showSuccess(_host, QStringLiteral("Chat cleared"));
    if (_in.onChatCleared)
        _in.onChatCleared();
    // A page leaves with the result "cleared" instead of going through close(), which would send
    // an empty one. An embedded panel stays open, and its opener learns of it through the
    // callback.
    if (!_in.embedded)
        Q_EMIT popRequested(QStringLiteral("cleared"));
}

QCoro::Task<> ContactInfoState::showBlockDialog()
{
    const QPointer<ContactInfoState> self(this);
    // Copied before the dialog, so the person blocked is the one named in the question even if a
    // profile load replaces the held person meanwhile.
    const User person = _loadedUser;
    const bool confirmed = co_await showDesktopConfirmDialog(
        _host, QStringLiteral("Block Contact"),
        QStringLiteral("Block ") + person.name + QStringLiteral("? You will no longer receive messages or calls from this contact."), QStringLiteral("Block"),
        true);
    if (!self || !confirmed)
        co_return;
    ApiService &api = *_deps.api;
    try {
        co_await api.blockUser(person.id);
    } catch (const CorvessaException &error) {
        if (self)
            SnackbarHelper::showError(_host, QStringLiteral("Failed to block contact: ") + error.message());
        co_return;
    }
    if (!self)
        co_return;
    SnackbarHelper::showSuccess(_host, person.name + QStringLiteral(" has been blocked"));
    // Comes last because it may end the state.
    close();
}

// An empty reason means that the dialog was cancelled, and nothing is sent. Unlike blocking, a
// report leaves the screen open.
QCoro::Task<> ContactInfoState::showReportDialog()
{
    const QPointer<ContactInfoState> self(this);
    const User person = _loadedUser;
    const std::optional<QString> reason = co_await askContactReportReason(_host);
    if (!self || !reason)
        co_return;
    ApiService &api = *_deps.api;
    try {
        co_await api.reportUser(person.id, *reason);
    } catch (const CorvessaException &error) {
        if (self)
            SnackbarHelper::showError(_host, QStringLiteral("Failed to report contact: ") + error.message());
        co_return;
    }
    if (self)
        SnackbarHelper::showSuccess(_host, QStringLiteral("Report submitted successfully"));
}

void ContactInfoState::openMediaGallery()
{
    const std::optional<qint64> id = boundConversation();
    if (id && _deps.openMediaGallery)
        _deps.openMediaGallery(_host, *id, isSelfChat() ? QStringLiteral("Saved Messages") : _loadedUser.name);
}

void ContactInfoState::createGroupWith()
{
    // A person without a real id gives an empty list, so the group starts with no one chosen in
    // advance.
    if (_deps.createGroupWith)
        _deps.createGroupWith(_host, _loadedUser.id >= 1 ? QList<qint64>{_loadedUser.id} : QList<qint64>{});
}

void ContactInfoState::openGroup(qint64 groupId)
{
    // Copied first for the same reason as when starting a message: after close() the members may
    // be gone.
    const std::function<void(qint64)> open = _deps.openGroup;
    close();
    if (open)
        open(groupId);
}
