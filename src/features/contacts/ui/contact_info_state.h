#pragma once

#include "core/models/group_summary.h"
#include "core/models/user.h"
#include "features/contacts/ui/contact_info_screens.h"
#include "features/contacts/vask_contact.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class ApiService;
class ChatRepository;
class Clock;
class ContactsRepository;
class HiddenChatService;
class ImageLoader;
class SelectedConversationNotifier;
class ShareService;

// A label of the "Add to list" dialog.
struct ContactInfoLabel {
    qint64 id = 0;
    QString name;
};

// The pictures and count of the media section of a conversation.
struct ContactMediaSummary {
    struct Preview {
        QString url;
        bool isVideo = false;
    };
    int total = 0;               // images + videos + documents + links
    QList<Preview> previews;     // images, then videos, in the order given
};

// What the contact information screen works with. The objects must outlive the screen; the
// functions reach features the contacts feature does not include (the chat lock's flow and
// code screen, labels, group creation, the media gallery) and the router.
struct ContactInfoDeps {
    ContactsRepository *contacts = nullptr;
    ChatRepository *chats = nullptr;
    HiddenChatService *hidden = nullptr;
    ApiService *api = nullptr;
    ShareService *share = nullptr;
    ImageLoader *images = nullptr; // may be null
    Clock *clock = nullptr;
    SelectedConversationNotifier *selection = nullptr;
    std::function<std::optional<qint64>()> signedInUserId;                         // none until the profile is known
    std::function<QCoro::Task<bool>(QWidget *context)> verifyUnlockCode;            // the code screen in unlock mode
    std::function<QCoro::Task<>(QWidget *context, qint64 conversationId)> lockChat; // the chat lock's setup flow
    std::function<QCoro::Task<QList<ContactInfoLabel>>()> labels;
    std::function<QCoro::Task<>(qint64 labelId, qint64 conversationId)> attachLabel;
    std::function<void(QWidget *context, QList<qint64> initialMemberIds)> createGroupWith;
    std::function<void(qint64 conversationId)> openConversation; // the chats with it selected
    std::function<void(qint64 groupId)> openGroup;               // the chats with the group opened
    std::function<void(QWidget *context, qint64 conversationId, QString title)> openMediaGallery;
    std::function<QCoro::Task<ContactMediaSummary>(qint64 conversationId)> loadMedia;
};

// The state of one person's information screen and its actions: the profile, the directory
// entry, the groups in common, the conversation and whether it is hidden. Loads start at once
// (the conversation lookup after the first frame); every step after a wait checks that the state
// still lives and drops the result otherwise. `changed()` follows every change of state. The
// widget `host` shows the toasts and dialogs and must be the state's parent.
class ContactInfoState : public QObject {
    Q_OBJECT
public:
    ContactInfoState(ContactInfoDeps deps, ContactInfoScreenInputs inputs, QWidget *host);

    // The freshest copy of the person, and the conversation this screen works on (0 for none).
    [[nodiscard]] const User &user() const { return _loadedUser; }
    [[nodiscard]] qint64 conversationId() const;
    [[nodiscard]] const ContactInfoScreenInputs &inputs() const { return _in; }
    [[nodiscard]] const ContactInfoDeps &deps() const { return _deps; }
    [[nodiscard]] const std::optional<VaskContact> &contact() const { return _contact; }
    [[nodiscard]] bool isContact() const { return _isContact; }
    [[nodiscard]] bool isCheckingContact() const { return _isCheckingContact; }
    [[nodiscard]] bool isSaving() const { return _isSaving; }
    [[nodiscard]] bool isLoadingProfile() const { return _isLoadingProfile; }
    [[nodiscard]] const QList<GroupSummary> &commonGroups() const { return _commonGroups; }
    [[nodiscard]] bool isLoadingGroups() const { return _isLoadingGroups; }
    [[nodiscard]] bool isHidden() const { return _isHidden; }
    [[nodiscard]] bool isSelfChat() const;

    // The opener's name stays unless it is blank, "Unknown" or a "DM #" title.
    [[nodiscard]] static bool keepsOpenerName(const QString &name);

    // Loads, awaited by tests; the screen starts them.
    QCoro::Task<> loadProfile();
    QCoro::Task<> initializeConversationId();

    // The actions of the screen's controls.
    QCoro::Task<> startMessage();
    QCoro::Task<> saveContact();
    QCoro::Task<> editInCorvessa();
    QCoro::Task<> toggleChatLock();
    void shareContact();
    QCoro::Task<> addToList();
    QCoro::Task<> exportChat();
    QCoro::Task<> clearChat();
    QCoro::Task<> showBlockDialog();
    QCoro::Task<> showReportDialog();
    void openMediaGallery();
    void createGroupWith();
    void openGroup(qint64 groupId);
    // Ends the screen: the host's close callback when embedded, else the page leaves.
    void close();

Q_SIGNALS:
    void changed();
    // The page form asks to be popped ("cleared" after the chat was cleared).
    void popRequested(const QString &result);

private:
    QCoro::Task<> checkIfContact(std::optional<User> person);
    QCoro::Task<> loadCommonGroups(qint64 userId);
    QCoro::Task<> refreshHiddenState(qint64 conversationId);
    // The conversation of a conversation-bound action, or none after "Conversation not available yet".
    [[nodiscard]] std::optional<qint64> boundConversation();
    void onSelectionChanged();

    ContactInfoDeps _deps;
    ContactInfoScreenInputs _in;
    QPointer<QWidget> _host;
    User _loadedUser;
    std::optional<VaskContact> _contact;
    bool _isContact = false;
    bool _isCheckingContact = true;
    bool _isSaving = false;
    bool _isLoadingProfile = true;
    QList<GroupSummary> _commonGroups;
    bool _isLoadingGroups = false;
    bool _isHidden = false;
    qint64 _conversationId = 0;
};
