/*
 * Checks the rule that decides whether an inbox message becomes a desktop toast and how that toast
 * reads, along with the lenient JSON value readers. The rule holds references to a fake window, a
 * section and two selections, so a test sets the screen up by changing those objects and then asks
 * shouldNotify. The two flags take another path: they are written to the sandbox preferences and
 * reach the rule through loadFromCache. Because shouldNotify remembers the messages it has let
 * through its first tests, calls are not independent, and tests take fresh ids unless a repeat is
 * what they check.
 */
#include "core/json/json_reader.h"
#include "core/providers/core_providers.h"
#include "features/notifications/desktop_inbox_notification.h"
#include "features/notifications/notification_window_probe.h"
#include "test_registry.h"
#include "test_support.h"

#include <QTest>

namespace {

// Its defaults describe a window in plain view with the focus, so a test that expects a toast has
// to change the window, the section or the open chat first.
struct FakeWindow final : NotificationWindowProbe {
    bool minimized = false;
    bool visible = true;
    bool skipTaskbar = false;
    bool focused = true;
    bool broken = false;
    bool isMinimized() const override { return check(minimized); }
    bool isVisible() const override { return check(visible); }
    bool isSkipTaskbar() const override { return check(skipTaskbar); }
    bool isFocused() const override { return check(focused); }
    // The four getters all pass through here, so setting broken makes the rule fail on whichever
    // question it happens to ask first.
    bool check(bool value) const
    {
        // The failure comes before the value is returned, so a broken window gives no answer at
        // all, not a wrong one.
        if (broken)
            throw std::runtime_error("window manager gone");
        return value;
    }
};

using OptId = std::optional<qint64>;

} // namespace

