/*
 * Drives the link and phone-number actions of the chat history against a local stand server, with
 * fakes for opening URLs, sharing and routing. One chat data layer is built for the whole suite,
 * while the container, window and actions object are rebuilt around each test. A test calls the
 * actions object, then reads the outcome from the fakes, the toast, the providers or the requests
 * the server received. Cached chats and the fakes' recordings can therefore carry over from one
 * test to the next, and several tests depend on how that state is handled.
 */
#include "app/composition/world_feed_links.h"
#include "core/analytics/usage_actions.h"
#include "core/database/app_database.h"
#include "core/database/local_storage_service.h"
#include "core/providers/core_providers.h"
#include "data/chats/chat_read_marks.h"
#include "data/chats/chat_repository.h"
#include "features/chats/phone_chat_starter.h"
#include "features/chats/ui/history_actions/message_link_actions.h"
#include "platform/files/fake_url_opener.h"
#include "platform/share/fake_share_service.h"
#include "services/video_compression_service.h"
#include "stand_api_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "utils/invitation.h"
#include "utils/platform_file_providers.h"
#include "utils/share_service_provider.h"
#include "utils/world_feed_link_navigation.h"
#include "widgets/centred_modal.h"
#include "widgets/snackbar_helper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace {

// Records routes instead of navigating. go() is const in the interface, so the list has to be
// mutable. path() keeps answering "/chats" whatever was visited, so assertions look at _visits.
class RecordingNavigator final : public RouteNavigator {
public:
    void go(const QString &location) const override { _visits.append(location); }
    [[nodiscard]] QString path() const override { return QStringLiteral("/chats"); }
    mutable QStringList _visits;
};

// A conversation row of the service's list: its id and the other person.
QJsonObject conversationWith(qint64 id, qint64 userId, const QString &phone)
{
    // The row id and the person's id are deliberately separate values: with (5, 44, ...) a test
    // can tell that conversation 5 was selected and not user 44.
    return {{"id", id}, {"other_user", QJsonObject{{"id", userId}, {"name", "Someone"}, {"phone", phone}}}};
}

} // namespace

class MessageLinksTest : public QObject {
    Q_OBJECT

