/*
 * Opens the message menu, the reaction picker, the emoji grid and the edit dialog in turn over one
 * window and saves a picture of each, once per theme row. A surface is dismissed before the next
 * one opens, so the pictures do not overlap. Their looks are left to the eye; the code checks that
 * the first picture is not null and that no surface remains at the end.
 */
#include "core/theme/app_theme_mode.h"
#include "core/theme/theme_service.h"
#include "core/async/launch.h"
#include "features/chats/ui/message_actions/message_context_menu.h"
#include "menu_window.h"
#include "message_samples.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QTest>

using MessageSamples::message;

// The message menu and its dialogs in both themes, written as pictures for the eye.
class MessageLooksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DesktopTypography::preloadNow(); }

    void looks_data()
    {
        addThemeRows();
    }
    void looks()
    {
        const ThemeRow theme = useThemeRow();
        MenuWindow w;
        QPalette palette = w.window.palette();
        palette.setColor(QPalette::Window, DesktopTheme::isDark() ? QColor(0x0B, 0x14, 0x1A) : QColor(0xEF, 0xEA, 0xE2));
        w.window.setPalette(palette);
        w.window.setAutoFillBackground(true);
        // Waits with the event loop running, so the new surface can be laid out and painted before
        // it is grabbed.
        const auto settle = [] { QTest::qWait(220); };

        MessageMenuActions actions;
        // The callbacks do nothing but must be set, because the menu leaves out rows and the
        // reaction bar when their action is missing.
        actions.callbacks.onReply = [] {};
        actions.callbacks.onEdit = [](const QString &) {};
        actions.callbacks.onPin = [](bool) {};
        actions.callbacks.onForward = [] {};
        actions.callbacks.onReact = [](const QString &) {};
        actions.callbacks.onDelete = [] {};
        actions.callbacks.onEnterSelection = [] {};
        MessageContextMenu::showMessageMenuAtPosition(w.list, w.window.mapToGlobal(QPoint(300, 120)), message(5, 1, "Hi", {"image", "image"}), true,
                                                      actions);
        settle();
        QVERIFY(!saveScreenshot(&w.window, theme.picture(QStringLiteral("message_menu"))).isNull());
        w.menu()->dismiss();

        MessageContextMenu::showReactionPicker(w.list, [](const QString &) {});
        settle();
        saveScreenshot(&w.window, theme.picture(QStringLiteral("reaction_picker")));
        w.modal()->dismiss();

        launchGuarded(MessageContextMenu::showCustomEmojiPicker(w.list, [](const QString &) {}), QStringLiteral("looks"));
        settle();
        saveScreenshot(&w.window, theme.picture(QStringLiteral("emoji_grid_dialog")));
        w.modal()->dismiss();

        MessageContextMenu::showEditDialog(w.list, QStringLiteral("Let's meet at *noon* tomorrow"), [](const QString &) {});
        settle();
        saveScreenshot(&w.window, theme.picture(QStringLiteral("edit_message_dialog")));
        w.modal()->dismiss();

        // Retries because a dismissed surface need not be gone at once.
        QTRY_COMPARE(w.openSurfaces(), 0);
    }
};

CORVESSA_TEST(MessageLooksTest)

#include "tst_message_looks.moc"
