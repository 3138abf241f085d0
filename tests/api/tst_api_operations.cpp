#include "api_test_support.h"
#include "stand_sign_in.h"
#include "test_registry.h"

#include <QFile>
#include <QTest>

namespace {

using Operation = std::function<QCoro::Task<ApiResponse>(ApiService &, const QString &fixtureDir)>;

// One named operation and the request it must produce. `body` is the exact JSON text, empty
// for no body, or "multipart:" followed by the field names in order.
struct Expected {
    // Becomes the name of the test row, so it has to tell variants of one operation apart, as
    // "deleteMessage for everyone" and "deleteMessage for me" do.
    const char *name;
    // The second argument is the folder with the sample files. Rows that upload something build a
    // path from it; the others take it as an unnamed auto parameter and ignore it.
    Operation call;
    const char *method;
    // Compared with the undecoded path, so an escaped slash differs from a separator: the id "qr/7
    // f" has to arrive as "qr%2F7%20f", one segment and not two.
    QString path;  // under /api/v1, percent-encoded as on the wire
    // Compared as one string, so the order of the keys and repeated keys count: two search filters
    // have to appear as "filters=users&filters=groups", not as one joined value.
    QString query; // percent-encoded, in order
    // Key order matters because the text is compared exactly. Several rows are not in alphabetical
    // order, for example "latitude", "longitude", "address", while QJsonObject writes its keys
    // sorted, so sending such a body through a plain QJsonObject would fail those rows. "{}" and
    // an empty string are different expectations: the first is an empty object, the second no
    // bytes at all.
    QString body;
};

// Builds the expected body of an upload row from field names: {"name", "bio"} becomes
// "multipart:name,bio". The order is kept because the test compares the joined names, and a name
// with a comma in it could not be told from two names.
QString multipart(const QStringList &fields)
{
    // The test body recognises upload rows by this prefix and cuts it off by its length of ten
    // characters, so changing the text here means changing both places there.
    return QStringLiteral("multipart:") + fields.join(u',');
}

// Gives the one shared table. The data function and the test body exchange only a position in it,
// which works because the list is const and keeps its order during a run.
const QList<Expected> &catalogue()
{
    // Built on the first call and kept until the program ends, so the references handed out stay
    // valid. The ids are not free choices: labels use 51, quick replies 61, the saved contact 41,
    // the feed post 71 and the live 81 because the test body plants records with those numbers.
    // For several optional arguments a second row leaves them out and shows that the key
    // disappears from the request instead of being sent empty.
    static const QList<Expected> rows = {
        // One-to-one conversations
        {"startConversation", [](ApiService &a, auto) { return a.startConversation(7); }, "POST", "/conversations/start", "", R"({"user_id":7})"},
        {"getArchivedConversations", [](ApiService &a, auto) { return a.getArchivedConversations(); }, "GET", "/conversations/archived", "", ""},
        {"markConversationRead", [](ApiService &a, auto) { return a.markConversationRead(11); }, "POST", "/conversations/11/read", "", ""},
        {"markConversationUnread", [](ApiService &a, auto) { return a.markConversationUnread(11); }, "POST", "/conversations/11/mark-unread", "", ""},
        {"archiveConversation", [](ApiService &a, auto) { return a.archiveConversation(11); }, "POST", "/conversations/11/archive", "", ""},
        {"unarchiveConversation", [](ApiService &a, auto) { return a.unarchiveConversation(11); }, "DELETE", "/conversations/11/archive", "", ""},
        {"pinConversation", [](ApiService &a, auto) { return a.pinConversation(11); }, "POST", "/conversations/11/pin", "", ""},
        {"unpinConversation", [](ApiService &a, auto) { return a.unpinConversation(11); }, "DELETE", "/conversations/11/pin", "", ""},
        {"clearConversation", [](ApiService &a, auto) { return a.clearConversation(11); }, "POST", "/conversations/11/clear", "", ""},
        {"deleteConversation", [](ApiService &a, auto) { return a.deleteConversation(11); }, "DELETE", "/conversations/11", "", ""},
        {"exportConversation", [](ApiService &a, auto) { return a.exportConversation(11); }, "GET", "/conversations/11/export", "", ""},
        {"getConversationMedia", [](ApiService &a, auto) { return a.getConversationMedia(11); }, "GET", "/conversations/11/media", "", ""},
        {"searchInConversation", [](ApiService &a, auto) { return a.searchInConversation(11, "tea & cake"); }, "GET", "/conversations/11/search",
         "q=tea%20%26%20cake", ""},
        {"shareContactInConversation", [](ApiService &a, auto) { return a.shareContactInConversation(11, 5); }, "POST",
         "/conversations/11/share-contact", "", R"({"contact_id":5})"},
        {"shareLocationInConversation", [](ApiService &a, auto) { return a.shareLocationInConversation(11, 51.5, -0.25, "1 Main St", "Cafe"); },
         "POST", "/conversations/11/share-location", "", R"({"latitude":51.5,"longitude":-0.25,"address":"1 Main St","place_name":"Cafe"})"},
        {"shareLocationInConversation without names", [](ApiService &a, auto) { return a.shareLocationInConversation(11, 1.5, 2.5); }, "POST",
         "/conversations/11/share-location", "", R"({"latitude":1.5,"longitude":2.5})"},
        // Messages
        {"editMessage", [](ApiService &a, auto) { return a.editMessage(21, "fixed \"typo\""); }, "PUT", "/messages/21", "", R"({"body":"fixed \"typo\""})"},
        {"deleteMessage for everyone", [](ApiService &a, auto) { return a.deleteMessage(21, true); }, "DELETE", "/messages/21", "delete_for=everyone", ""},
        {"deleteMessage for me", [](ApiService &a, auto) { return a.deleteMessage(21, false); }, "DELETE", "/messages/21", "delete_for=me", ""},
        {"markMessageDelivered", [](ApiService &a, auto) { return a.markMessageDelivered(21); }, "POST", "/messages/21/delivered", "", ""},
        {"editGroupMessage", [](ApiService &a, auto) { return a.editGroupMessage(22, "hello"); }, "PUT", "/group-messages/22", "", R"({"body":"hello"})"},
        {"deleteGroupMessage", [](ApiService &a, auto) { return a.deleteGroupMessage(22, false); }, "DELETE", "/group-messages/22", "delete_for=me", ""},
        // Groups and channels
        {"lookupGroup by code", [](ApiService &a, auto) { return a.lookupGroup("inv31"); }, "GET", "/groups/lookup", "invite_code=inv31", ""},
        {"lookupGroup by id with empty code", [](ApiService &a, auto) { return a.lookupGroup(QString(), 31); }, "GET", "/groups/lookup", "id=31", ""},
        {"lookupGroup by both", [](ApiService &a, auto) { return a.lookupGroup("c0de+1", 31); }, "GET", "/groups/lookup", "id=31&invite_code=c0de%2B1", ""},
        {"markGroupUnread", [](ApiService &a, auto) { return a.markGroupUnread(31); }, "POST", "/groups/31/mark-unread", "", ""},
        {"muteGroup", [](ApiService &a, auto) { return a.muteGroup(31); }, "POST", "/groups/31/mute", "", R"({"minutes":1440})"},
        {"unmuteGroup", [](ApiService &a, auto) { return a.unmuteGroup(31); }, "DELETE", "/groups/31/mute", "", ""},
        {"pinGroup", [](ApiService &a, auto) { return a.pinGroup(31); }, "POST", "/groups/31/pin", "", ""},
        {"unpinGroup", [](ApiService &a, auto) { return a.unpinGroup(31); }, "DELETE", "/groups/31/pin", "", ""},
        {"leaveGroup", [](ApiService &a, auto) { return a.leaveGroup(31); }, "DELETE", "/groups/31/leave", "", ""},
        {"getGroupMedia", [](ApiService &a, auto) { return a.getGroupMedia(31); }, "GET", "/groups/31/media", "", ""},
        {"searchInGroup", [](ApiService &a, auto) { return a.searchInGroup(31, "100%"); }, "GET", "/groups/31/search", "q=100%25", ""},
        {"addGroupMember", [](ApiService &a, auto) { return a.addGroupMember(31, QJsonObject{{"phones", QJsonArray{"+15550001"}}}); }, "POST",
         "/groups/31/members", "", R"({"phones":["+15550001"]})"},
        {"removeGroupMember", [](ApiService &a, auto) { return a.removeGroupMember(31, 4); }, "DELETE", "/groups/31/members/4", "", ""},
        {"promoteGroupAdmin", [](ApiService &a, auto) { return a.promoteGroupAdmin(31, 4); }, "POST", "/groups/31/members/4/promote", "", ""},
        {"demoteGroupAdmin", [](ApiService &a, auto) { return a.demoteGroupAdmin(31, 4); }, "POST", "/groups/31/members/4/demote", "", ""},
        {"pinGroupMessage", [](ApiService &a, auto) { return a.pinGroupMessage(31, 77); }, "POST", "/groups/31/messages/77/pin", "", ""},
        {"unpinGroupMessage", [](ApiService &a, auto) { return a.unpinGroupMessage(31); }, "DELETE", "/groups/31/messages/pin", "", ""},
        {"toggleGroupMessageLock", [](ApiService &a, auto) { return a.toggleGroupMessageLock(31, true); }, "PUT", "/groups/31/message-lock", "",
         R"({"enabled":true})"},
        {"generateGroupInvite", [](ApiService &a, auto) { return a.generateGroupInvite(31); }, "POST", "/groups/31/generate-invite", "", ""},
        {"getGroupInviteInfo", [](ApiService &a, auto) { return a.getGroupInviteInfo(31); }, "GET", "/groups/31/invite-info", "", ""},
        {"shareContactInGroup", [](ApiService &a, auto) { return a.shareContactInGroup(31, 5); }, "POST", "/groups/31/share-contact", "",
         R"({"contact_id":5})"},
        {"shareLocationInGroup", [](ApiService &a, auto) { return a.shareLocationInGroup(31, 1.5, 2.5, std::nullopt, "Park"); }, "POST",
         "/groups/31/share-location", "", R"({"latitude":1.5,"longitude":2.5,"place_name":"Park"})"},
        {"followChannel", [](ApiService &a, auto) { return a.followChannel(35); }, "POST", "/channels/35/follow", "", ""},
        // Contacts and users
        {"createContact", [](ApiService &a, auto) { return a.createContact(2, "Bo", "+15550002"); }, "POST", "/contacts", "",
         R"({"display_name":"Bo","phone":"+15550002","contact_user_id":2})"},
        {"createContact without user", [](ApiService &a, auto) { return a.createContact(std::nullopt, "Cy", "+1"); }, "POST", "/contacts", "",
         R"({"display_name":"Cy","phone":"+1"})"},
        {"updateContact note only", [](ApiService &a, auto) { return a.updateContact(41, std::nullopt, "met at work"); }, "PUT", "/contacts/41", "",
         R"({"note":"met at work"})"},
        {"updateContact all", [](ApiService &a, auto) { return a.updateContact(41, "Bo", "n", "+2"); }, "PUT", "/contacts/41", "",
         R"({"display_name":"Bo","phone":"+2","note":"n"})"},
        {"updateContact nothing", [](ApiService &a, auto) { return a.updateContact(41); }, "PUT", "/contacts/41", "", "{}"},
        {"resolveContacts", [](ApiService &a, auto) { return a.resolveContacts({"+1", "+2"}); }, "POST", "/contacts/resolve", "", R"({"phones":["+1","+2"]})"},
        {"blockUser", [](ApiService &a, auto) { return a.blockUser(3); }, "POST", "/blocks/3", "", ""},
        {"reportUser", [](ApiService &a, auto) { return a.reportUser(3, "spam", "ads", true); }, "POST", "/reports/3", "",
         R"({"reason":"spam","details":"ads","block":true})"},
        {"reportUser reason only", [](ApiService &a, auto) { return a.reportUser(3, "spam"); }, "POST", "/reports/3", "", R"({"reason":"spam"})"},
        {"getCommonGroups", [](ApiService &a, auto) { return a.getCommonGroups(3); }, "GET", "/users/3/common-groups", "", ""},
        // Labels and quick replies
        {"getLabels", [](ApiService &a, auto) { return a.getLabels(); }, "GET", "/labels", "", ""},
        {"createLabel", [](ApiService &a, auto) { return a.createLabel("Work"); }, "POST", "/labels", "", R"({"name":"Work"})"},
        {"updateLabel", [](ApiService &a, auto) { return a.updateLabel(51, "Home"); }, "PUT", "/labels/51", "", R"({"name":"Home"})"},
        {"deleteLabel", [](ApiService &a, auto) { return a.deleteLabel(51); }, "DELETE", "/labels/51", "", ""},
        {"attachLabelToConversation", [](ApiService &a, auto) { return a.attachLabelToConversation(51, 11); }, "POST", "/labels/51/attach/11", "", ""},
        {"getQuickReplies", [](ApiService &a, auto) { return a.getQuickReplies(); }, "GET", "/quick-replies", "", ""},
        {"createQuickReply", [](ApiService &a, auto) { return a.createQuickReply("/hi", "Hello!"); }, "POST", "/quick-replies", "",
         R"({"title":"/hi","message":"Hello!"})"},
        {"updateQuickReply", [](ApiService &a, auto) { return a.updateQuickReply(61, "/hi", "Hey"); }, "PUT", "/quick-replies/61", "",
         R"({"title":"/hi","message":"Hey"})"},
        {"deleteQuickReply", [](ApiService &a, auto) { return a.deleteQuickReply(61); }, "DELETE", "/quick-replies/61", "", ""},
        {"recordQuickReplyUsage", [](ApiService &a, auto) { return a.recordQuickReplyUsage(61); }, "POST", "/quick-replies/61/usage", "", ""},
        // Search, sync and bots
        {"search", [](ApiService &a, auto) { return a.search("ada lovelace", QStringList{"users", "groups"}, 50); }, "GET", "/search",
         "q=ada%20lovelace&filters=users&filters=groups&limit=50", ""},
        {"search with empty query and no filters", [](ApiService &a, auto) { return a.search(QString(), QStringList{}, 50); }, "GET", "/search",
         "limit=50", ""},
        {"getSearchFilters", [](ApiService &a, auto) { return a.getSearchFilters(); }, "GET", "/search/filters", "", ""},
        {"getSyncChanges", [](ApiService &a, auto) { return a.getSyncChanges("2026-01-05T10:00:00+01:00"); }, "GET", "/sync/changes",
         "since=2026-01-05T10%3A00%3A00%2B01%3A00", ""},
        {"getBots", [](ApiService &a, auto) { return a.getBots(); }, "GET", "/bots", "", ""},
        // Sign-in sessions, accounts and devices
        {"createQrLoginSession", [](ApiService &a, auto) { return a.createQrLoginSession(); }, "GET", "/auth/qr-session", "", ""},
        {"pollQrLoginSession", [](ApiService &a, auto) { return a.pollQrLoginSession("qr/7 f", "dev-1"); }, "GET", "/auth/qr-session/qr%2F7%20f",
         "device_id=dev-1&device_type=desktop", ""},
        {"logout", [](ApiService &a, auto) { return a.logout(); }, "POST", "/auth/logout", "", ""},
        {"getAccounts", [](ApiService &a, auto) { return a.getAccounts("dev-1"); }, "GET", "/auth/accounts", "device_id=dev-1&device_type=desktop", ""},
        {"switchAccount", [](ApiService &a, auto) { return a.switchAccount(1, "dev-1"); }, "POST", "/auth/switch-account", "",
         R"({"device_id":"dev-1","device_type":"desktop","account_id":1})"},
        {"removeAccount", [](ApiService &a, auto) { return a.removeAccount(2, "dev 1&x=y"); }, "DELETE", "/auth/accounts/2",
         "device_id=dev%201%26x%3Dy&device_type=desktop", ""},
        {"getLinkedDevices", [](ApiService &a, auto) { return a.getLinkedDevices(); }, "GET", "/linked-devices", "", ""},
        {"deleteLinkedDevice", [](ApiService &a, auto) { return a.deleteLinkedDevice("2"); }, "DELETE", "/linked-devices/2", "", ""},
        {"deleteOtherLinkedDevices", [](ApiService &a, auto) { return a.deleteOtherLinkedDevices(); }, "DELETE", "/linked-devices/others", "", ""},
        {"deleteAccount", [](ApiService &a, auto) { return a.deleteAccount(QJsonObject{{"password", "corvessa-demo"}}); }, "DELETE", "/account", "",
         R"({"password":"corvessa-demo"})"},
        // Own profile
        {"getProfile", [](ApiService &a, auto) { return a.getProfile(); }, "GET", "/me", "", ""},
        {"updateProfile name only", [](ApiService &a, auto) { return a.updateProfile({.name = "Ada"}); }, "PUT", "/me", "", R"({"name":"Ada"})"},
        {"updateProfile all", [](ApiService &a, auto) {
             // Sets nine fields at once, so the expected text fixes their key order and shows that
             // the date parts go out as numbers, 12 and not "12". Designated initialisers have to
             // follow the declaration order of the struct, so they cannot be shuffled here.
             return a.updateProfile({.name = "Ada", .about = "hi", .email = "a@b.c", .phone = "+1", .username = "ada", .bio = "b",
                                     .dobMonth = 12, .dobDay = 10, .dobYear = 1815});
         },
         "PUT", "/me", "",
         R"({"name":"Ada","about":"hi","email":"a@b.c","phone":"+1","username":"ada","bio":"b","dob_month":12,"dob_day":10,"dob_year":1815})"},
        {"updateProfile with avatar", [](ApiService &a, const QString &dir) {
             // An avatar path turns the update from JSON into a multipart form. Unset fields, such
             // as about and email, are left out, and the file comes after the text fields. The
             // test body has to write avatar.png into the folder before this runs.
             return a.updateProfile({.name = "Ada", .bio = "b", .dobYear = 1815, .avatarPath = dir + "/avatar.png"});
         },
         "PUT", "/me", "", multipart({"name", "bio", "dob_year", "avatar"})},
        {"updateDob", [](ApiService &a, auto) { return a.updateDob(10, 12, std::nullopt); }, "PUT", "/me", "", R"({"dob_month":12,"dob_day":10})"},
        {"updateDob nothing", [](ApiService &a, auto) { return a.updateDob(std::nullopt, std::nullopt, std::nullopt); }, "PUT", "/me", "", "{}"},
        // Settings and service information
        {"getNotificationSettings", [](ApiService &a, auto) { return a.getNotificationSettings(); }, "GET", "/notification-settings", "", ""},
        {"updateNotificationSettings", [](ApiService &a, auto) { return a.updateNotificationSettings(QJsonObject{{"messages", false}}); }, "PUT",
         "/notification-settings", "", R"({"messages":false})"},
        {"getPrivacySettings", [](ApiService &a, auto) { return a.getPrivacySettings(); }, "GET", "/privacy-settings", "", ""},
        {"updatePrivacySettings", [](ApiService &a, auto) { return a.updatePrivacySettings(QJsonObject{{"last_seen", "nobody"}}); }, "PUT",
         "/privacy-settings", "", R"({"last_seen":"nobody"})"},
        {"getMediaAutoDownloadSettings", [](ApiService &a, auto) { return a.getMediaAutoDownloadSettings(); }, "GET", "/media-auto-download", "", ""},
        {"updateMediaAutoDownloadSettings", [](ApiService &a, auto) { return a.updateMediaAutoDownloadSettings(QJsonObject{{"photos", "never"}}); },
         "PUT", "/media-auto-download", "", R"({"photos":"never"})"},
        {"getStorageUsage", [](ApiService &a, auto) { return a.getStorageUsage(); }, "GET", "/storage-usage", "", ""},
        {"getFeatureFlags", [](ApiService &a, auto) { return a.getFeatureFlags(); }, "GET", "/feature-flags", "platform=desktop", ""},
        {"getUploadLimits", [](ApiService &a, auto) { return a.getUploadLimits(); }, "GET", "/upload-limits", "", ""},
        {"getAppVersion", [](ApiService &a, auto) { return a.getAppVersion("1.2.0"); }, "GET", "/app/version", "platform=windows&current_version=1.2.0", ""},
        {"getAppVersion without version", [](ApiService &a, auto) { return a.getAppVersion(QString()); }, "GET", "/app/version", "platform=windows", ""},
        // World feed
        {"getWorldFeedPosts", [](ApiService &a, auto) { return a.getWorldFeedPosts(2, "cats"); }, "GET", "/world-feed/posts", "page=2&q=cats", ""},
        {"getWorldFeedPosts without search", [](ApiService &a, auto) { return a.getWorldFeedPosts(1, QString()); }, "GET", "/world-feed/posts", "page=1", ""},
        {"getWorldFeedPost", [](ApiService &a, auto) { return a.getWorldFeedPost(71); }, "GET", "/world-feed/posts/71", "", ""},
        {"getWorldFeedPostByShareCode", [](ApiService &a, auto) { return a.getWorldFeedPostByShareCode("a/b c"); }, "GET",
         "/world-feed/posts/by-share/a%2Fb%20c", "", ""},
        {"createWorldFeedPost", [](ApiService &a, const QString &dir) {
             // Here the file part comes first and the text fields follow, the other way round from
             // the profile update. Only names and order are compared for a multipart row, so the
             // volume of 0.5 itself is not checked.
             return a.createWorldFeedPost({.mediaPath = dir + "/clip.mp4", .caption = "Sunset", .audioId = 4, .audioVolume = 0.5, .audioLoop = true});
         },
         "POST", "/world-feed/posts", "", multipart({"media", "caption", "audio_id", "audio_volume", "audio_loop"})},
        {"createWorldFeedPost bare", [](ApiService &a, const QString &dir) {
             // An empty caption counts as no caption: the form must hold the media part alone. The
             // picture serves as the media file here.
             return a.createWorldFeedPost({.mediaPath = dir + "/avatar.png", .caption = ""});
         },
         "POST", "/world-feed/posts", "", multipart({"media"})},
        {"likeWorldFeedPost", [](ApiService &a, auto) { return a.likeWorldFeedPost(71); }, "POST", "/world-feed/posts/71/like", "", ""},
        {"getWorldFeedPostShareUrl", [](ApiService &a, auto) { return a.getWorldFeedPostShareUrl(71); }, "GET", "/world-feed/posts/71/share-url", "", ""},
        {"recordWorldFeedPostShare", [](ApiService &a, auto) { return a.recordWorldFeedPostShare(71); }, "POST", "/world-feed/posts/71/share", "", ""},
        {"getWorldFeedPostComments", [](ApiService &a, auto) { return a.getWorldFeedPostComments(71); }, "GET", "/world-feed/posts/71/comments", "", ""},
        {"addWorldFeedComment", [](ApiService &a, auto) { return a.addWorldFeedComment(71, "Nice"); }, "POST", "/world-feed/posts/71/comments", "",
         R"({"comment":"Nice"})"},
        {"getWorldFeedInterests", [](ApiService &a, auto) { return a.getWorldFeedInterests(); }, "GET", "/world-feed/interests", "", ""},
        {"saveWorldFeedInterests", [](ApiService &a, auto) { return a.saveWorldFeedInterests({"music"}, false); }, "POST", "/world-feed/interests", "",
         R"({"interests":["music"]})"},
        {"saveWorldFeedInterests skipping", [](ApiService &a, auto) { return a.saveWorldFeedInterests({}, true); }, "POST", "/world-feed/interests", "",
         R"({"skip":true,"interests":[]})"},
        // Live broadcasts
        {"startLiveBroadcast", [](ApiService &a, auto) { return a.startLiveBroadcast("Q&A"); }, "POST", "/live/start", "", R"({"title":"Q&A"})"},
        {"startLiveBroadcast untitled", [](ApiService &a, auto) { return a.startLiveBroadcast(QString()); }, "POST", "/live/start", "", "{}"},
        {"getActiveLiveBroadcasts", [](ApiService &a, auto) { return a.getActiveLiveBroadcasts(); }, "GET", "/live/active", "", ""},
        {"joinLiveBroadcast", [](ApiService &a, auto) { return a.joinLiveBroadcast(81); }, "POST", "/live/81/join", "", ""},
        {"endLiveBroadcast", [](ApiService &a, auto) { return a.endLiveBroadcast(81); }, "POST", "/live/81/end", "", ""},
        {"getLiveBroadcastStats", [](ApiService &a, auto) { return a.getLiveBroadcastStats(81); }, "GET", "/live/81/stats", "", ""},
        {"sendLiveBroadcastChat", [](ApiService &a, auto) { return a.sendLiveBroadcastChat(81, "hi"); }, "POST", "/live/81/chat", "", R"({"message":"hi"})"},
        {"getLiveCreatorAnalytics", [](ApiService &a, auto) { return a.getLiveCreatorAnalytics(); }, "GET", "/live/creator/analytics", "", ""},
        {"createLiveIngress", [](ApiService &a, auto) { return a.createLiveIngress(81); }, "POST", "/live/81/ingress", "", ""},
        {"startLiveEgressRtmp", [](ApiService &a, auto) { return a.startLiveEgressRtmp(81, "rtmp://x/live"); }, "POST", "/live/81/egress/rtmp", "",
         R"({"rtmp_url":"rtmp://x/live"})"},
        {"startLiveEgressRecord", [](ApiService &a, auto) { return a.startLiveEgressRecord(81); }, "POST", "/live/81/egress/record", "", ""},
        {"stopLiveEgress", [](ApiService &a, auto) { return a.stopLiveEgress(81); }, "POST", "/live/81/egress/stop", "", ""},
    };
    return rows;
}

} // namespace

