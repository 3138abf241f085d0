/*
 * Drives the message menu and its dialogs with mouse clicks and key presses and checks what comes
 * out at the other end: a callback, a service, the clipboard or the next dialog. A test builds its
 * own window and local recorders, opens a surface, clicks through it and compares the record.
 * Comparing the whole log shows which action ran, with what argument and how often. The count of
 * open surfaces shows between steps whether the previous one has closed.
 */
#include "features/chats/ui/message_actions/message_context_menu.h"
#include "menu_window.h"
#include "message_samples.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/desktop_typography.h"
#include "widgets/emoji/emoji_grid_view.h"
#include "widgets/snackbar_helper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QPushButton>

using MessageSamples::message;

namespace {

// Sender of the sample messages, so the menus here contain the rows reserved for own messages,
// Edit and, in a group, Message Info.
constexpr qint64 kOwnUserId = 1;

// Every bubble action, each leaving a line in `log`.
MessageBubbleCallbacks loggingCallbacks(QStringList *log)
{
    MessageBubbleCallbacks cb;
    // The lambdas keep the pointer, not a copy of the list, so the list must still exist whenever
    // a callback runs.
    cb.onReply = [log] { log->append(QStringLiteral("reply")); };
    cb.onEdit = [log](const QString &text) { log->append(QStringLiteral("edit:") + text); };
    // The flag is written as a number, so pinning logs "pin:1" and unpinning would log "pin:0".
    cb.onPin = [log](bool pin) { log->append(QStringLiteral("pin:%1").arg(pin)); };
    cb.onForward = [log] { log->append(QStringLiteral("forward")); };
    cb.onReact = [log](const QString &emoji) { log->append(QStringLiteral("react:") + emoji); };
    cb.onDelete = [log] { log->append(QStringLiteral("delete")); };
    cb.onEnterSelection = [log] { log->append(QStringLiteral("select")); };
    cb.onReplyPrivately = [log] { log->append(QStringLiteral("reply privately")); };
    return cb;
}

} // namespace

