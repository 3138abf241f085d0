#include "../chat_view/chat_view_fixture.h"
#include "features/chats/ui/chat_view/chat_composer_input.h"
#include "features/chats/ui/chat_view/chat_message_field.h"
#include "features/chats/ui/chat_view/desktop_composer_trailing_action.h"
#include "features/chats/ui/chat_view/media_send_preview.h"
#include "features/chats/ui/chat_view/text_formatting_toolbar.h"
#include "test_registry.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>

namespace {


// No one answers the send preview here: a pasted picture's review is declined at once.
class DecliningPreview final : public MediaSendPreview {
public:
    QCoro::Task<std::optional<MediaSendRequest>> review(QWidget *, QStringList) override { co_return std::nullopt; }
};

struct OpenChat {
    OpenChat() : chat(f.emptyConversation(ChatViewFixture::kPeer)), view(openDeclining())
    {
        QTRY_VERIFY(!view.state().isLoading);
        view.messageField()->setFocus();
    }
    // The view takes its collaborators when it opens: the declining preview first.
    ChatView &openDeclining()
    {
        f.deps().mediaPreview = &preview;
        return f.open(chat, ChatViewFixture::kPeer);
    }
    int typing(const QString &method) { return static_cast<int>(f.requests(method, QStringLiteral("/conversations/%1/typing").arg(chat.id)).size()); }
    ChatMessageField &field() { return *view.messageField(); }
    void select(int start, int end)
    {
        QTextCursor cursor = field().textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        field().setTextCursor(cursor);
    }

    DecliningPreview preview; // outlives the view that uses it
    ChatViewFixture f;
    StandChatWorld::Chat &chat;
    ChatView &view;
};

} // namespace

class ComposerInputTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A quick word: one "typing", then one "stopped" 350 ms after the last key, not before.
    void typingIsOnePerBurst()
    {
        OpenChat c;
        QTest::keyClicks(&c.field(), QStringLiteral("hello"));
        QTRY_COMPARE(c.typing("POST"), 1);
        c.f.sandbox.clock().advance(ChatComposerInput::kTypingStopMs - 1);
        QTest::keyClicks(&c.field(), QStringLiteral("!"));
        c.f.sandbox.clock().advance(ChatComposerInput::kTypingStopMs - 1);
        c.f.settled();
        QCOMPARE(c.typing("DELETE"), 0);
        c.f.sandbox.clock().advance(1);
        QTRY_COMPARE(c.typing("DELETE"), 1);
        QCOMPARE(c.typing("POST"), 1);
        QVERIFY(!c.view.state().typingSent);

        // A new burst says "typing" again.
        QTest::keyClicks(&c.field(), QStringLiteral("?"));
        QTRY_COMPARE(c.typing("POST"), 2);
    }

    // Blank text says "stopped" on every edit at once, even when "typing" was never said.
    void blankTextStopsAtOnce()
    {
        OpenChat c;
        QTest::keyClicks(&c.field(), QStringLiteral("  "));
        QTRY_COMPARE(c.typing("DELETE"), 2);
        QCOMPARE(c.typing("POST"), 0);
        QTest::keyClicks(&c.field(), QStringLiteral("a"));
        QTRY_COMPARE(c.typing("POST"), 1);
        c.field().selectAll();
        QTest::keyClick(&c.field(), Qt::Key_Backspace);
        QTRY_COMPARE(c.typing("DELETE"), 3);
        c.f.sandbox.clock().advance(1000); // the stop timer went with the blank text
        c.f.settled();
        QCOMPARE(c.typing("DELETE"), 3);
    }

    // What the view writes into the field itself tells the peer nothing.
    void viewEditsSayNothing()
    {
        OpenChat c;
        ChatComposerInput &input = c.view.composerInput();
        input.appendEmoji(QStringLiteral("🙂"));
        input.insertTextAtSelection(QStringLiteral("pasted"));
        c.select(0, 2);
        input.applyFormatting(QStringLiteral("bold"));
        input.clear();
        c.f.sandbox.clock().advance(1000);
        c.f.settled();
        QCOMPARE(c.typing("POST") + c.typing("DELETE"), 0);
    }

    // Bold on the second word: markers around it, the caret right after the closing one, the
    // toolbar gone.
    void formattingWrapsTheSelection_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bold") << "bold" << "good *morning*";
        QTest::newRow("italic") << "italic" << "good _morning_";
        QTest::newRow("strikethrough") << "strikethrough" << "good ~morning~";
        QTest::newRow("monospace") << "monospace" << "good `morning`";
    }
    void formattingWrapsTheSelection()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        OpenChat c;
        QTest::keyClicks(&c.field(), QStringLiteral("good morning"));
        c.select(5, 12);
        QTRY_VERIFY(c.view.formattingToolbar() && c.view.formattingToolbar()->isVisible());
        c.view.composerInput().applyFormatting(key);
        QCOMPARE(c.field().toPlainText(), expected);
        QCOMPARE(c.field().textCursor().position(), 14);
        QVERIFY(!c.field().textCursor().hasSelection());
        QVERIFY(!c.view.formattingToolbar()->isVisible());
        // Nothing selected: nothing changes.
        c.view.composerInput().applyFormatting(key);
        QCOMPARE(c.field().toPlainText(), expected);
    }

    // Emoji go to the end whatever the caret; the popup's backspace takes what the user sees as
    // one character.
    void emojiAppendAndBackspace_data()
    {
        QTest::addColumn<QString>("emoji");
        QTest::newRow("plain") << QStringLiteral("😀");
        QTest::newRow("family (joined)") << QStringLiteral("👨‍👩‍👧‍👦");
        QTest::newRow("flag") << QStringLiteral("🇬🇭");
        QTest::newRow("skin tone") << QStringLiteral("👍🏽");
        QTest::newRow("keycap") << QStringLiteral("1️⃣");
    }
    void emojiAppendAndBackspace()
    {
        QFETCH(QString, emoji);
        OpenChat c;
        ChatComposerInput &input = c.view.composerInput();
        QTest::keyClicks(&c.field(), QStringLiteral("ab"));
        c.select(1, 1);
        input.appendEmoji(emoji);
        QCOMPARE(c.field().toPlainText(), QStringLiteral("ab") + emoji);
        QCOMPARE(c.field().textCursor().position(), c.field().toPlainText().size());
        input.removeLastCharacter();
        QCOMPARE(c.field().toPlainText(), QStringLiteral("ab"));
        input.removeLastCharacter();
        input.removeLastCharacter();
        QVERIFY(c.field().toPlainText().isEmpty());
        input.removeLastCharacter(); // an empty field stays empty
        QVERIFY(c.field().toPlainText().isEmpty());
        QVERIFY(!c.view.state().canSend);
    }

    // Ctrl+V: text replaces the selection once, caret after it; a picture goes to the preview as
    // one PNG and leaves the field alone.
    void pasteTextAndPicture()
    {
        OpenChat c;
        QTest::keyClicks(&c.field(), QStringLiteral("meet at noon"));
        c.select(8, 12);
        QGuiApplication::clipboard()->setText(QStringLiteral("six"));
        QTest::keyClick(&c.field(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(c.field().toPlainText(), QStringLiteral("meet at six"));
        QCOMPARE(c.field().textCursor().position(), 11);

        QSignalSpy pasted(&c.view.composerInput(), &ChatComposerInput::mediaPasted);
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(picture);
        QTest::keyClick(&c.field(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(pasted.size(), 1);
        const QStringList files = pasted.first().first().toStringList();
        QCOMPARE(files.size(), 1);
        QVERIFY(files.first().endsWith(QStringLiteral(".png")));
        QCOMPARE(QImage(files.first()).size(), QSize(8, 8));
        QCOMPARE(c.field().toPlainText(), QStringLiteral("meet at six"));
        QGuiApplication::clipboard()->clear();
    }
};

CORVESSA_TEST(ComposerInputTest)
#include "tst_composer_input.moc"