// Every named operation against the stand-in: the request on the wire and a 2xx answer.
class ApiOperationsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this before the test of the same name and then starts that test once for each row
    // added here. Only the position goes into the row, so Expected, with its std::function, needs
    // no registration as a metatype.
    void eachOperationSendsItsMethodPathQueryAndBody_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < catalogue().size(); ++i)
            QTest::newRow(catalogue().at(i).name) << i;
    }
    // Plays one catalogue row in three steps: plant the records, make the call, compare what was
    // recorded. The planting is the same for all rows, so a row finds more records than it needs.
    void eachOperationSendsItsMethodPathQueryAndBody()
    {
        QFETCH(int, row);
        const Expected &expected = catalogue().at(row);
        // A fresh service for each row keeps the rows independent: deleting label 51 in one does
        // not hide it from the next. It also starts the request list empty, which the check for
        // exactly one request relies on.
        ApiFixture f;
        // User 1 is signed in on "dev-1"; the device the removal row names holds users 1 and 2.
        const QString token = signInOnDevice(f.server.world(), 1, QStringLiteral("dev-1"), QStringLiteral("desktop"));
        // The id has a space, an ampersand and an equals sign so that the removal row tests its
        // escaping: it must travel as "dev%201%26x%3Dy", since a raw ampersand would start a new
        // query key. The returned tokens are dropped because the call is made with the one from
        // "dev-1".
        for (const qint64 user : {1, 2})
            signInOnDevice(f.server.world(), user, QStringLiteral("dev 1&x=y"), QStringLiteral("desktop"));
        // Has to come before the call, which would otherwise go out without the Authorization
        // header checked below. Storing the token sends nothing to the service, as the request
        // count at the end confirms.
        await(f.api->saveToken(token));
        // The slash and the space in the id test path escaping: left raw, the slash would split
        // the id into two path segments.
        f.server.world().createQrSession(QStringLiteral("qr/7 f")); // the session the poll row asks about
        f.server.world().messageTools.quickReplies.insert(1, QJsonArray{QJsonObject{{"id", 61}, {"title", "/hi"}, {"message", "Hi"}}}); // the reply the rows name
        f.server.world().chats().labelsOf(1).append({51, QStringLiteral("Home")}); // the label the rows name
        f.server.world().chats().seedOnce(); // its first channel, 35, is the one the follow row names
        f.server.world().savedContacts[1].append(QJsonObject{{"id", 41}, {"display_name", "Di"}, {"phone", "+15550041"}}); // the contact the rows name
        // Held by reference because the id and share code are replaced in place just below, so
        // that the stored post answers to the values in the rows.
        StandWorldFeed::Post &feedPost = f.server.world().worldFeed.add(2, QStringLiteral("image"), QStringLiteral("Sunset")); // the post the rows name
        feedPost.id = 71;
        // Again a slash and a space, this time for the lookup by share code, which must ask for
        // "a%2Fb%20c".
        feedPost.shareCode = QStringLiteral("a/b c");
        f.server.world().worldFeed.minRequired = 1; // the interests row chooses one topic
        StandLive::Broadcast live; // the live the rows name, hosted by user 1
        live.id = 81;
        live.host = 1;
        live.startedAt = QDateTime::currentDateTimeUtc();
        f.server.world().live.broadcasts.insert(live.id, live);
        // Two rows upload this file, the profile update with avatar and the bare feed post; the
        // full feed post uploads the clip. Both files have to exist before the call, because the
        // rows pass them by path.
        QFile png(f.sandbox.path(QStringLiteral("avatar.png")));
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write("\x89PNG\r\n");
        // QFile buffers its writes; closing hands the bytes to the file system before the upload
        // reads the same path through another handle.
        png.close();
        QFile clip(f.sandbox.path(QStringLiteral("clip.mp4")));
        QVERIFY(clip.open(QIODevice::WriteOnly));
        clip.write("....ftypmp42");
        clip.close();

        ApiResponse response;
        try {
            response = await(expected.call(*f.api, f.sandbox.path(QString())));
        } catch (const CorvessaException &e) {
            QFAIL(qPrintable(e.message())); // this row only: the others still run
        }
        QVERIFY2(response.statusCode >= 200 && response.statusCode < 300, qPrintable(QString::number(response.statusCode)));
        // Success alone is not enough: the answer must decode to an object or a list. A plain
        // text, a bare number or an empty value fails the row.
        QVERIFY(response.data.isObject() || response.data.isArray());

        // One operation is one request, with no lookup before it and no repeat after it. The check
        // also guards the next line, because first() must not be called on an empty list.
        QCOMPARE(f.server.requests().size(), 1);
        const StandRequest sent = f.server.requests().first();
        QCOMPARE(sent.method, QString::fromLatin1(expected.method));
        // For "getProfile" this expects "/api/v1/me", which also shows that base URL and path were
        // joined without a doubled or lost slash.
        QCOMPARE(sent.rawPath, QStringLiteral("/api/v1") + expected.path);
        // FullyEncoded keeps the escapes. For "tea & cake" the text is "q=tea%20%26%20cake";
        // decoded, its ampersand could not be told from a separator between keys. An absent query
        // gives an empty string, which equals the empty text in the table.
        QCOMPARE(sent.query.toString(QUrl::FullyEncoded), expected.query);
        // Applies to all rows, also to sign-out and to opening a QR session: with a token stored,
        // the client sends it along.
        QCOMPARE(sent.header("authorization"), "Bearer " + token.toUtf8());
        if (expected.body.startsWith(QStringLiteral("multipart:"))) {
            // Only the start is compared because the boundary parameter follows it in the header.
            QVERIFY(sent.header("content-type").startsWith("multipart/form-data"));
            // Ten is the length of "multipart:", so "multipart:name,bio,dob_year,avatar" leaves
            // "name,bio,dob_year,avatar" to compare with the names found in the body.
            QCOMPARE(multipartFieldNames(sent.body).join(u','), expected.body.mid(10));
        } else {
            // An empty expectation means an empty body, so marking a conversation read with "{}"
            // would fail, while updating a contact with no changes must send exactly "{}".
            QCOMPARE(QString::fromUtf8(sent.body), expected.body);
            if (!expected.body.isEmpty())
                QCOMPARE(sent.header("content-type"), QByteArray("application/json"));
        }
    }
};

// A Q_OBJECT class defined in a .cpp file gets its meta-object code, and with it the list of test
// slots, from the moc include below. That include has to stand after the class definition.
CORVESSA_TEST(ApiOperationsTest)
#include "tst_api_operations.moc"
