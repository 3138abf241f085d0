#include "features/chats/ui/chat_view/chat_pending_files_strip.h"
#include "features/chats/ui/chat_view/desktop_composer_trailing_action.h"
#include "group_view_fixture.h"
#include "test_registry.h"
#include "theme_rows.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>

namespace {

// A picture file of `colour` in the sandbox, as a user would drag it from their files.
QString pictureFile(const GroupViewFixture &f, const QString &name, Qt::GlobalColor colour)
{
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(colour);
    const QString path = f.sandbox.path(name);
    picture.save(path);
    return path;
}

// Whether the view takes files dragged over it, as the desktop asks when the drag enters.
bool takesDraggedFiles(ChatView &view, const QStringList &paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QCoreApplication::sendEvent(&view, &enter);
    return enter.isAccepted();
}

} // namespace

// Files dragged over a group or channel wait in the composer, so only a chat the user may write
// in takes them, and only the local regular files among them.
class GroupDropTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { useClassicTheme(false); }

    void filesWaitOnlyWhereTheUserMayWrite_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("command"); // what the world did before the opening
        QTest::addColumn<bool>("takes");
        QTest::newRow("member of a group") << QStringLiteral("group") << QString() << true;
        QTest::newRow("locked group, not an admin") << QStringLiteral("group") << QStringLiteral("lock %1") << false;
        QTest::newRow("channel follower") << QStringLiteral("channel") << QString() << false;
        QTest::newRow("channel left") << QStringLiteral("channel") << QStringLiteral("unfollow %1 1") << false;
    }
    void filesWaitOnlyWhereTheUserMayWrite()
    {
        QFETCH(QString, type);
        QFETCH(QString, command);
        QFETCH(bool, takes);
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2, type);
        if (!command.isEmpty())
            f.control(command.arg(chat.id));
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        QTRY_VERIFY(!f.container.read(groupInfoProvider).isLoading(chat.id));
        QTRY_COMPARE(view.showsComposer(), takes);

        const QString photo = pictureFile(f, QStringLiteral("loom.png"), Qt::darkGreen);
        QVERIFY(QDir(f.sandbox.path(QString())).mkpath(QStringLiteral("patterns")));
        const QStringList dragged{photo, f.sandbox.path(QStringLiteral("patterns")), f.sandbox.path(QStringLiteral("gone.png"))};
        QCOMPARE(takesDraggedFiles(view, dragged), takes);
        QCOMPARE(view.showsDropOverlay(), takes);

        // A drop that arrives anyway (the role changed while the files were dragged) leaves
        // nothing stuck where no composer shows.
        view.dropFiles(dragged);
        QVERIFY(!view.showsDropOverlay());
        QTRY_COMPARE(view.state().pendingFiles, takes ? QStringList{photo} : QStringList{});
        QCOMPARE(view.pendingFilesStrip()->isVisibleTo(&view), takes);
    }

    // Files dragged over a group, then dropped: the overlay, then the strip of what waits.
    void pictures_data() { addThemeRows(); }
    void pictures()
    {
        const ThemeRow theme = useThemeRow();
        GroupViewFixture f;
        StandChatWorld::Chat &chat = f.group(2);
        const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-3600);
        for (int i = 0; i < 6; ++i)
            f.server.world().chats().addMessage(chat, i % 2 ? 3 : 2, QStringLiteral("Pattern %1 is on the loom").arg(i + 1), start.addSecs(300LL * i));
        ChatView &view = f.openGroup(chat);
        QTRY_VERIFY(!view.state().isLoading);
        QTRY_VERIFY(view.showsComposer());
        view.setDragging(true);
        QTest::qWait(50);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("group_drop")));
        view.dropFiles({pictureFile(f, QStringLiteral("red.png"), Qt::darkRed), pictureFile(f, QStringLiteral("blue.png"), Qt::darkBlue),
                        pictureFile(f, QStringLiteral("gold.png"), Qt::darkYellow)});
        QTRY_VERIFY(view.pendingFilesStrip()->isVisibleTo(&view));
        QVERIFY(view.trailingAction()->showsSend());
        // The microphone fades into the send button first.
        QTest::qWait(DesktopComposerTrailingAction::kFadeMs + 100);
        saveScreenshot(&f.window, theme.picture(QStringLiteral("group_dropped")));
    }
};

CORVESSA_TEST(GroupDropTest)

#include "tst_group_drop.moc"