    StandApiFixture _stand;
    // The chat data layer the number lookup reads the conversations through.
    std::unique_ptr<AppDatabase> _database;
    std::unique_ptr<LocalStorageService> _storage;
    std::unique_ptr<VideoCompressionService> _video;
    UsageActions _usage;
    std::unique_ptr<ChatReadMarks> _readMarks;
    std::unique_ptr<ChatRepository> _chats;
    FakeUrlOpener _opener;
    FakeShareService _share;
    RecordingNavigator _router;
    std::unique_ptr<ProviderContainer> _container;
    std::unique_ptr<QWidget> _window;
    // Replaced by init() for each test and not deleted explicitly here; it is built on _window, so
    // it must not be used once cleanup() has dropped that window.
    MessageLinkActions *_actions = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // A failed QVERIFY returns from this function at once, so nothing below is built without a
        // running server.
        QVERIFY(_stand.start());
        // Order matters: the storage dereferences the database, and the repository dereferences
        // the storage, the video service and the read marks, so each must exist before its user.
        _database = std::make_unique<AppDatabase>(_stand.sandbox.prefs(), _stand.sandbox.path(QStringLiteral("db")));
        _storage = std::make_unique<LocalStorageService>(*_database, _stand.sandbox.clock());
        _video = std::make_unique<VideoCompressionService>(QStringList{}, _stand.sandbox.clock());
        _readMarks = std::make_unique<ChatReadMarks>(_stand.sandbox.clock());
        _chats = std::make_unique<ChatRepository>(*_stand.api, *_storage, *_video, _usage, *_readMarks, [] { return true; }, StorageUrlResolver());
    }

    void cleanupTestCase()
    {
        // Taken down in reverse order of construction, so that the repository goes before the
        // storage it was given, and the storage before its database.
        _chats.reset();
        _storage.reset();
        _database.reset();
    }

    void init()
    {
        // The server is shared by the suite. Leftover overrides would change later answers, and
        // leftover requests would break the tests that expect exactly one lookup or none.
        _stand.server.clearOverrides();
        _stand.server.clearRequests();
        _container = std::make_unique<ProviderContainer>();
        _stand.sandbox.install(*_container);
        _container->overrideWithValue(urlOpenerProvider, _opener);
        _container->overrideWithValue(shareServiceProvider, _share);
        // Fixes the web hosts the app treats as its own, so that the world feed test can use a
        // chat.corvessa.com link whatever the build's configuration.
        _container->overrideWith(corvessaWebHostsProvider, [](ProviderContainer &) {
            return std::make_unique<CorvessaWebHosts>(CorvessaWebHosts{QStringLiteral("chat.corvessa.com"), QStringLiteral("app.corvessa.com")});
        });
        // The factory captures plain pointers by value. Both targets belong to the suite and
        // outlive the container, which cleanup() drops after each test.
        ApiService *api = _stand.api.get();
        ChatRepository *chats = _chats.get();
        _container->overrideWith(phoneChatDirectoryProvider,
                                 [api, chats](ProviderContainer &) { return std::make_unique<RepositoryPhoneChatDirectory>(*chats, *api); });
        _window = std::make_unique<QWidget>();
        _window->resize(800, 600);
        _window->show();
        ProviderContainer &c = *_container;
        // Built after the overrides above, so the reads below yield the fakes and the
        // repository-backed directory. The feed callback keeps its own opener and reaches _router
        // through this.
        _actions = new MessageLinkActions(
            {
                .router = _router,
                .urlOpener = c.read(urlOpenerProvider),
                .phones = c.read(phoneChatDirectoryProvider),
                .share = c.read(shareServiceProvider),
                .publicWebUrl = c.read(publicWebUrlProvider),
                .section = c.read(currentSectionProvider),
                .selectedConversation = c.read(selectedConversationProvider),
                .openWorldFeedUrl = [opener = worldFeedLinkOpenerFrom(c), this](const QString &url) { return opener.tryOpenUrl(_router, url); },
            },
            _window.get());
        // The navigator lives as long as the suite, so visits from the previous test are dropped
        // here; the opener and share fakes are not cleared.
        _router._visits.clear();
    }

    void cleanup()
    {
        // The toast goes first so that the next test cannot read it as its own, then the window,
        // and last the container whose values the actions were built from.
        SnackbarHelper::removeCurrent();
        _window.reset();
        _container.reset();
    }

    void webLinksOpenOutside()
    {
        _actions->openUrl(QStringLiteral("www.x.org"));
        QCOMPARE(_opener.opened().last(), QUrl(QStringLiteral("https://www.x.org")));
        _opener.setRefuse(true);
        _actions->openUrl(QStringLiteral("https://nowhere.example"));
        // Restored before the comparison, because a failing QCOMPARE leaves the function at once
        // and the refusing opener would carry over to later tests.
        _opener.setRefuse(false);
        QCOMPARE(shownToast(), QStringLiteral("Could not open https://nowhere.example"));
    }

    void worldFeedLinksStayInTheApp()
    {
        // The opener still holds what earlier tests opened, so the check is that the count does
        // not grow, not that it is zero.
        const int before = static_cast<int>(_opener.opened().size());
        _actions->openUrl(QStringLiteral("https://chat.corvessa.com/wf/ab12"));
        QCOMPARE(_opener.opened().size(), before);
        QCOMPARE(_container->read(currentSectionProvider).value(), QStringLiteral("/world"));
    }

    void phoneDialogOffersChatInviteAndCopy()
    {
        _actions->openPhone(QStringLiteral("+233241234567"));
        CentredModal *modal = CentredModal::topOf(_window.get());
        QVERIFY(modal);
        const QList<QLabel *> labels = modal->content()->findChildren<QLabel *>();
        QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel *l) { return l->text() == QStringLiteral("Phone: +233241234567"); }));
        QVERIFY(buttonIn(modal, QStringLiteral("Chat with +233241234567")));
        QVERIFY(buttonIn(modal, QStringLiteral("Cancel")));

        // The modal pointer is not used after this click; the copy step below opens the dialog
        // again and looks up the topmost one afresh.
        buttonIn(modal, QStringLiteral("Invite to Corvessa"))->click();
        QCOMPARE(_share.shared().size(), 1);
        QCOMPARE(_share.shared().first().subject, QStringLiteral("Invitation to Corvessa"));
        QCOMPARE(_share.shared().first().text, Invitation::text(_container->read(publicWebUrlProvider)));
        // The comparison above uses the same Invitation::text() as a reference, so this pins a
        // piece of the wording independently.
        QVERIFY(_share.shared().first().text.endsWith(QStringLiteral(" for more info.")));

        _actions->openPhone(QStringLiteral("+233241234567"));
        buttonIn(CentredModal::topOf(_window.get()), QStringLiteral("Copy number"))->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("+233241234567"));
        QCOMPARE(shownToast(), QStringLiteral("Phone number copied to clipboard"));
    }

    void unknownNumberIsNotOnCorvessa()
    {
        // The only chat belongs to 0201112222, which does not match 0559990000, the local form of
        // the dialled number, so the lookup has to go on to the contacts service.
        _stand.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations"), [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonArray{conversationWith(5, 44, QStringLiteral("0201112222"))}}});
        });
        _actions->openPhone(QStringLiteral("+233559990000"));
        buttonIn(CentredModal::topOf(_window.get()), QStringLiteral("Chat with +233559990000"))->click();
        // The click returns before the network lookups finish, so the toast is polled for while
        // the event loop runs. Once it shows, the request checked below has been made.
        QTRY_COMPARE(shownToast(), QStringLiteral("+233559990000 is not on Corvessa yet. Use Invite to send them a link."));
        const QList<StandRequest> lookups = _stand.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/contacts/resolve"));
        // The different spellings of the number travel together in one request, the number as
        // given first and the local form, with 0 in place of +233, among the rest.
        QCOMPARE(lookups.size(), 1);
        const QJsonArray keys = lookups.first().json().value(QStringLiteral("phones")).toArray();
        QCOMPARE(keys.first().toString(), QStringLiteral("+233559990000"));
        QVERIFY(keys.contains(QStringLiteral("0559990000")));
        QVERIFY(_router._visits.isEmpty());
    }

    void knownNumberOpensItsChat()
    {
        // Someone with an account, and an existing chat with a loosely matching number.
        _stand.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations"), [](const StandRequest &) {
            // Stored in local form: +233241234567 and 0241234567 share the last nine digits,
            // 241234567, and must be taken as the same number.
            return StandResponse::json(QJsonObject{{"data", QJsonArray{conversationWith(5, 44, QStringLiteral("0241234567"))}}});
        });
        // Started directly instead of through the dialog, so the test can await the end of the
        // work and needs no polling.
        await(_actions->startChatWithPhone(QStringLiteral("+233241234567")));
        QCOMPARE(_router._visits, QStringList{QStringLiteral("/chats")});
        QCOMPARE(_container->read(selectedConversationProvider).value(), std::optional<qint64>(5));
        // A match among the existing chats settles the lookup, so the contacts service must not be
        // asked at all.
        QVERIFY(_stand.server.requestsTo(QStringLiteral("POST"), QStringLiteral("/api/v1/contacts/resolve")).isEmpty());
    }

    void cachedChatsAnswerWhileTheServiceIsDown()
    {
        // The lookup reads the chat list through the data layer: what the last list cached
        // still finds the chat.
        _stand.server.overrideRoute(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations"), [](const StandRequest &) {
            return StandResponse::json(QJsonObject{{"data", QJsonArray{conversationWith(6, 45, QStringLiteral("0207654321"))}}});
        });
        // Fills the cache while the route still answers; this has to come before the failure is
        // set up, or there would be nothing to fall back on.
        await(_chats->getConversations());
        _stand.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations"), 500, QJsonObject{{"message", "Server down"}});
        await(_actions->startChatWithPhone(QStringLiteral("+233207654321")));
        QCOMPARE(_container->read(selectedConversationProvider).value(), std::optional<qint64>(6));
    }

    void failureIsToasted()
    {
        // Both routes fail, and the number matches no chat used in the earlier tests. That matters
        // because the storage lasts the whole suite: a cached chat such as 0207654321 could
        // otherwise be found and opened without any error.
        _stand.server.failWith(QStringLiteral("GET"), QStringLiteral("/api/v1/conversations"), 500, QJsonObject{{"message", "Server down"}});
        _stand.server.failWith(QStringLiteral("POST"), QStringLiteral("/api/v1/contacts/resolve"), 500, QJsonObject{{"message", "Server down"}});
        await(_actions->startChatWithPhone(QStringLiteral("+233209998888")));
        QVERIFY2(shownToast().startsWith(QStringLiteral("Failed to start chat: ")), qPrintable(shownToast()));
        QVERIFY(_router._visits.isEmpty());
    }

    void lookupKeysInOrderWithoutRepeats()
    {
        // For this number the keys are the input itself, the digits without the plus, the last ten
        // digits, and 0 followed by the last nine. QCOMPARE on the lists checks order and length
        // too, so a repeated key would fail.
        QCOMPARE(phoneLookupKeys(QStringLiteral("+233241234567")),
                 (QStringList{QStringLiteral("+233241234567"), QStringLiteral("233241234567"), QStringLiteral("3241234567"),
                              QStringLiteral("0241234567")}));
    }
};

// The moc include that follows is needed because a Q_OBJECT class is defined in a source file, and
// it has to come after the class definition.
CORVESSA_TEST(MessageLinksTest)
#include "tst_message_links.moc"
