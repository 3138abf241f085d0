#include "group_info_fixture.h"
#include "stand_group_invites.h"
#include "test_registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

namespace {

// The slash after the id is part of the pattern, so tail comes without one: for a chat with id 7,
// "invite-info" gives "/api/v1/groups/7/invite-info".
QString groupPath(const StandChatWorld::Chat &chat, const char *tail)
{
    return QStringLiteral("/api/v1/groups/%1/").arg(chat.id) + QLatin1String(tail);
}

} // namespace

// The link tile of the information panel: a group's link handed out through the share dialog
// (made by an admin when there is none yet), a channel's copied, and what joining by it does.
class TestGroupLinks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QtTest runs init() before each test function and again before each data row. The checks for
    // an empty clipboard depend on it, as text copied by an earlier test would still be there.
    void init() { QGuiApplication::clipboard()->clear(); }

    void adminHasALinkMadeAndCopiesIt()
    {
        GroupInfoFixture f;
        StandChatWorld::Chat &chat = f.groupFor(Viewer::admin);
        // With no link in place the GET finds nothing and the panel goes on to the POST, so
        // exactly one of each is expected below.
        chat.inviteLink = false;
        GroupInfoScreen *screen = f.open(chat);
        QCOMPARE(screen->linkTile()->text(), QStringLiteral("Share group link"));
        screen->linkTile()->click();
        QTRY_VERIFY(f.modal());
        QCOMPARE(f.sent("GET", groupPath(chat, "invite-info")).size(), 1);
        QCOMPARE(f.sent("POST", groupPath(chat, "generate-invite")).size(), 1);
        f.pressInModal(QStringLiteral("Copy link"));
        QTRY_COMPARE(f.toast(), QStringLiteral("Link copied to clipboard"));
        const QString link = StandGroupInvites::linkOf(f.server.origin(), chat.id);
        QCOMPARE(QGuiApplication::clipboard()->text(), link);
        QVERIFY(chat.inviteLink);
    }

    void theDialogSharesInTheAppOrByMail_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("in the app") << "Share on Corvessa";
        QTest::newRow("by mail") << "Share via external app";
        QTest::newRow("cancelled") << "Cancel";
    }
    void theDialogSharesInTheAppOrByMail()
    {
        QFETCH(QString, way);
        GroupInfoFixture f;
        StandChatWorld::Chat &chat = f.groupFor(Viewer::member);
        GroupInfoScreen *screen = f.open(chat);
        screen->linkTile()->click();
        QTRY_VERIFY(f.modal());
        // A member reads the link that exists and never asks for one.
        QVERIFY(f.sent("POST", groupPath(chat, "generate-invite")).isEmpty());
        f.pressInModal(way);
        QTRY_VERIFY(!f.modal());
        // The same sentence serves both ways of sharing; a mail adds only its subject, "Invitation
        // to Kente Circle".
        const QString text = QStringLiteral("Join my group \"Kente Circle\" on Corvessa: ") + StandGroupInvites::linkOf(f.server.origin(), chat.id);
        // Each row checks the other ways too: sharing in the app must leave the mails empty,
        // mailing must leave the in-app list empty, and cancelling must leave both empty.
        QCOMPARE(f.sharedInApp, way == u"Share on Corvessa" ? QStringList{text} : QStringList{});
        if (way == u"Share via external app") {
            QCOMPARE(f.mails.size(), 1);
            QCOMPARE(f.mails.first().first, QStringLiteral("Invitation to Kente Circle"));
            QCOMPARE(f.mails.first().second, text);
        } else {
            QVERIFY(f.mails.isEmpty());
        }
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    }

    // Answers that give no link end in the one toast; an admin has a link made only when the
    // service has none at all.
    void answersWithoutALink_data()
    {
        QTest::addColumn<int>("viewer");
        QTest::addColumn<QJsonObject>("infoAnswer"); // empty: the stand-in's own (no link)
        QTest::addColumn<int>("infoStatus");
        QTest::addColumn<int>("generated");
        QTest::addColumn<bool>("dialog");
        QTest::newRow("member, no link") << int(Viewer::member) << QJsonObject() << 200 << 0 << false;
        QTest::newRow("member, success false") << int(Viewer::member) << QJsonObject{{"success", false}, {"invite_link", "https://x.test/j"}} << 200 << 0
                                               << false;
        // The text "true" is not the boolean true, so this answer counts as unsuccessful even
        // though it carries a link.
        QTest::newRow("member, success \"true\"") << int(Viewer::member) << QJsonObject{{"success", "true"}, {"invite_link", "https://x.test/j"}}
                                                  << 200 << 0 << false;
        // A successful answer with an empty link ends in the toast without a POST, even for an
        // owner who could have a link made.
        QTest::newRow("owner, empty link is not generated over") << int(Viewer::owner) << QJsonObject{{"success", true}, {"invite_link", ""}} << 200
                                                                 << 0 << false;
        // A failed request counts like "no link" for someone who may make one: the 500 is followed
        // by one POST, and the dialog opens with the new link.
        QTest::newRow("owner, failed info then generated") << int(Viewer::owner) << QJsonObject{{"message", "Server Error"}} << 500 << 1 << true;
        QTest::newRow("admin, success false then generated") << int(Viewer::admin) << QJsonObject{{"success", false}} << 200 << 1 << true;
    }
    void answersWithoutALink()
    {
        QFETCH(int, viewer);
        QFETCH(QJsonObject, infoAnswer);
        QFETCH(int, infoStatus);
        QFETCH(int, generated);
        QFETCH(bool, dialog);
        GroupInfoFixture f;
        StandChatWorld::Chat &chat = f.groupFor(Viewer(viewer));
        chat.inviteLink = false;
        if (!infoAnswer.isEmpty())
            f.server.failWith("GET", "/api/v1/groups/{id}/invite-info", infoStatus, infoAnswer);
        GroupInfoScreen *screen = f.open(chat);
        screen->linkTile()->click();
        if (dialog) {
            QTRY_VERIFY(f.modal());
            f.pressInModal(QStringLiteral("Cancel"));
        } else {
            QTRY_COMPARE(f.toast(), QStringLiteral("Unable to get invite link. Only admins and owners can generate invite links."));
            QVERIFY(!f.modal());
        }
        // Counted only after the dialog or the toast has appeared, when the decision to make a
        // link has already been taken.
        QCOMPARE(f.sent("POST", groupPath(chat, "generate-invite")).size(), generated);
    }

    // A channel's link: its invite link, else its page under the web origin when it has a link
    // name, else nothing.
    void channelLinkIsCopied_data()
    {
        QTest::addColumn<bool>("hasLink");
        QTest::addColumn<QString>("slug");
        QTest::addColumn<QString>("copied"); // "invite": the stand-in's link
        QTest::addColumn<int>("infoCalls");
        QTest::addColumn<QString>("toast");
        QTest::newRow("invite link") << true << "kente" << "invite" << 1 << "Channel link copied to clipboard";
        // The address is built from the chat's id, which replaces %1 in the test; the link name
        // "kente" only decides that there is a page to point to.
        QTest::newRow("link name only") << false << "kente" << "https://chat.corvessa.test/channels/%1" << 2 << "Channel link copied to clipboard";
        QTest::newRow("neither") << false << "" << "" << 1 << "Unable to get channel link";
    }
    void channelLinkIsCopied()
    {
        QFETCH(bool, hasLink);
        QFETCH(QString, slug);
        QFETCH(QString, copied);
        QFETCH(int, infoCalls);
        QFETCH(QString, toast);
        GroupInfoFixture f;
        StandChatWorld::Chat &chat = f.groupFor(Viewer::follower);
        chat.inviteLink = hasLink;
        chat.slug = slug;
        GroupInfoScreen *screen = f.open(chat);
        QCOMPARE(screen->linkTile()->text(), QStringLiteral("Copy channel link"));
        screen->linkTile()->click();
        QTRY_COMPARE(f.toast(), toast);
        const QString expected = copied == u"invite" ? StandGroupInvites::linkOf(f.server.origin(), chat.id) : copied.contains(u'%') ? copied.arg(chat.id) : copied;
        // In the "neither" row the expected text is empty, so this also proves that nothing was
        // copied over the cleared clipboard.
        QCOMPARE(QGuiApplication::clipboard()->text(), expected);
        QCOMPARE(f.sent("GET", groupPath(chat, "invite-info")).size(), infoCalls);
        QVERIFY(!f.modal());
    }

    // The code of a link joins only once the link was handed out.
    void joiningNeedsAHandedOutLink_data()
    {
        QTest::addColumn<bool>("handedOut");
        QTest::addColumn<QString>("failure");
        QTest::newRow("handed out") << true << "";
        QTest::newRow("never made") << false << "This invite link is invalid or has expired.";
    }
    void joiningNeedsAHandedOutLink()
    {
        QFETCH(bool, handedOut);
        QFETCH(QString, failure);
        GroupInfoFixture f;
        // User 2 creates the group with members 2 and 3, so kMe is outside it until the join
        // succeeds.
        StandChatWorld::Chat &chat = f.server.world().chats().createGroup(2, QStringLiteral("Book club"), QStringLiteral("group"), {}, {2, 3});
        chat.inviteLink = handedOut;
        ApiService &api = f.container.read(apiServiceProvider);
        // The code is posted through the program's API client without opening a panel; a
        // successful call gives an empty failure text.
        const QString failed = failureTextOf(api.post(QStringLiteral("/groups/join/") + StandGroupInvites::codeOf(chat.id)));
        // Every string contains the empty string, so contains() alone would accept any error in
        // the "handed out" row. That row therefore demands that there is no failure text.
        QVERIFY2(failure.isEmpty() ? failed.isEmpty() : failed.contains(failure), qPrintable(failed));
        QCOMPARE(chat.hasMember(GroupAdminFixture::kMe), handedOut);
    }

    void looksRight_data() { addThemeRows(); }
    void looksRight()
    {
        const ThemeRow theme = themeRow();
        GroupInfoFixture f(theme.dark);
        GroupInfoScreen *screen = f.open(f.groupFor(Viewer::admin));
        screen->linkTile()->click();
        QTRY_VERIFY(f.modal());
        QTest::qWait(30);
        // The whole window is captured, because the picture is meant to hold the share dialog
        // together with the panel behind it.
        saveScreenshot(&f.window, theme.picture(QStringLiteral("group_admin_share_link")));
        f.pressInModal(QStringLiteral("Cancel"));
    }
};

CORVESSA_TEST(TestGroupLinks)
#include "tst_group_links.moc"
