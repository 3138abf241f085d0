/*
 * Checks what stands in for the attachments of a view-once message, in three stages: the bare rule
 * that picks a placeholder, the cards in a shown list, and what a tap on them does. The rule is
 * tested on messages alone, without a window; the other two build rows from the same kinds of
 * message and look into the resulting bubbles. Who sent the message, whether it was opened and
 * which kinds of file it holds decide the outcome.
 */
#include "card_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "theme_rows.h"
#include "widgets/history/message_bubble.h"
#include "widgets/history/message_card_rules.h"
#include "widgets/snackbar_helper.h"
#include "widgets/toast_pill.h"

#include <QTest>

using namespace CardFixture;
using namespace MessageCardRules;

// Lets QtTest store the enum in a data column and fetch it again. It has to stand outside any
// namespace and before the first such use, hence the full name.
Q_DECLARE_METATYPE(MessageCardRules::ViewOncePlaceholder)

namespace {

MessageAttachment file(qint64 id, bool image, bool video, bool audio)
{
    MessageAttachment a;
    a.id = id;
    a.url = QStringLiteral("https://cdn.example/%1").arg(id);
    a.isImage = image;
    a.isVideo = video;
    a.isAudio = audio;
    // A file with no flag set is a document, and only a document gets a name; kPdf below is one
    // for that reason alone.
    a.isDocument = !image && !video && !audio;
    if (a.isDocument)
        a.originalName = QStringLiteral("notes.pdf");
    return a;
}

const MessageAttachment kPhoto = file(1, true, false, false);
const MessageAttachment kVoice = file(2, false, false, true);
const MessageAttachment kPdf = file(3, false, false, false);

// The sender, kMe or kPeer, puts the message on one side or the other; `opened` matters only to
// some placeholders.
Message viewOnce(qint64 id, qint64 sender, QList<MessageAttachment> attachments, bool opened = false)
{
    Message m = message(id, sender);
    m.isViewOnce = true;
    m.viewOnceOpened = opened;
    m.attachments = std::move(attachments);
    return m;
}

} // namespace

class ViewOnceTest : public QObject {
    Q_OBJECT

    ImageLoader _images;

private slots:
    void placeholders_data()
    {
        QTest::addColumn<Message>("m");
        QTest::addColumn<bool>("mine");
        QTest::addColumn<ViewOncePlaceholder>("placeholder");
        // Being the sender comes first: the message is opened, yet the result is Sent and not an
        // opened label.
        QTest::newRow("sender, opened") << viewOnce(1, kMe, {kPhoto}, true) << true << ViewOncePlaceholder::Sent;
        // One photo is enough for Media, whatever documents come with it.
        QTest::newRow("two photos and a PDF") << viewOnce(1, kPeer, {kPhoto, kPhoto, kPdf}) << false << ViewOncePlaceholder::Media;
        QTest::newRow("voice") << viewOnce(1, kPeer, {kVoice}) << false << ViewOncePlaceholder::Audio;
        QTest::newRow("voice opened") << viewOnce(1, kPeer, {kVoice}, true) << false << ViewOncePlaceholder::AudioOpened;
        // Audio needs voice alone. A photo beside it makes the message Media, and once opened it
        // gets the general label instead of AudioOpened.
        QTest::newRow("voice and photo") << viewOnce(1, kPeer, {kVoice, kPhoto}) << false << ViewOncePlaceholder::Media;
        QTest::newRow("voice and photo opened") << viewOnce(1, kPeer, {kVoice, kPhoto}, true) << false << ViewOncePlaceholder::OpenedLabel;
        QTest::newRow("documents only") << viewOnce(1, kPeer, {kPdf}) << false << ViewOncePlaceholder::None;
        // The same photo and sender as a view-once message, with only the flag cleared, so the
        // flag alone accounts for None.
        Message ordinary = viewOnce(1, kPeer, {kPhoto});
        ordinary.isViewOnce = false;
        QTest::newRow("not view once") << ordinary << false << ViewOncePlaceholder::None;
    }
    void placeholders()
    {
        QFETCH(Message, m);
        QFETCH(bool, mine);
        QFETCH(ViewOncePlaceholder, placeholder);
        QCOMPARE(viewOncePlaceholder(m, mine), placeholder);
    }

    void look_data()
    {
        addThemeRows();
    }
    void look()
    {
        const ThemeRow theme = themeRow();
        FakeCardServices services;
        // Ids 1 to 5 each get a placeholder and 6, with only a document, does not; the checks
        // below rely on this order.
        const QList<Message> list{viewOnce(1, kMe, {kPhoto}, true),        viewOnce(2, kPeer, {kPhoto, kPhoto, kPdf}),
                                  viewOnce(3, kPeer, {kVoice}),             viewOnce(4, kPeer, {kVoice}, true),
                                  viewOnce(5, kPeer, {kVoice, kPhoto}, true), viewOnce(6, kPeer, {kPdf})};
        ShownHistory shown(&_images, QSize(600, 900), theme.dark);
        shown.list->setItems(rows(list, services.actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        saveScreenshot(&shown.window, theme.picture(QStringLiteral("view_once")));
        // One placeholder stands for all the attachments: no tiles beside it.
        for (qint64 id = 1; id <= 5; ++id) {
            // Message 2 holds three files and must still show a single card.
            QVERIFY(!shown.bubble(id)->attachmentSection());
            QCOMPARE(shown.bubble(id)->cardSection()->count(), 1);
        }
        // The size is the same fixed one however many files the placeholder covers.
        QCOMPARE(shown.bubble(2)->cardSection()->pieceRect(0).size(), QSizeF(200, 120));
        // Documents only: the ordinary tile.
        QVERIFY(!shown.bubble(6)->cardSection());
        QCOMPARE(shown.bubble(6)->attachmentSection()->count(), 1);
    }

    void recipientTapsExplain()
    {
        FakeCardServices services;
        ShownHistory shown(&_images, QSize(600, 600), false);
        shown.list->setItems(rows({viewOnce(1, kMe, {kPhoto}), viewOnce(2, kPeer, {kPhoto}), viewOnce(3, kPeer, {kVoice})}, services.actions.get()));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        // The sender's own placeholder takes no taps, so only messages 2 and 3 are clicked below.
        QVERIFY(!shown.bubble(1)->cardSection()->piece(0)->tappable());
        for (qint64 id : {2, 3}) {
            // Without this the second pass would find the toast of the first and succeed even if
            // its own click did nothing.
            SnackbarHelper::removeCurrent();
            shown.clickPiece(id);
            QTRY_VERIFY(SnackbarHelper::activeToast());
            QCOMPARE(SnackbarHelper::activeToast()->message(), QStringLiteral("View once messages can only be opened in the Corvessa mobile app."));
        }
        // The taps must end at the explanation and not open the attachment's address.
        QVERIFY(services.urlOpener.opened().isEmpty());
        // The toast is held outside the test object, and this class has no cleanup(), so it is
        // removed here.
        SnackbarHelper::removeCurrent();
    }
};

CORVESSA_TEST(ViewOnceTest)
#include "tst_view_once.moc"