// The objects the rule looks at are declared before the rule, so even without cleanup the members
// would be destroyed with the rule first.
class InboxNotificationTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSandbox> _sandbox;
    // What the rule sees of the screen: the main window, the section and the open chat.
    std::unique_ptr<FakeWindow> _window;
    std::unique_ptr<CurrentSectionNotifier> _section;
    std::unique_ptr<SelectedConversationNotifier> _selectedConversation;
    std::unique_ptr<StateCell<OptId>> _selectedGroup;
    std::unique_ptr<DesktopInboxNotification> _rule;

    DesktopInboxNotification &rule() { return *_rule; }

    // Both preferences must be stored before loadFromCache runs, since that call is what carries
    // them into the rule. Tests use this to change the flags halfway through as well.
    void setFlags(bool desktop, bool preview)
    {
        _sandbox->prefs().setBool(DesktopInboxNotification::kDesktopPreference, desktop);
        _sandbox->prefs().setBool(DesktopInboxNotification::kPreviewPreference, preview);
        rule().loadFromCache(_sandbox->prefs());
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so every row gets a new rule
    // and new selections, and no state carries over from the row before.
    void init()
    {
        _sandbox = std::make_unique<TestSandbox>();
        _window = std::make_unique<FakeWindow>();
        _section = std::make_unique<CurrentSectionNotifier>();
        _selectedConversation = std::make_unique<SelectedConversationNotifier>();
        _selectedGroup = std::make_unique<StateCell<OptId>>();
        // The pointers are dereferenced here, so the window, section and selections must already
        // exist, and they must stay alive as long as the rule does.
        _rule = std::make_unique<DesktopInboxNotification>(DesktopInboxNotification::Deps{
            .window = *_window,
            .section = *_section,
            .selectedGroup = *_selectedGroup,
            .selectedConversation = *_selectedConversation,
            .config = _sandbox->env(),
        });
        rule().loadFromCache(_sandbox->prefs());
    }
    void cleanup()
    {
        // The rule goes first because it refers to the objects below it, and the sandbox goes last
        // because its configuration was handed to the rule.
        _rule.reset();
        _selectedGroup.reset();
        _selectedConversation.reset();
        _section.reset();
        _window.reset();
        _sandbox.reset();
    }

    // Nothing has been written to the preferences when the first two checks run, so they show that
    // a missing preference counts as on.
    void flagsDefaultOnAndFollowTheCache()
    {
        QVERIFY(rule().desktopEnabled());
        QVERIFY(rule().previewEnabled());
        setFlags(false, false);
        QVERIFY(!rule().desktopEnabled());
        QVERIFY(!rule().previewEnabled());
    }

    // Each row gives the flag, the sender, the screen and the chat the message belongs to. The
    // signed-in user is 1 in all of them, the id that shouldNotify passes as its second argument.
    void shouldNotify_data()
    {
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<OptId>("sender");
        QTest::addColumn<QString>("window"); // minimized | hidden | tray | focused | background | broken
        QTest::addColumn<QString>("section");
        QTest::addColumn<OptId>("selectedConversation");
        QTest::addColumn<OptId>("selectedGroup");
        QTest::addColumn<OptId>("conversation");
        QTest::addColumn<OptId>("group");
        QTest::addColumn<bool>("expected");

        const OptId none;
        // An unfocused window would otherwise let this message through, so the flag alone explains
        // the refusal.
        QTest::newRow("flag off") << false << OptId(5) << "background" << "/chats" << none << none << OptId(12) << none << false;
        QTest::newRow("own message") << true << OptId(1) << "background" << "/chats" << none << none << OptId(12) << none << false;
        // A missing sender is not taken for the user, so the message is announced.
        QTest::newRow("no sender id") << true << none << "background" << "/chats" << none << none << OptId(12) << none << true;
        QTest::newRow("focused on that chat") << true << OptId(5) << "focused" << "/chats" << OptId(12) << none << OptId(12) << none << false;
        // Having the chats section open is not enough to silence a message: chat 12 is open here
        // and the message is for chat 13.
        QTest::newRow("focused on another chat") << true << OptId(5) << "focused" << "/chats" << OptId(12) << none << OptId(13) << none << true;
        QTest::newRow("focused on that group") << true << OptId(5) << "focused" << "/chats" << none << OptId(7) << none << OptId(7) << false;
        // The group is still selected, but outside /chats its messages are not on screen, so the
        // selection must not silence them.
        QTest::newRow("focused on /channels with that group") << true << OptId(5) << "focused" << "/channels" << none << OptId(7) << none << OptId(7) << true;
        QTest::newRow("focused on /calls with that chat") << true << OptId(5) << "focused" << "/calls" << OptId(12) << none << OptId(12) << none << true;
        QTest::newRow("minimised on that chat") << true << OptId(5) << "minimized" << "/chats" << OptId(12) << none << OptId(12) << none << true;
        QTest::newRow("hidden to the tray") << true << OptId(5) << "hidden" << "/chats" << OptId(12) << none << OptId(12) << none << true;
        QTest::newRow("no taskbar button") << true << OptId(5) << "tray" << "/chats" << OptId(12) << none << OptId(12) << none << true;
        QTest::newRow("in the background on that chat") << true << OptId(5) << "background" << "/chats" << OptId(12) << none << OptId(12) << none << true;
        // A window that cannot be asked counts as one the user is not looking at, so the toast
        // goes ahead and the exception does not reach the caller.
        QTest::newRow("window manager fails") << true << OptId(5) << "broken" << "/chats" << OptId(12) << none << OptId(12) << none << true;
    }

    void shouldNotify()
    {
        QFETCH(bool, desktop);
        QFETCH(OptId, sender);
        QFETCH(QString, window);
        QFETCH(QString, section);
        QFETCH(OptId, selectedConversation);
        QFETCH(OptId, selectedGroup);
        QFETCH(OptId, conversation);
        QFETCH(OptId, group);
        QFETCH(bool, expected);

        setFlags(desktop, true);
        _window->minimized = window == QStringLiteral("minimized");
        _window->visible = window != QStringLiteral("hidden");
        _window->skipTaskbar = window == QStringLiteral("tray");
        // The broken window is also marked focused, with its chat open. Without the exception that
        // row would end in a refusal, so the expected toast can come only from the way the failure
        // is handled.
        _window->focused = window == QStringLiteral("focused") || window == QStringLiteral("broken");
        _window->broken = window == QStringLiteral("broken");
        _section->setSection(section);
        _selectedConversation->selectConversation(selectedConversation);
        _selectedGroup->set(selectedGroup);

        // One id serves both calls below, which is what lets the second one test the memory.
        const qint64 id = freshId();
        QCOMPARE(rule().shouldNotify(conversation, 1, group, group.has_value(), id, sender), expected);
        // Whatever the window said, a message that passed the flag and own-message tests is
        // remembered and never announced again.
        const bool remembered = desktop && sender != OptId(1);
        // The second call clears every other ground for refusal: the flags are on, the window
        // works but has no focus, and sender 5 is not user 1. For "focused on that chat" the first
        // call refuses yet remembers, so the second refuses too; for "flag off" nothing was
        // remembered, so the second announces.
        setFlags(true, true);
        _window->broken = false;
        _window->focused = false;
        QCOMPARE(rule().shouldNotify(conversation, 1, group, group.has_value(), id, 5), !remembered);
    }

    // The first message and the 299 from the loop fill the memory of 300. The refused repeat must
    // not renew the first one's place, or the next new message would push out the second instead.
    void theMemoryKeepsTheLast300Messages()
    {
        _window->focused = false;
        const qint64 first = freshId();
        QVERIFY(rule().shouldNotify(3, 1, std::nullopt, false, first, 5));
        for (int i = 0; i < DesktopInboxNotification::kRecentMessageMemory - 1; ++i)
            QVERIFY(rule().shouldNotify(3, 1, std::nullopt, false, freshId(), 5));
        // 300 remembered: the first is still refused.
        QVERIFY(!rule().shouldNotify(3, 1, std::nullopt, false, first, 5));
        // One more pushes the first out.
        QVERIFY(rule().shouldNotify(3, 1, std::nullopt, false, freshId(), 5));
        // The first id has been forgotten by now, so it counts as new and is announced again.
        QVERIFY(rule().shouldNotify(3, 1, std::nullopt, false, first, 5));
    }

    // The memory has to tell the two kinds apart. With the number alone as its key, the group
    // message would be refused as a repeat of the direct one.
    void groupAndDirectMessagesAreRememberedApart()
    {
        _window->focused = false;
        const qint64 id = freshId();
        QVERIFY(rule().shouldNotify(3, 1, std::nullopt, false, id, 5));
        // Group messages are numbered on their own: the same number is another message.
        QVERIFY(rule().shouldNotify(std::nullopt, 1, 7, true, id, 5));
        QVERIFY(!rule().shouldNotify(std::nullopt, 1, 7, true, id, 5));
        // The direct message is still remembered after the group message of the same number, so
        // neither entry replaces the other.
        QVERIFY(!rule().shouldNotify(3, 1, std::nullopt, false, id, 5));
    }

    void compose_data()
    {
        QTest::addColumn<QVariantMap>("message");
        QTest::addColumn<bool>("isGroup");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle"); // "-" for none
        QTest::addColumn<QString>("body");

        // The two lengths lie on either side of the limit: 120 characters pass whole and 121 are
        // cut.
        const QString long121 = QString(121, u'x');
        const QString long120 = QString(120, u'y');
        const QVariantMap ada{{"name", "Ada"}};
        QTest::newRow("direct text") << QVariantMap{{"sender", ada}, {"body", "  hi there "}} << false << true << "Ada" << "-" << "hi there";
        QTest::newRow("direct flat sender name") << QVariantMap{{"sender_name", "Bo"}, {"body", "x"}} << false << true << "Bo" << "-" << "x";
        QTest::newRow("direct without name") << QVariantMap{{"body", "x"}} << false << true << "New message" << "-" << "x";
        // An empty name in a direct message is kept as the title, while a missing one gives "New
        // message". In a group an empty name is treated like a missing one, and the group's name
        // moves up to the title.
        QTest::newRow("direct with empty name") << QVariantMap{{"sender", QVariantMap{{"name", ""}}}, {"body", "x"}} << false << true << "" << "-" << "x";
        QTest::newRow("attachment flag") << QVariantMap{{"sender", ada}, {"body", ""}, {"has_attachments", true}} << false << true << "Ada" << "-" << "📎 Attachment";
        QTest::newRow("attachment list") << QVariantMap{{"sender", ada}, {"attachments", QVariantList{QVariantMap{{"id", 1}}}}} << false << true << "Ada" << "-" << "📎 Attachment";
        QTest::newRow("empty attachment list") << QVariantMap{{"sender", ada}, {"attachments", QVariantList{}}} << false << true << "Ada" << "-" << "New message";
        QTest::newRow("empty group body") << QVariantMap{{"sender", ada}, {"group_name", "Team"}} << true << true << "Ada" << "Team" << "New group message";
        // The cut text keeps 117 characters and adds three dots, so the result is again 120 long.
        QTest::newRow("121 characters cut") << QVariantMap{{"sender", ada}, {"body", long121}} << false << true << "Ada" << "-" << QString(117, u'x') + "...";
        // The emoji takes two UTF-16 units, at positions 116 and 117, and the whole text is 122
        // units long. A cut after 117 units would leave half of it, so the text stops at 116 and
        // comes out 119 long with the dots.
        QTest::newRow("an emoji across the cut is not split") << QVariantMap{{"sender", ada}, {"body", QString(116, u'x') + "😀yyyy"}} << false << true << "Ada"
                                                                << "-" << QString(116, u'x') + "...";
        QTest::newRow("120 characters whole") << QVariantMap{{"sender", ada}, {"body", long120}} << false << true << "Ada" << "-" << long120;
        // Switching the preview off hides the body alone; the sender, and in a group its name,
        // still show.
        QTest::newRow("preview off direct") << QVariantMap{{"sender", ada}, {"body", "secret"}} << false << false << "Ada" << "-" << "New message";
        QTest::newRow("preview off group") << QVariantMap{{"sender", ada}, {"body", "secret"}, {"group_name", "Team"}} << true << false << "Ada" << "Team" << "New group message";
        QTest::newRow("group without sender name") << QVariantMap{{"group_name", "Team"}, {"body", "x"}} << true << true << "Team" << "-" << "x";
        QTest::newRow("group with empty sender name") << QVariantMap{{"sender", QVariantMap{{"name", ""}}}, {"group_name", "Team"}, {"body", "x"}} << true << true << "Team" << "-" << "x";
        QTest::newRow("group without any name") << QVariantMap{{"body", "x"}} << true << true << "Group" << "-" << "x";
        QTest::newRow("group sender, no group name") << QVariantMap{{"sender", ada}, {"body", "x"}} << true << true << "Ada" << "-" << "x";
    }

    void compose()
    {
        QFETCH(QVariantMap, message);
        QFETCH(bool, isGroup);
        QFETCH(bool, preview);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QString, body);
        setFlags(true, preview);
        const auto c = rule().compose(QJsonObject::fromVariantMap(message), isGroup);
        QCOMPARE(c.title, title);
        // The dash stands for a missing subtitle, so a composer that returned an empty string
        // instead would fail here.
        QCOMPARE(c.subtitle.value_or(QStringLiteral("-")), subtitle);
        QCOMPARE(c.body, body);
    }

    // An empty optional means the value could not be read, which is not the same as 0 or false:
    // the text "0" reads as 0 and false, while "abc" reads as neither.
    void lenientValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<OptId>("asInt");
        QTest::addColumn<std::optional<bool>>("asBool");
        QTest::newRow("int") << QVariant(12) << OptId(12) << std::optional<bool>(true);
        QTest::newRow("zero") << QVariant(0) << OptId(0) << std::optional<bool>(false);
        // The fraction is dropped, not rounded, so 7.9 becomes 7.
        QTest::newRow("double") << QVariant(7.9) << OptId(7) << std::optional<bool>(true);
        // Numeric text is less welcome as a flag than as a number: "42" reads as an integer but
        // gives no boolean, though the number 12 counts as true.
        QTest::newRow("numeric text") << QVariant("42") << OptId(42) << std::optional<bool>();
        QTest::newRow("text true") << QVariant("TRUE") << OptId() << std::optional<bool>(true);
        QTest::newRow("text 0") << QVariant("0") << OptId(0) << std::optional<bool>(false);
        QTest::newRow("text abc") << QVariant("abc") << OptId() << std::optional<bool>();
        QTest::newRow("null") << QVariant() << OptId() << std::optional<bool>();
    }

    void lenientValues()
    {
        QFETCH(QVariant, value);
        QFETCH(OptId, asInt);
        QFETCH(std::optional<bool>, asBool);
        QCOMPARE(Json::asInt(value), asInt);
        QCOMPARE(Json::asBool(value), asBool);
    }
};

CORVESSA_TEST(InboxNotificationTest)
#include "tst_inbox_notification.moc"
