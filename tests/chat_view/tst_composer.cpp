/*
 * Drives the message composer of the chat view with synthetic mouse and key events, then checks
 * texts, signals, sizes and visibility. Tests that need a conversation open an empty one through
 * ChatViewFixture and reach the composer's parts from the ChatView it returns; the others build
 * one widget on its own. Each test makes its own objects, so no state passes between them. Opening
 * or closing a popup and receiving a sent message are polled for with the QTRY macros, while the
 * other results are compared at once.
 */
#include "chat_view_fixture.h"
#include "features/chats/ui/attach/chat_attachment_menu_sheet.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/chat_view/desktop_composer_trailing_action.h"
#include "features/chats/ui/chat_view/desktop_message_composer_pill.h"
#include "features/chats/ui/chat_view/text_formatting_toolbar.h"
#include "test_registry.h"

#include <QFile>
#include <QSignalSpy>
#include <QToolButton>

// Qt Test runs each private slot as a test and pairs trailingAction with trailingAction_data by
// name, so the two must be renamed together. Because Q_OBJECT stands in a .cpp file, the generated
// .moc has to be included after the class.
class ComposerTest : public QObject {
    Q_OBJECT
private slots:
    void trailingAction_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("files");
        QTest::addColumn<QString>("key");
        QTest::newRow("empty field") << "" << 0 << "mic";
        // Spaces and line breaks count as nothing to send, so the key is the same as for an empty
        // field.
        QTest::newRow("only blanks and breaks") << "  \n " << 0 << "mic";
        QTest::newRow("text") << " hi " << 0 << "send";
        // A file is enough by itself: the text is empty here and the key still turns to "send".
        QTest::newRow("a pending file") << "" << 1 << "send";
    }
    void trailingAction()
    {
        QFETCH(QString, text);
        QFETCH(int, files);
        QFETCH(QString, key);
        ChatViewFixture f;
        ChatView &view = f.open(f.emptyConversation(3), 3);
        view.messageField()->setPlainText(text);
        // The count only works as a yes or no: a row with 2 would still drop this one photo.
        if (files) {
            // Drops keep existing files only.
            QFile photo(f.sandbox.path(QStringLiteral("photo.jpg")));
            // write() returns the number of bytes taken, 4 for "jpeg". Checking it here makes a
            // failed setup stop the test before it can show up as a wrong key.
            QVERIFY(photo.open(QIODevice::WriteOnly) && photo.write("jpeg") == 4);
            // Closing flushes the buffered bytes, so the file is complete on disk before its path
            // is dropped.
            photo.close();
            view.dropFiles({photo.fileName()});
        }
        QCOMPARE(view.trailingAction()->currentKey(), key);
        // The tooltip belongs to the microphone state alone; the send state must have none.
        QCOMPARE(view.trailingAction()->toolTip(), key == u"mic" ? QStringLiteral("Record voice message") : QString());
    }

    // The same click is made before and during recording. The spy adds up, so a count that stays
    // at 1 shows the second click raised no signal.
    void recordingLeavesOnlyAGap()
    {
        DesktopComposerTrailingAction action(false);
        QSignalSpy record(&action, &DesktopComposerTrailingAction::recordPressed);
        QCOMPARE(action.width(), DesktopComposerTrailingAction::kCellWidth);
        QTest::mouseClick(&action, Qt::LeftButton);
        QCOMPARE(record.size(), 1);
        action.setRecording(true);
        QCOMPARE(action.width(), DesktopComposerTrailingAction::kRecordingWidth);
        QCOMPARE(action.currentKey(), QString());
        QTest::mouseClick(&action, Qt::LeftButton);
        QCOMPARE(record.size(), 1);
    }

    // Enter asks to send, Shift+Enter breaks the line; the field grows to four lines, no more.
    void fieldKeysAndGrowth()
    {
        ChatMessageField field(false);
        field.resize(400, field.sizeHint().height());
        field.show();
        QSignalSpy send(&field, &ChatMessageField::sendRequested);
        QTest::keyClicks(&field, QStringLiteral("one"));
        QTest::keyClick(&field, Qt::Key_Return, Qt::ShiftModifier);
        QTest::keyClicks(&field, QStringLiteral("two"));
        QCOMPARE(field.toPlainText(), QStringLiteral("one\ntwo"));
        // Neither typing nor Shift+Return may have asked to send, so the count of 1 further down
        // comes from the plain Return alone.
        QCOMPARE(send.size(), 0);
        const int twoLines = field.height();
        QCOMPARE(field.visibleLines(), 2);
        QTest::keyClick(&field, Qt::Key_Return);
        QCOMPARE(send.size(), 1);
        // Asking to send leaves the field's text as it was: Return neither clears it nor adds a
        // line break.
        QCOMPARE(field.toPlainText(), QStringLiteral("one\ntwo"));
        field.setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6"));
        QCOMPARE(field.visibleLines(), ChatMessageField::kMaxLines);
        QVERIFY(field.height() > twoLines);
        const int four = field.height();
        field.setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
        // Six and eight lines are both past the limit, so their heights must be equal.
        QCOMPARE(field.height(), four);
    }

    // A blank field sends nothing, even with files pending; the send button still sends the text.
    void enterWithABlankFieldSendsNothing()
    {
        ChatViewFixture f;
        StandChatWorld::Chat &chat = f.emptyConversation(3);
        ChatView &view = f.open(chat, 3);
        view.dropFiles({f.sandbox.path(QStringLiteral("photo.jpg"))});
        view.messageField()->setPlainText(QStringLiteral("   "));
        QTest::keyClick(view.messageField(), Qt::Key_Return);
        QVERIFY(view.state().messages.isEmpty());
        view.messageField()->setPlainText(QStringLiteral("hi"));
        QTest::mouseClick(view.trailingAction(), Qt::LeftButton);
        // The entry reaches the view through the session's change feed.
        QTRY_COMPARE(view.state().messages.size(), 1);
        // The list has one entry, so finding "hi" in it also shows that the blanks entered before
        // did not arrive ahead of it.
        QCOMPARE(view.state().messages.first().body, QStringLiteral("hi"));
    }

    // Bold around the second word, the caret just after the closing marker, the bar gone; close
    // keeps the text and collapses the selection where it began.
    void formattingToolbarWrapsTheSelection()
    {
        ChatViewFixture f;
        ChatView &view = f.open(f.emptyConversation(3), 3);
        ChatMessageField *field = view.messageField();
        field->setPlainText(QStringLiteral("hello world"));
        QTextCursor cursor = field->textCursor();
        // Positions lie between characters: 6 is just before the "w" and 11 is the end of the
        // text. KeepAnchor holds the anchor at 6 while the caret moves, which selects "world".
        cursor.setPosition(6);
        cursor.setPosition(11, QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so the selection reaches the field only when the cursor is
        // set back.
        field->setTextCursor(cursor);
        // isVisibleTo() tells whether the bar would show if the view did, so the check does not
        // depend on the window being on screen.
        QVERIFY(view.formattingToolbar() && view.formattingToolbar()->isVisibleTo(&view));
        QTest::mouseClick(view.formattingToolbar()->formatButtons().at(0), Qt::LeftButton);
        QCOMPARE(field->toPlainText(), QStringLiteral("hello *world*"));
        // Two markers make 11 characters 13, so this is the end of the text, behind the closing
        // asterisk.
        QCOMPARE(field->textCursor().position(), 13);
        QVERIFY(!field->textCursor().hasSelection());
        QVERIFY(!view.formattingToolbar()->isVisibleTo(&view));

        cursor = field->textCursor();
        // This selection runs backwards, with the anchor at 7 and the caret at 2. After closing,
        // the caret must be at 7, which tells the anchor apart from both the old caret and the
        // lower end of the selection.
        cursor.setPosition(7);
        cursor.setPosition(2, QTextCursor::KeepAnchor);
        field->setTextCursor(cursor);
        QVERIFY(view.formattingToolbar()->isVisibleTo(&view));
        QTest::mouseClick(view.formattingToolbar()->closeButton(), Qt::LeftButton);
        QCOMPARE(field->toPlainText(), QStringLiteral("hello *world*"));
        QCOMPARE(field->textCursor().position(), 7);
        QVERIFY(!view.formattingToolbar()->isVisibleTo(&view));
        QCOMPARE(TextFormattingToolbar::kFormatKeys,
                 (QStringList{QStringLiteral("bold"), QStringLiteral("italic"), QStringLiteral("strikethrough"), QStringLiteral("monospace")}));
    }

    // A one-to-one chat's attach button opens the menu with every tile but "Poll".
    void attachButtonOpensTheChatsMenu()
    {
        ChatViewFixture f;
        ChatView &view = f.open(f.emptyConversation(3), 3);
        QTest::mouseClick(view.composerPill()->attachButton(), Qt::LeftButton);
        ChatAttachmentMenuPopup *menu = nullptr;
        // The macro evaluates its expression again on each poll, so `menu` is assigned anew until
        // the cast succeeds. The cast gives null for no object or one of another type, which keeps
        // the wait going.
        QTRY_VERIFY((menu = qobject_cast<ChatAttachmentMenuPopup *>(RootNavigator::top(&f.window))));
        const QStringList labels = menu->sheet()->labels();
        // Only the first six tiles are held to an order; the later ones are looked up by label.
        QCOMPARE(labels.mid(0, 6), (QStringList{"Gallery", "Camera", "Document", "Audio", "Location", "Contact"}));
        QVERIFY(!labels.contains(QStringLiteral("Poll")));
        QVERIFY(labels.contains(QStringLiteral("Tarnvik")));
        // The click goes to the popup itself, not to its sheet, and the point is in the popup's
        // own coordinates.
        QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(900, 100));
        QTRY_VERIFY(!RootNavigator::top(&f.window));
    }

    void pillButtonsHandOverThemselves()
    {
        DesktopMessageComposerPill pill(false, new ChatMessageField(false), new DesktopComposerTrailingAction(false));
        QSignalSpy emoji(&pill, &DesktopMessageComposerPill::emojiPressed);
        QSignalSpy attach(&pill, &DesktopMessageComposerPill::attachPressed);
        pill.show();
        QTest::mouseClick(pill.emojiButton(), Qt::LeftButton);
        QTest::mouseClick(pill.attachButton(), Qt::LeftButton);
        // value(0).value(0) is the first argument of the first emission. Without an emission it
        // yields a default value, so the comparison fails instead of reading past the end of the
        // list.
        QCOMPARE(emoji.value(0).value(0).value<QWidget *>(), pill.emojiButton());
        QCOMPARE(attach.value(0).value(0).value<QWidget *>(), pill.attachButton());
        QCOMPARE(pill.emojiButton()->toolTip(), QStringLiteral("Emoji"));
        QCOMPARE(pill.attachButton()->toolTip(), QStringLiteral("Attach"));
    }
};

CORVESSA_TEST(ComposerTest)
#include "tst_composer.moc"