// The bubble's context menu, its quick reactions and the three dialogs behind it, as a user
// clicks through them.
class MessageMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { DesktopTypography::preloadNow(); }
    // Runs after every test function and data row, so a toast raised by Copy is not still there
    // when the next test looks.
    void cleanup() { SnackbarHelper::removeCurrent(); }

    // A row closes the menu first; then its action runs. "Pin" always pins.
    void rowsRunTheirActionsAfterClosing_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("logged");
        QTest::newRow("Reply") << "Reply" << "reply";
        QTest::newRow("Pin") << "Pin" << "pin:1";
        QTest::newRow("Forward") << "Forward" << "forward";
        // The label says "all" because the message carries two files, but the click ends in the
        // same delete callback as a single one.
        QTest::newRow("Delete all") << "Delete all" << "delete";
        QTest::newRow("Select") << "Select" << "select";
    }
    void rowsRunTheirActionsAfterClosing()
    {
        QFETCH(QString, row);
        QFETCH(QString, logged);
        MenuWindow w;
        QStringList log;
        MessageMenuActions actions;
        actions.callbacks = loggingCallbacks(&log);
        MessageContextMenu::showMessageMenuAtPosition(w.list, w.window.mapToGlobal(QPoint(100, 100)), message(5, kOwnUserId, "Hi", {"image", "video"}), true,
                                                      actions);
        // Stops the test here if no menu opened, since the next lines dereference it.
        QVERIFY(w.menu());
        QVERIFY(w.menu()->hasReactionBar());
        QCOMPARE(w.rowLabels().join(u'|'), QStringLiteral("Reply|Edit|Pin|Copy|Forward|Download all|Delete all|Select"));
        QTest::mouseClick(w.row(row), Qt::LeftButton);
        // Checked straight after the click without waiting, so the action must have run and the
        // menu must have closed by the time the click returns. A second call would make the list
        // longer and fail too.
        QCOMPARE(log, QStringList{logged});
        QCOMPARE(w.openSurfaces(), 0);
    }

    // Without a react action (in-chat search) there is no bar and no "+".
    void noReactNoBar()
    {
        MenuWindow w;
        QStringList log;
        MessageMenuActions actions;
        actions.callbacks = loggingCallbacks(&log);
        // The other callbacks stay set, so the missing bar can be put down to onReact alone.
        actions.callbacks.onReact = {};
        MessageContextMenu::showMessageMenuAtPosition(w.list, w.window.mapToGlobal(QPoint(100, 100)), message(5, kOwnUserId), true, actions);
        QVERIFY(!w.menu()->hasReactionBar());
        QVERIFY(w.menu()->findChildren<QAbstractButton *>(QStringLiteral("moreReactions")).isEmpty());
    }

    // Copy puts the raw body, markup and all, on the clipboard and says so.
    void copyPutsTheRawBodyOnTheClipboard()
    {
        MenuWindow w;
        // No callbacks are set: Copy is handled by the menu itself and needs none. The two
        // trailing spaces in the body would reveal any trimming on the way to the clipboard.
        MessageMenuActions actions;
        MessageContextMenu::showMessageMenuAtPosition(w.list, w.window.mapToGlobal(QPoint(100, 100)), message(5, kOwnUserId, "*bold* and _this_  "), true,
                                                      actions);
        QTest::mouseClick(w.row(QStringLiteral("Copy")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("*bold* and _this_  "));
        QCOMPARE(shownToast(), QStringLiteral("Message copied to clipboard"));
    }

    // "Message Info" (own, group) and "Download" reach their services with the message's id and
    // only the downloadable files.
    void infoAndDownloadReachTheirServices()
    {
        MenuWindow w;
        RecordingMessageInfo info;
        RecordingDownloader downloads;
        MessageMenuActions actions;
        actions.isGroupChat = true;
        actions.messageInfo = &info;
        actions.downloader = &downloads;
        // One image and one voice note: the image is the one file to download, so the row reads
        // "Download" without "all".
        const Message m = message(42, kOwnUserId, "Hi", {"image", "voice"});
        MessageContextMenu::showMessageMenuAtPosition(w.list, w.window.mapToGlobal(QPoint(100, 100)), m, true, actions);
        QTest::mouseClick(w.row(QStringLiteral("Message Info")), Qt::LeftButton);
        QCOMPARE(info.shown, (QList<std::pair<qint64, bool>>{{42, true}}));
        // Clicking a row closed the first menu, so it has to be opened again for the second row.
        MessageContextMenu::showMessageMenuAtPosition(w.list, w.window.mapToGlobal(QPoint(100, 100)), m, true, actions);
        QTest::mouseClick(w.row(QStringLiteral("Download")), Qt::LeftButton);
        QCOMPARE(downloads.asked.size(), 1);
        // One request holding exactly the first attachment, the image; the voice note must not be
        // passed along.
        QCOMPARE(downloads.asked.first(), QList<MessageAttachment>{m.attachments.first()});
    }

    // A quick reaction closes the menu and reacts; "+" opens the picker.
    void quickBarReactsAndOpensThePicker()
    {
        MenuWindow w;
        QStringList log;
        MessageMenuActions actions;
        actions.callbacks = loggingCallbacks(&log);
        MessageContextMenu::showMessageMenuAtPosition(w.list, w.window.mapToGlobal(QPoint(100, 100)), message(5, kOwnUserId), true, actions);
        // The bar may become visible a little after the menu does, so this retries before its
        // buttons are clicked.
        QTRY_VERIFY(w.menu()->reactionBar()->isVisible());
        const auto buttons = w.menu()->reactionBar()->findChildren<DesktopGlassReactionButton *>();
        QCOMPARE(buttons.size(), 6);
        // Position 1 is the heart, following the order of the quick reactions. The "+" is found by
        // its object name further down and is not among these six.
        QTest::mouseClick(buttons.at(1), Qt::LeftButton);
        QCOMPARE(log, QStringList{QStringLiteral("react:❤️")});
        QCOMPARE(w.openSurfaces(), 0);

        MessageContextMenu::showMessageMenuAtPosition(w.list, w.window.mapToGlobal(QPoint(100, 100)), message(5, kOwnUserId), true, actions);
        QTest::mouseClick(w.menu()->findChild<QAbstractButton *>(QStringLiteral("moreReactions")), Qt::LeftButton);
        // One surface, not two: the menu must have gone by the time the picker is up.
        QCOMPARE(w.openSurfaces(), 1);
        QCOMPARE(w.modal()->content()->objectName(), QStringLiteral("reactionPicker"));
        QCOMPARE(w.modal()->findChildren<QAbstractButton *>(QStringLiteral("reactionPickerEmoji")).size(), 6);
        // Position 5 is the last of the picker's six, 🙏. The picker's set differs from the quick
        // bar's, which ends in 👏.
        QTest::mouseClick(w.inModal(QStringLiteral("reactionPickerEmoji"), 5), Qt::LeftButton);
        // Looks at the last entry because the heart from the first half is still in the log.
        QCOMPARE(log.last(), QStringLiteral("react:🙏"));
        QCOMPARE(w.openSurfaces(), 0);
    }

    // The picker's "+" closes it before the grid opens: one dialog at a time. Cancel sends
    // nothing; 🙏 sends 🙏.
    void pickerPlusOpensTheGrid()
    {
        MenuWindow w;
        QStringList reacted;
        const auto react = [&reacted](const QString &emoji) { reacted << emoji; };
        MessageContextMenu::showReactionPicker(w.list, react);
        QTest::mouseClick(w.inModal(QStringLiteral("reactionPickerMore")), Qt::LeftButton);
        QCOMPARE(w.openSurfaces(), 1);
        QCOMPARE(w.modal()->content()->objectName(), QStringLiteral("emojiGridDialog"));
        QTest::mouseClick(w.inModal<QPushButton>(QStringLiteral("emojiGridCancel")), Qt::LeftButton);
        QTRY_COMPARE(w.openSurfaces(), 0);
        // Neither the picker's "+" nor Cancel may count as a choice, so the callback has not been
        // called at all.
        QVERIFY(reacted.isEmpty());

        MessageContextMenu::showReactionPicker(w.list, react);
        QTest::mouseClick(w.inModal(QStringLiteral("reactionPickerMore")), Qt::LeftButton);
        auto *grid = w.modal()->findChild<EmojiGridView *>(QStringLiteral("emojiGrid"));
        // The grid is one widget without a button per emoji, so the click is aimed at the middle
        // of a cell. Looking the index up keeps the test valid if the emoji are reordered.
        const int pray = static_cast<int>(grid->emoji().indexOf(QStringLiteral("🙏")));
        QCOMPARE(grid->emoji().size(), 110);
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(pray).center());
        // The choice may arrive after the click has returned, hence the retry. Once it has
        // arrived, the dialog must already be closed, as the next line does not wait.
        QTRY_COMPARE(reacted, QStringList{QStringLiteral("🙏")});
        QCOMPARE(w.openSurfaces(), 0);
    }

    // Save trims; blanks save nothing; an unchanged text is still saved.
    void editDialogSavesTheTrimmedText_data()
    {
        QTest::addColumn<QString>("typed"); // "=" keeps the original text
        QTest::addColumn<QStringList>("edits");
        // Nothing is saved, yet the dialog is still expected to close, as in the other rows.
        QTest::newRow("only spaces") << "    " << QStringList();
        QTest::newRow("padded word") << "   word   " << QStringList{"word"};
        QTest::newRow("unchanged") << "=" << QStringList{"Original text"};
    }
    void editDialogSavesTheTrimmedText()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, edits);
        MenuWindow w;
        QStringList saved;
        MessageContextMenu::showEditDialog(w.list, QStringLiteral("Original text"), [&saved](const QString &text) { saved << text; });
        auto *field = w.inModal<QPlainTextEdit>(QStringLiteral("editMessageField"));
        QCOMPARE(field->toPlainText(), QStringLiteral("Original text"));
        // Focus arrives through the event loop, so it is retried; it shows that a user can type
        // without clicking into the field first.
        QTRY_VERIFY(field->hasFocus());
        if (typed != u"=")
            field->setPlainText(typed);
        QTest::mouseClick(w.inModal<QPushButton>(QStringLiteral("editMessageSave")), Qt::LeftButton);
        QCOMPARE(saved, edits);
        QCOMPARE(w.openSurfaces(), 0);
    }

    // The dialog's keys are the composer's: Enter (the keypad's too) saves and closes it,
    // Shift+Enter adds a line and leaves it open.
    void editDialogEnterSavesShiftEnterBreaksTheLine_data()
    {
        // The key travels as an int and is cast back to Qt::Key where it is pressed.
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QStringList>("edits");
        QTest::addColumn<QString>("left"); // the field's text while the dialog stays open
        // An empty last column means the dialog is expected to close.
        QTest::newRow("Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers() << QStringList{"Original text!"} << "";
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier) << QStringList{"Original text!"} << "";
        QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << Qt::KeyboardModifiers(Qt::ShiftModifier) << QStringList() << "Original text!\n";
    }
    void editDialogEnterSavesShiftEnterBreaksTheLine()
    {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QStringList, edits);
        QFETCH(QString, left);
        MenuWindow w;
        QStringList saved;
        MessageContextMenu::showEditDialog(w.list, QStringLiteral("Original text"), [&saved](const QString &text) { saved << text; });
        auto *field = w.inModal<QPlainTextEdit>(QStringLiteral("editMessageField"));
        QTRY_VERIFY(field->hasFocus());
        // Expecting "Original text!" also pins down where the cursor starts: at the end of the old
        // text, not before it and with nothing selected.
        QTest::keyClick(field, '!');
        QTest::keyClick(field, Qt::Key(key), modifiers);
        QCOMPARE(saved, edits);
        // The expected count follows from the row: "" gives 0 open surfaces, and "Original text!"
        // with a line break gives 1.
        QCOMPARE(w.openSurfaces(), left.isEmpty() ? 0 : 1);
        // The field belongs to the dialog, so it is read only in the row where the dialog stays
        // open; after closing, the pointer may no longer be valid.
        if (!left.isEmpty())
            QCOMPARE(field->toPlainText(), left);
    }

    // The edit row opens the dialog with the raw body; Cancel edits nothing.
    void editRowOpensTheDialog()
    {
        MenuWindow w;
        QStringList log;
        MessageMenuActions actions;
        actions.callbacks = loggingCallbacks(&log);
        MessageContextMenu::showMessageMenuAtPosition(w.list, w.window.mapToGlobal(QPoint(100, 100)), message(5, kOwnUserId, "*raw*"), true, actions);
        QTest::mouseClick(w.row(QStringLiteral("Edit")), Qt::LeftButton);
        QCOMPARE(w.inModal<QPlainTextEdit>(QStringLiteral("editMessageField"))->toPlainText(), QStringLiteral("*raw*"));
        QTest::mouseClick(w.inModal<QPushButton>(QStringLiteral("editMessageCancel")), Qt::LeftButton);
        // An empty log rules out an edit and also any other action set off by opening or
        // cancelling the dialog.
        QVERIFY(log.isEmpty());
    }
};

CORVESSA_TEST(MessageMenuTest)

#include "tst_message_menu.moc"
