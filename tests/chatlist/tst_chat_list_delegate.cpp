#include "chat_list_fixture.h"
#include "core/async/fake_clock.h"
#include "widgets/chat_avatar_images.h"
#include "features/chats/ui/chat_list_delegate.h"
#include "widgets/desktop_chat_list_item_shell.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/desktop_typography.h"

#include <QSignalSpy>
#include <QTest>

using namespace ChatListFixture;

namespace {

// Pictures that are ready for one address only: a red disc.
class RedAvatars final : public ChatAvatarImages {
public:
    QImage picture(const QString &url, double devicePixelRatio) override
    {
        asked.append(url);
        if (url != QLatin1String("red"))
            return {};
        QImage red(48, 48, QImage::Format_ARGB32_Premultiplied);
        red.fill(Qt::red);
        return DesktopListAvatar::circular(red, devicePixelRatio);
    }
    QStringList asked;
};

// A list of painted rows over a model, 380 wide like the sidebar at rest.
struct PaintedList {
    explicit PaintedList(bool dark = false) : clock(noon()), model(clock), delegate(new ChatListDelegate(dark, &avatars, &view))
    {
        view.setModel(&model);
        view.setRowDelegate(delegate);
        view.resize(380, 400);
        view.show();
    }
    QPoint centreOf(const QRect &box) const { return box.center(); }
    QRect rowRect(int row) const { return view.visualRect(model.index(row)); }

    RedAvatars avatars;
    FakeClock clock;
    ChatListModel model;
    DesktopChatListView view;
    ChatListDelegate *delegate;
};

} // namespace

class ChatListDelegateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DesktopTypography::preloadNow(); }

    void rowsAre72High()
    {
        PaintedList list;
        list.model.setLists({conversation(1, "Ama", 1), conversation(2, "Kofi", 2)}, {group(3, "Book club", 3)});
        for (int i = 0; i < 3; ++i)
            QCOMPARE(list.rowRect(i).height(), ChatListDelegate::kRowHeight);
        QCOMPARE(list.rowRect(2).top(), 2 * ChatListDelegate::kRowHeight);
    }

    void theChevronTakesTheClickOnlyWhileHovered()
    {
        PaintedList list;
        list.model.setLists({conversation(1, "Ama", 1), conversation(2, "Kofi", 2)}, {});
        QSignalSpy taps(&list.view, &DesktopChatListView::rowTapped);
        QSignalSpy menus(&list.view, &DesktopChatListView::rowMenuRequested);
        const QRect row = list.rowRect(1);
        QVERIFY(!list.delegate->menuChevronRect(row, list.model.index(1), false));
        const auto chevron = list.delegate->menuChevronRect(row, list.model.index(1), true);
        QVERIFY(chevron);
        QVERIFY(row.contains(*chevron));
        // The chevron sits under the time, right-aligned in the row's content.
        const ChatListRowGeometry g = list.delegate->geometry(row, list.model.row(1), true);
        QVERIFY(chevron->top() > g.timeColumn.top());
        QCOMPARE(chevron->right(), g.timeColumn.right());

        QTest::mouseMove(list.view.viewport(), chevron->center());
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, chevron->center());
        QCOMPARE(menus.count(), 1);
        QCOMPARE(taps.count(), 0);
        QCOMPARE(menus.at(0).at(0).value<QModelIndex>().row(), 1);

        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, g.avatar.center());
        QTest::mouseClick(list.view.viewport(), Qt::LeftButton, {}, g.subtitle.center());
        QCOMPARE(taps.count(), 2);
        QCOMPARE(menus.count(), 1);
    }

    void badges_data()
    {
        QTest::addColumn<qint64>("unread");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wide");
        QTest::newRow("read, unmarked: none") << qint64(0) << false << QString() << false;
        QTest::newRow("marked with no count: 0") << qint64(0) << true << "0" << false;
        QTest::newRow("999") << qint64(999) << false << "999" << true;
        QTest::newRow("1000") << qint64(1000) << false << "999+" << true;
        QTest::newRow("7") << qint64(7) << false << "7" << false;
    }

    void badges()
    {
        QFETCH(qint64, unread);
        QFETCH(bool, marked);
        QFETCH(QString, text);
        QFETCH(bool, wide);
        PaintedList list;
        list.model.setLists({conversation(1, "Ama", 1, unread)}, {});
        list.model.setMarkers({marked ? QList<qint64>{1} : QList<qint64>{}, {}});
        const QRect row = list.rowRect(0);
        const ChatListRowGeometry g = list.delegate->geometry(row, list.model.row(0), false);
        QCOMPARE(g.badge.has_value(), !text.isEmpty());
        QCOMPARE(list.model.index(0).data(ChatListModel::BadgeRole).toString(), text);
        const QImage shot = saveScreenshot(&list.view, QStringLiteral("chat_list_badge_") + QString::number(unread) + (marked ? "_marked" : ""));
        if (!g.badge)
            return;
        QCOMPARE(g.badge->width() > ChatListDelegate::kBadgeMinSize, wide);
        QCOMPARE(g.badge->height(), ChatListDelegate::kBadgeMinSize);
        QCOMPARE(g.badge->right(), g.subtitle.right() + 6 + g.badge->width());
        // The badge is green where its text leaves room, and the bold title of an unread row.
        const QPoint inside(g.badge->left() + 4, g.badge->center().y());
        QCOMPARE(shot.pixel(inside), 0xFF25D366u);
    }

    // Typing and recording draw in the accent colour where the last message was.
    void activityRowsPaintTheIndicator()
    {
        PaintedList list;
        list.model.setLists({conversation(1, "Ama", 1), conversation(2, "Kofi", 2)}, {});
        ChatActivity activity;
        activity.typingConversations = {1};
        activity.recordingConversations = {2};
        list.model.setActivity(activity);
        const QImage shot = saveScreenshot(&list.view, QStringLiteral("chat_list_typing_recording"));
        for (int row : {0, 1}) {
            const ChatListRowGeometry g = list.delegate->geometry(list.rowRect(row), list.model.row(row), false);
            bool accent = false;
            for (int x = g.subtitle.left(); x < g.subtitle.right() && !accent; ++x)
                for (int y = g.subtitle.top(); y <= g.subtitle.bottom() && !accent; ++y)
                    accent = QColor(shot.pixel(x, y)).green() - QColor(shot.pixel(x, y)).red() > 40;
            QVERIFY2(accent, qPrintable(list.model.row(row).activityText()));
        }
    }

    // A selection eases in, no widget per row: the first frame after it still shows the row as
    // it was, then the fill reaches the selected colour and the avatar gets its accent ring.
    void selectionEasesIn_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void selectionEasesIn()
    {
        QFETCH(bool, dark);
        PaintedList list(dark);
        ConversationSummary ama = conversation(1, "Ama", 1);
        ama.otherUser.avatarUrl = QStringLiteral("red");
        list.model.setLists({ama, conversation(2, "Kofi", 2)}, {});
        const QRect body = DesktopChatListItemShell::bodyRect(list.rowRect(0));
        const QPoint fillAt(body.right() - 3, body.center().y()); // inside the fill, outside the content
        const QRect avatar = list.delegate->geometry(list.rowRect(0), list.model.row(0), false).avatar;
        const QPoint ringAt(avatar.left() + 1, avatar.center().y());
        const QImage atRest = list.view.grab().toImage();

        list.model.setSelection(1, std::nullopt);
        const QImage first = list.view.grab().toImage();
        QCOMPARE(first.pixelColor(fillAt), atRest.pixelColor(fillAt));
        QVERIFY(first.pixelColor(ringAt).red() > first.pixelColor(ringAt).green());

        const QRgb selectedFill = DesktopChatListItemShell::fillColor({true, false, false, dark}).rgb();
        QTRY_COMPARE(list.view.grab().toImage().pixelColor(fillAt).rgb(), selectedFill);
        // The ring may settle a frame after the fill.
        const auto ringIsAccent = [&] {
            const QColor ring = list.view.grab().toImage().pixelColor(ringAt);
            return ring.green() > ring.red();
        };
        QTRY_VERIFY(ringIsAccent());
        saveScreenshot(&list.view, dark ? QStringLiteral("chat_list_selected_dark") : QStringLiteral("chat_list_selected_light"));
    }

    void avatarsShowThePictureOrTheInitials()
    {
        PaintedList list;
        ConversationSummary withPicture = conversation(1, "Ama", 1);
        withPicture.otherUser.avatarUrl = QStringLiteral("red");
        ConversationSummary loading = conversation(2, "Kofi", 2);
        loading.otherUser.avatarUrl = QStringLiteral("slow");
        list.model.setLists({withPicture, loading, conversation(3, "Yaw", 3)}, {});
        const QImage shot = list.view.grab().toImage();
        const auto centreOf = [&](int row) { return list.delegate->geometry(list.rowRect(row), list.model.row(row), false).avatar.center(); };
        QCOMPARE(shot.pixelColor(centreOf(0)).rgb(), QColor(Qt::red).rgb());
        // Not ready yet: the initials on the gradient, never a blank circle.
        QVERIFY(shot.pixelColor(centreOf(1) + QPoint(-20, 0)).rgb() != QColor(Qt::white).rgb());
        QCOMPARE(list.avatars.asked.contains(QStringLiteral("slow")), true);
        QCOMPARE(list.avatars.asked.size(), list.avatars.asked.count(QStringLiteral("red")) + list.avatars.asked.count(QStringLiteral("slow")));
    }

    void titleMakesRoomForPinTimeAndDot()
    {
        PaintedList list;
        ConversationSummary c = conversation(1, QString(60, u'W'), 1);
        c.isPinned = true;
        c.otherUser.isOnline = true;
        list.model.setLists({c}, {});
        const ChatListRowGeometry g = list.delegate->geometry(list.rowRect(0), list.model.row(0), false);
        QVERIFY(g.pin && g.onlineDot);
        QVERIFY(g.pin->right() < g.title.left());
        QVERIFY(g.title.right() < g.onlineDot->left());
        QVERIFY(g.onlineDot->right() < g.timeColumn.left());
        QVERIFY(g.subtitle.top() > g.title.bottom());
        QVERIFY(g.avatar.right() < g.title.left());
    }
};

CORVESSA_TEST(ChatListDelegateTest)
#include "tst_chat_list_delegate.moc"
