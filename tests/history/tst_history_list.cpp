/*
 * Builds message rows, shows them in a real list window, drives that window with synthetic input,
 * then checks geometry, scroll anchor, signals and pixels. Messages go through buildHistoryItems
 * to become rows, and the list takes ownership of them. Tests find a row again by its key ("m:"
 * plus the id) because indexes shift when rows are inserted. Hit points start in row coordinates
 * and are shifted by the row's current top before an event is sent to the viewport. Outcomes that
 * may come later through the event loop are polled, while the absence of an outcome is checked
 * after a short wait.
 */
#include "history_fixture.h"
#include "test_registry.h"
#include "test_support.h"
#include "widgets/history/date_divider.h"
#include "widgets/history/message_bubble.h"
#include "widgets/history/typing_indicator_bubble.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace HistoryFixture;

namespace {


// `count` short messages, alternating senders in runs of three, one a minute.
QList<Message> conversation(int count, qint64 firstId = 1)
{
    // Sender runs follow the index, but times follow the id. Two pages built separately therefore
    // join up in time: ids 1 to 200 end at 11:20 and a page starting at id 201 begins at 11:21. Id
    // 960 falls on midnight, so a longer conversation spans two days and gains a second divider.
    QList<Message> messages;
    const QDateTime start(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 0; i < count; ++i) {
        // i / 3 numbers the runs: indexes 0 to 2 give run 0 (kMe), 3 to 5 give run 1 (kPeer), 6 to
        // 8 are kMe again.
        const qint64 sender = (i / 3) % 2 == 0 ? kMe : kPeer;
        messages.append(message(firstId + i, sender, ChatDateTime(start.addSecs(60LL * (firstId + i))),
                                QStringLiteral("Message %1 with a few words to wrap").arg(firstId + i)));
    }
    return messages;
}

// Turns messages into list rows as kMe sees them, with kToday fixed so that divider labels do not
// depend on the clock. A date divider comes before the first message of a day, so a single message
// yields two rows.
std::vector<std::unique_ptr<HistoryItem>> rows(const QList<Message> &messages, MessageBubbleCallbacks callbacks = {}, bool typing = false)
{
    HistoryBuildOptions options;
    options.currentUserId = kMe;
    options.today = kToday;
    options.peerTyping = typing;
    // The callbacks are captured by value and handed out for whichever message is asked about, so
    // counters in a test count across its rows.
    options.callbacksFor = [callbacks](const Message &) { return callbacks; };
    return buildHistoryItems(messages, options);
}

// Delivers the event synchronously: the widget has handled it by the time this returns. `button`
// is the one that changed and `buttons` those held afterwards, so a release passes NoButton for
// the latter and a drag move passes NoButton for the former.
void sendMouse(QWidget *target, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, target->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

// Press and release share one point with no move between them, so this cannot turn into a drag
// selection.
void click(QWidget *target, QPoint pos)
{
    sendMouse(target, QEvent::MouseButtonPress, pos, Qt::LeftButton, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, pos, Qt::LeftButton, Qt::NoButton);
}

// The returned bubble still belongs to the list. Look it up again after its row has been replaced,
// and use it just for ids known to be present, since the callers dereference the result directly.
MessageBubble *bubbleOf(HistoryListWidget *list, qint64 id)
{
    return dynamic_cast<MessageBubble *>(list->itemAt(list->indexOfKey(QStringLiteral("m:%1").arg(id))));
}

// A point of `bubble` (row coordinates) in the list's viewport.
QPoint inViewport(HistoryListWidget *list, MessageBubble *bubble, QPointF rowPoint)
{
    // Rows span the viewport from x = 0, so just the vertical offset is added. The row's top is
    // negative when it starts above the screen. The bubble must be a row of this list, and the
    // result goes stale once the list scrolls.
    const std::optional<QRect> row = list->rowRect(list->indexOfKey(bubble->anchorKey()));
    return (rowPoint + QPointF(0, row->top())).toPoint();
}

// What the list's rows paint, each straight onto the window's colour at its place: what the list
// must show however it keeps its rows between frames.
QImage paintedRowByRow(HistoryListWidget *list, QColor background)
{
    // The reference picture for rowsShowWhatTheyPaintNow. It borrows row positions, font and pen
    // from the list but calls paint on the rows themselves, so a picture the list has kept cannot
    // influence it.
    QImage image(list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(list->viewport()->font());
    painter.setPen(list->viewport()->palette().color(QPalette::WindowText));
    HistoryPaintContext context;
    // The theme is derived from the background: the dark window colour used below has a lightness
    // of about 18 and the light one about 232, on either side of 128.
    context.dark = background.lightness() < 128;
    for (int i = 0; i < list->count(); ++i) {
        const std::optional<QRect> row = list->rowRect(i);
        // QRect::bottom() is inclusive, so a bottom of 0 still shows one pixel line, while a top
        // equal to the image height shows none.
        if (!row || row->bottom() < 0 || row->top() >= image.height())
            continue;
        // Rows paint in their own coordinates from y = 0. Without save and restore the
        // translations would add up from row to row, and pen or font changes would leak into the
        // next one.
        painter.save();
        painter.translate(0, row->top());
        list->itemAt(i)->paint(painter, context);
        painter.restore();
    }
    return image;
}

// The largest difference of one colour channel between two pictures of the same size.
int largestChannelDifference(const QImage &a, const QImage &b)
{
    // Alpha is left out of the comparison, so both pictures should be opaque. `b` is read at the
    // coordinates of `a` and must be at least as large.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return largest;
}

} // namespace

// The image loader is the one thing the tests share; each test that needs a list builds its own
// ShownList, so scroll position, selection and animation do not carry over between them.
class HistoryListTest : public QObject {
    Q_OBJECT

    ImageLoader _images;

private Q_SLOTS:
    void onlyExposedRowsAreLaidOut()
    {
        // Laying out 2000 rows up front would be far too slow, so the number laid out has to
        // depend on the height of the screen. The lower bound of 5 proves that the count is real.
        ShownList shown(&_images, QSize(800, 600), false);
        shown.list->setItems(rows(conversation(2000)));
        QVERIFY(shown.list->isAtBottom());
        const int atBottom = shown.list->laidOutCount();
        QVERIFY2(atBottom > 5 && atBottom < 60, qPrintable(QString::number(atBottom)));
        shown.list->scrollToKey(QStringLiteral("m:1000"));
        // The count includes rows laid out earlier at the bottom, so a jump may add about one more
        // screenful plus 20. With 15 rows at the bottom, the total must stay under 50.
        QVERIFY(shown.list->laidOutCount() < 2 * atBottom + 20);
        QCOMPARE(shown.list->anchor(), (HistoryListWidget::Anchor{QStringLiteral("m:1000"), 0}));
    }

    void heightsAreKeptPerWidth()
    {
        // A bubble remembers the layout of one width at a time: asking for 260 discards the one
        // for 1000. bubbleRect() reports the latest layout, so heightForWidth() has to come before
        // it.
        MessageBubbleInputs in;
        in.message = message(1, kMe, localAt(kToday, 9, 0), QStringLiteral("A message long enough to wrap when the list gets narrow, surely"));
        in.currentUserId = kMe;
        MessageBubble bubble(std::move(in));
        const int wide = bubble.heightForWidth(1000);
        QVERIFY(bubble.isLaidOutFor(1000));
        QCOMPARE(bubble.heightForWidth(1000), wide);
        const int narrow = bubble.heightForWidth(260);
        QVERIFY(narrow > wide);
        QVERIFY(!bubble.isLaidOutFor(1000));
        // The bubble never grows past 480 px, and takes 65 % of a narrow list.
        bubble.heightForWidth(1280);
        QVERIFY(bubble.bubbleRect().width() <= 480);
        bubble.heightForWidth(300);
        // 65 % of 300 is 195; the extra half pixel allows for rounding.
        QVERIFY(bubble.bubbleRect().width() <= 195.5);
        // A message from the current user sits on the right, 8 px in from the row's edge.
        QCOMPARE(bubble.bubbleRect().right(), 300 - 8.0);
    }

    void olderPageDoesNotMoveWhatIsOnScreen()
    {
        ShownList shown(&_images, QSize(700, 500), false);
        shown.list->setItems(rows(conversation(300, 201)));
        // An offset of 7 means that the row's first 7 px are scrolled off the top, hence the top
        // of -7.
        shown.list->scrollToKey(QStringLiteral("m:260"), 7);
        const QRect before = *shown.list->rowRect(shown.list->indexOfKey(QStringLiteral("m:260")));
        QCOMPARE(before.top(), -7);

        // Rows of a new day divider and 200 older messages go in front.
        shown.list->insertItems(0, rows(conversation(200, 1)));
        // The index has to be looked up again: 201 rows went in front, so m:260 moves from index
        // 60 to 261 while its place on screen stays the same.
        const QRect after = *shown.list->rowRect(shown.list->indexOfKey(QStringLiteral("m:260")));
        QCOMPARE(after.top(), before.top());
        QCOMPARE(shown.list->anchor().key, QStringLiteral("m:260"));

        // A resize lays rows out again, and the anchor still holds.
        shown.window.resize(500, 500);
        // The new size reaches the viewport through events, so this is polled. The anchor is
        // checked after it, once the rows have wrapped to the new width.
        QTRY_COMPARE(shown.list->viewport()->width(), 500 - shown.list->verticalScrollBar()->width());
        QCOMPARE(shown.list->rowRect(shown.list->indexOfKey(QStringLiteral("m:260")))->top(), -7);
    }

    void newMessagesFollowOnlyAtTheBottom()
    {
        ShownList shown(&_images, QSize(700, 500), false);
        shown.list->setItems(rows(conversation(100)));
        QVERIFY(shown.list->isAtBottom());
        // A single message comes with a divider in front of it, so the first of the two rows is
        // dropped before inserting.
        auto fresh = rows(conversation(1, 101));
        fresh.erase(fresh.begin()); // its day divider is there already
        shown.list->insertItems(shown.list->count(), std::move(fresh));
        const QRect last = *shown.list->rowRect(shown.list->count() - 1);
        // The view has followed the new row: its last pixel line is the viewport's last, and the
        // inclusive bottom gives the -1.
        QCOMPARE(last.bottom(), shown.list->viewport()->height() - 1);

        // The same insertion as above, made while reading further up, must leave the anchor alone
        // instead of pulling the view down.
        shown.list->scrollToKey(QStringLiteral("m:50"));
        QVERIFY(!shown.list->isAtBottom());
        auto more = rows(conversation(1, 102));
        more.erase(more.begin());
        shown.list->insertItems(shown.list->count(), std::move(more));
        QCOMPARE(shown.list->anchor().key, QStringLiteral("m:50"));
    }

    // Rows not reached yet count with one guess. A jump to one lands exactly; scrolling from
    // there measures the rows coming into view and moves the screen by the scroll alone.
    void jumpToAnUnreachedRowLandsExactlyAndScrollsEvenly()
    {
        ShownList shown(&_images, QSize(700, 500), false);
        // Index 996 is message 997, three messages above the jump target, so the upward steps
        // bring it into view while its height is still a guess.
        QList<Message> messages = conversation(2000);
        // Taller than any guess: a row coming into view above is corrected by a lot.
        messages[996].body = QStringLiteral("A long message\n").repeated(12);
        shown.list->setItems(rows(messages));
        const QString key = QStringLiteral("m:1000");
        const int index = shown.list->indexOfKey(key);
        shown.list->scrollToKey(key, 30);
        QCOMPARE(shown.list->anchor(), (HistoryListWidget::Anchor{key, 30}));
        QCOMPARE(shown.list->rowRect(index)->top(), -30);

        QScrollBar *bar = shown.list->verticalScrollBar();
        // Negative steps scroll up and push the row down: from -30 its top goes to 10, 50, 170,
        // 370, back to 280, then to 580, below the 500 px window. The bar's value is read afresh
        // for each step because measuring rows can shift it.
        for (const int step : {-40, -40, -120, -200, 90, -300}) {
            const int before = shown.list->rowRect(index)->top();
            bar->setValue(bar->value() + step);
            QCOMPARE(shown.list->rowRect(index)->top(), before - step);
        }
        QVERIFY(shown.list->laidOutCount() < 100);
    }

    // Scrolled through once, every guess has been replaced by the row's height: the scroll range
    // is the exact sum.
    void scrollRangeEndsExactOnceEveryRowIsMeasured()
    {
        ShownList shown(&_images, QSize(700, 500), false);
        shown.list->setItems(rows(conversation(300)));
        QScrollBar *bar = shown.list->verticalScrollBar();
        bar->setValue(0);
        const int page = shown.list->viewport()->height();
        // The maximum is read again on each pass, since it changes as guesses give way to real
        // heights. setValue() clamps to it, which ends the loop. Steps of one viewport height
        // leave no gap between screens, so no row is skipped.
        while (bar->value() < bar->maximum())
            bar->setValue(bar->value() + page);
        QVERIFY(shown.list->isAtBottom());
        QCOMPARE(shown.list->laidOutCount(), shown.list->count());
        int total = 0;
        for (int i = 0; i < shown.list->count(); ++i)
            total += shown.list->rowRect(i)->height();
        // The bar's value is the content offset at the top of the screen, so its maximum is the
        // content height less one page: 12000 px of rows in a 500 px viewport would end at 11500.
        QCOMPARE(bar->maximum(), total - page);
        QCOMPARE(shown.list->rowRect(shown.list->count() - 1)->bottom(), page - 1);
    }

    // The rows handed over again count with guesses; the anchored row is measured before its
    // offset is applied, even when the guess for it would leave it above the screen.
    void rowsHandedOverAgainKeepATallAnchorInPlace()
    {
        ShownList shown(&_images, QSize(700, 500), false);
        QList<Message> messages = conversation(300);
        // Message 150 gets thirty lines, so that an offset of 300 px still falls inside its row.
        messages[149].body = QStringLiteral("A long message\n").repeated(30);
        shown.list->setItems(rows(messages));
        const QString key = QStringLiteral("m:150");
        shown.list->scrollToKey(key, 300);
        QCOMPARE(shown.list->rowRect(shown.list->indexOfKey(key))->top(), -300);

        // These are new row objects with the same keys. The anchor is kept by key and offset, not
        // by pointer, which lets it survive the exchange.
        shown.list->setItems(rows(messages));
        QCOMPARE(shown.list->anchor(), (HistoryListWidget::Anchor{key, 300}));
        QCOMPARE(shown.list->rowRect(shown.list->indexOfKey(key))->top(), -300);
    }

    void webLinkOpensWithScheme()
    {
        ShownList shown(&_images, QSize(800, 400), false);
        shown.list->setItems(rows({message(1, kPeer, localAt(kToday, 9, 0), QStringLiteral("see www.x.org and 0241234567"))}));
        QSignalSpy urls(shown.list, &HistoryListWidget::urlActivated);
        QSignalSpy phones(shown.list, &HistoryListWidget::phoneActivated);
        MessageBubble *bubble = bubbleOf(shown.list, 1);
        const QString text = bubble->selectableText();
        const BubbleTextBlock &block = bubble->textBlock();
        Q_UNUSED(block);
        // The middle of "www.x.org" and of the number, found by walking the text's first line.
        const auto pointAt = [&](int offset) {
            // Moves right one pixel at a time, 8 px below the text's top, until the hit offset
            // reaches `offset`, then goes 2 px further to land inside the character. If nothing
            // matches within 400 px, it returns the point (0, 0).
            for (double x = 0; x < 400; x += 1) {
                const HistoryHit hit = bubble->hitTest(bubble->textOrigin() + QPointF(x, 8), true);
                if (hit.textOffset >= offset)
                    return inViewport(shown.list, bubble, bubble->textOrigin() + QPointF(x + 2, 8));
            }
            return QPoint();
        };
        // "x.org" starts at offset 8 of the text, inside the link and past its first letters, so
        // the whole link must react and not just its start.
        click(shown.list->viewport(), pointAt(static_cast<int>(text.indexOf(QStringLiteral("x.org")))));
        QCOMPARE(urls.count(), 1);
        // The signal carries the address as it was typed, with no scheme added at this stage.
        QCOMPARE(urls.first().first().toString(), QStringLiteral("www.x.org"));
        click(shown.list->viewport(), pointAt(static_cast<int>(text.indexOf(QStringLiteral("1234")))));
        QCOMPARE(phones.count(), 1);
        // The number is put into international form: the leading 0 of 0241234567 gives way to
        // +233.
        QCOMPARE(phones.first().first().toString(), QStringLiteral("+233241234567"));
        // Plain text opens nothing.
        click(shown.list->viewport(), pointAt(1));
        QCOMPARE(urls.count() + phones.count(), 2);
    }

    void failedMarkRetries()
    {
        int retries = 0;
        MessageBubbleCallbacks callbacks;
        callbacks.onRetry = [&retries] { ++retries; };
        Message failed = message(1, kMe, localAt(kToday, 9, 0), QStringLiteral("did not go"));
        failed.sendState = SendState::Failed;
        // The message is marked as read as well as failed, to show that the failure wins when the
        // delivery mark is chosen.
        failed.readAt = localAt(kToday, 9, 1);
        ShownList shown(&_images, QSize(800, 400), false);
        shown.list->setItems(rows({failed}, callbacks));
        MessageBubble *bubble = bubbleOf(shown.list, 1);
        QCOMPARE(bubble->deliveryMark(), MessageBubbleRules::DeliveryMark::Failed);
        const QPointF mark = bubble->deliveryMarkRect().center();
        QCOMPARE(bubble->hitTest(mark, true).tooltip, QStringLiteral("Tap to retry"));
        click(shown.list->viewport(), inViewport(shown.list, bubble, mark));
        QTRY_COMPARE(retries, 1);
        click(shown.list->viewport(), inViewport(shown.list, bubble, bubble->bubbleRect().topLeft() + QPointF(3, 3)));
        // Polling cannot show that nothing happens, so a late callback gets 20 ms to arrive before
        // the count is checked again.
        QTest::qWait(20);
        QCOMPARE(retries, 1);
    }

    void menusOpenOnBubblesButNotOnSystemLines()
    {
        QList<QPoint> opened;
        MessageBubbleCallbacks callbacks;
        callbacks.onOpenMenu = [&opened](const Message &, QPoint at, bool) { opened.append(at); };
        Message system = message(2, kPeer, localAt(kToday, 9, 1), QStringLiteral("Ama joined the group"));
        system.isSystem = true;
        ShownList shown(&_images, QSize(800, 400), false);
        shown.list->setItems(rows({message(1, kPeer, localAt(kToday, 9, 0), QStringLiteral("hello")), system}, callbacks));
        QWidget *viewport = shown.list->viewport();

        // Sends the context menu event directly, without a mouse press, so the long-press path is
        // not started by accident.
        const auto rightClick = [viewport](QPoint pos) {
            QContextMenuEvent event(QContextMenuEvent::Mouse, pos, viewport->mapToGlobal(pos));
            QCoreApplication::sendEvent(viewport, &event);
        };
        // A system line is a MessageBubble too, with a key of its own; it differs in not offering
        // a menu.
        MessageBubble *line = bubbleOf(shown.list, 2);
        const QRect lineRow = *shown.list->rowRect(shown.list->indexOfKey(line->anchorKey()));
        rightClick(lineRow.center());
        QTest::qWait(20);
        QVERIFY(opened.isEmpty());

        MessageBubble *bubble = bubbleOf(shown.list, 1);
        const QPoint inside = inViewport(shown.list, bubble, bubble->bubbleRect().center());
        rightClick(inside);
        QTRY_COMPARE(opened.size(), 1);
        QCOMPARE(opened.first(), viewport->mapToGlobal(inside));

        // A long press opens it at the bubble's centre.
        sendMouse(viewport, QEvent::MouseButtonPress, inside + QPoint(5, 0), Qt::LeftButton, Qt::LeftButton);
        // The button stays down while this polls, because releasing it early would make it a plain
        // click. The press was 5 px right of the centre, so the position checked below shows that
        // the menu opens at the bubble's centre and not under the pointer.
        QTRY_COMPARE(opened.size(), 2);
        sendMouse(viewport, QEvent::MouseButtonRelease, inside + QPoint(5, 0), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(opened.last(), viewport->mapToGlobal(inViewport(shown.list, bubble, bubble->bubbleRect().center())));
    }

    void selectionModeTapsToggle()
    {
        int toggles = 0;
        QList<QPoint> opened;
        MessageBubbleCallbacks callbacks;
        callbacks.onToggleSelection = [&toggles] { ++toggles; };
        callbacks.onOpenMenu = [&opened](const Message &, QPoint at, bool) { opened.append(at); };
        HistoryBuildOptions options;
        options.currentUserId = kMe;
        options.today = kToday;
        options.selectionMode = true;
        options.callbacksFor = [callbacks](const Message &) { return callbacks; };
        ShownList shown(&_images, QSize(800, 400), false);
        shown.list->setItems(buildHistoryItems({message(1, kPeer, localAt(kToday, 9, 0), QStringLiteral("see www.x.org"))}, options));
        MessageBubble *bubble = bubbleOf(shown.list, 1);
        QSignalSpy urls(shown.list, &HistoryListWidget::urlActivated);
        // The bubble holds a link, and tapping it in selection mode must toggle the row without
        // opening the address; the URL spy further down checks the second half.
        click(shown.list->viewport(), inViewport(shown.list, bubble, bubble->bubbleRect().center()));
        QTRY_COMPARE(toggles, 1);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inViewport(shown.list, bubble, bubble->bubbleRect().center()), QPoint());
        QCoreApplication::sendEvent(shown.list->viewport(), &event);
        QTest::qWait(20);
        QVERIFY(opened.isEmpty());
        QCOMPARE(urls.count(), 0);
        // The hover chevron never shows in selection mode: the circle takes that corner.
        QCOMPARE(bubble->hitTest(bubble->indicatorRect().center(), true).kind, HistoryHit::Kind::SelectionCircle);
    }

    void dragSelectsTextAndCopies()
    {
        ShownList shown(&_images, QSize(800, 400), false);
        shown.list->setItems(rows({message(1, kPeer, localAt(kToday, 9, 0), QStringLiteral("Copy only the start of this"))}));
        MessageBubble *bubble = bubbleOf(shown.list, 1);
        QWidget *viewport = shown.list->viewport();
        const QPointF from = bubble->textOrigin() + QPointF(1, 8);
        const QPointF to = bubble->textOrigin() + QPointF(80, 8);
        // The expected end of the selection is taken from the same hit test that the drag uses, so
        // the test does not depend on font metrics. The drag starts 1 px into the text, at offset
        // 0, hence left(end) below.
        const int end = bubble->hitTest(to, true).textOffset;
        QVERIFY(end > 3);
        sendMouse(viewport, QEvent::MouseButtonPress, inViewport(shown.list, bubble, from), Qt::LeftButton, Qt::LeftButton);
        // A move while dragging has no changed button but reports the left one as held; without
        // that it would count as hovering.
        sendMouse(viewport, QEvent::MouseMove, inViewport(shown.list, bubble, (from + to) / 2), Qt::NoButton, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseMove, inViewport(shown.list, bubble, to), Qt::NoButton, Qt::LeftButton);
        sendMouse(viewport, QEvent::MouseButtonRelease, inViewport(shown.list, bubble, to), Qt::LeftButton, Qt::NoButton);
        QCOMPARE(shown.list->selectedText(), bubble->selectableText().left(end));
        // Emptied first, so that the text found afterwards can only come from the copy shortcut.
        QGuiApplication::clipboard()->clear();
        QTest::keyClick(shown.list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), bubble->selectableText().left(end));
        // A click elsewhere drops the selection.
        click(viewport, QPoint(2, 2));
        QVERIFY(shown.list->selectedText().isEmpty());
    }

    void chevronFadesInAndOutThenTheTimerStops()
    {
        ShownList shown(&_images, QSize(800, 400), false);
        shown.list->setItems(rows({message(1, kPeer, localAt(kToday, 9, 0), QStringLiteral("hover me"))}));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QVERIFY(!shown.list->isAnimating());
        MessageBubble *bubble = bubbleOf(shown.list, 1);
        const QPoint over = inViewport(shown.list, bubble, bubble->bubbleRect().center());
        // A move with no button held is a hover. The fade starts during the event itself, so
        // isAnimating() is checked without waiting.
        sendMouse(shown.list->viewport(), QEvent::MouseMove, over, Qt::NoButton, Qt::NoButton);
        QVERIFY(shown.list->isAnimating());
        QTRY_VERIFY_WITH_TIMEOUT(!shown.list->isAnimating(), 1000);
        QCOMPARE(bubble->hitTest(bubble->indicatorRect().center(), true).kind, HistoryHit::Kind::MenuChevron);
        // Sent by hand, because the synthetic moves do not shift the real pointer and the system
        // would not report a leave.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(shown.list->viewport(), &leave);
        QVERIFY(shown.list->isAnimating());
        QTRY_VERIFY_WITH_TIMEOUT(!shown.list->isAnimating(), 1000);
    }

    void aFlippedSelectionMarkAnimatesOnce()
    {
        HistoryBuildOptions options;
        options.currentUserId = kMe;
        options.today = kToday;
        options.selectionMode = true;
        const QList<Message> messages{message(1, kPeer, localAt(kToday, 9, 0), QStringLiteral("pick me"))};
        ShownList shown(&_images, QSize(800, 400), false);
        shown.list->setItems(buildHistoryItems(messages, options));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        QVERIFY(!shown.list->isAnimating());
        // Selecting id 1 and handing over fresh rows is how a mark flips. The list has to compare
        // with the row it showed before under the same key; the first setItems() had nothing to
        // compare with and did not animate.
        options.selectedIds = {1};
        shown.list->setItems(buildHistoryItems(messages, options));
        QVERIFY(shown.list->isAnimating());
        QTRY_VERIFY_WITH_TIMEOUT(!shown.list->isAnimating(), 1000);
        // The same marks again: nothing moves.
        shown.list->setItems(buildHistoryItems(messages, options));
        QVERIFY(!shown.list->isAnimating());
    }

    void typingTimerRunsOnlyWhileTheBubbleShows()
    {
        ShownList shown(&_images, QSize(700, 400), false);
        // The typing bubble is the last row, so it shows at the bottom, leaves the screen on the
        // jump to m:10 and returns with scrollToBottom(). Hiding the window must stop the timer as
        // well.
        shown.list->setItems(rows(conversation(200), {}, true));
        QVERIFY(shown.list->isAtBottom());
        QVERIFY(shown.list->isAnimating());
        shown.list->scrollToKey(QStringLiteral("m:10"));
        QVERIFY(!shown.list->isAnimating());
        shown.list->scrollToBottom();
        QVERIFY(shown.list->isAnimating());
        shown.window.hide();
        QVERIFY(!shown.list->isAnimating());
    }

    void typingDotsAreAThirdOfACycleApart()
    {
        for (double phase = 0; phase < 1; phase += 0.01) {
            // Dot 1 runs a third of a cycle ahead of dot 0, and fmod wraps the sum back into the
            // cycle: at phase 0.8 it has the scale that dot 0 has at about 0.133.
            QCOMPARE(TypingIndicatorBubble::dotScale(phase, 1), TypingIndicatorBubble::dotScale(std::fmod(phase + 1.0 / 3, 1), 0));
            const double a = TypingIndicatorBubble::dotScale(phase, 0);
            QVERIFY(a >= 0.6 - 1e-9 && a <= 1.0 + 1e-9);
        }
        // Dot 0 is at full size at 0.3 of the cycle and at its resting size of 0.6 at 0.8.
        QCOMPARE(TypingIndicatorBubble::dotScale(0.3, 0), 1.0);
        QCOMPARE(TypingIndicatorBubble::dotScale(0.8, 0), 0.6);
    }

    // Rows at rest are kept as pictures between frames; whatever happened to a row since, the
    // list shows what the row paints now.
    void rowsShowWhatTheyPaintNow_data()
    {
        // Five changes in two starting themes give ten cases; `dark` is the theme before the
        // change, which the theme switch then inverts.
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("dark");
        for (const bool dark : {false, true}) {
            const char *theme = dark ? "dark" : "light";
            for (const char *change : {"none", "a new message below", "a message edited", "scrolled up and back", "the theme switched"})
                QTest::addRow("%s, %s", change, theme) << QString::fromLatin1(change) << dark;
        }
    }

    void rowsShowWhatTheyPaintNow()
    {
        QFETCH(QString, change);
        QFETCH(bool, dark);
        ShownList shown(&_images, QSize(700, 500), dark);
        const QList<Message> messages = conversation(40);
        shown.list->setItems(rows(messages));
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        const QImage before = shown.list->viewport()->grab().toImage();
        if (change == u"a new message below") {
            // The divider is kept here: message 41 falls on kToday and the other forty on 1
            // January, so two rows are added.
            shown.list->insertItems(shown.list->count(), rows({message(41, kPeer, localAt(kToday, 9, 0), QStringLiteral("just arrived"))}));
        } else if (change == u"a message edited") {
            QList<Message> edited{messages.last()};
            edited.first().body = QStringLiteral("Edited to say something else entirely");
            auto replacement = rows(edited);
            // The replacement is built with a divider in front, so back() picks the bubble.
            shown.list->replaceItem(shown.list->indexOfKey(QStringLiteral("m:40")), std::move(replacement.back()));
        } else if (change == u"scrolled up and back") {
            // The grab forces a paint up here, so the bottom rows really leave the screen between
            // two frames before the list returns to them.
            shown.list->scrollToKey(QStringLiteral("m:3"));
            (void)shown.list->viewport()->grab();
            shown.list->scrollToBottom();
        } else if (change == u"the theme switched") {
            dark = !dark;
            QPalette palette = shown.window.palette();
            palette.setColor(QPalette::Window, QColor::fromRgba(dark ? 0xFF0B141A : 0xFFEFEAE2));
            shown.window.setPalette(palette);
        }
        QCoreApplication::processEvents();
        const QColor background = shown.window.palette().color(QPalette::Window);
        QImage shows(shown.list->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // The grab is drawn over the window colour, so see-through parts of it match the
        // reference. The inner block ends the painter before the pixels are read.
        shows.fill(background);
        {
            QPainter onto(&shows);
            onto.drawPixmap(0, 0, shown.list->viewport()->grab());
        }
        // Blending a row's picture onto the window rounds differently from painting straight
        // onto it, by a unit or two of a channel at the edges of text.
        QVERIFY(largestChannelDifference(shows, paintedRowByRow(shown.list, background)) <= 3);
        // Guards against a comparison that passes because nothing changed: the three visible
        // changes must differ from the first grab. The other two cases end where they began and
        // are left out.
        if (change != u"none" && change != u"scrolled up and back")
            QVERIFY(largestChannelDifference(shows.convertToFormat(before.format()), before) > 3);
    }

    void dateDividersSplitCalendarDays()
    {
        QList<Message> messages = {message(1, kMe, localAt(QDate(2026, 1, 5), 23, 59), QStringLiteral("late")),
                                   message(2, kMe, localAt(QDate(2026, 1, 6), 0, 1), QStringLiteral("early")),
                                   message(3, kMe, localAt(kToday, 9, 0), QStringLiteral("now"))};
        const auto built = rows(messages);
        // Three messages on three days give divider and bubble in turn, dividers at 0, 2 and 4. A
        // mismatch ends the test here, before the indexing and unchecked casts below rely on that
        // order.
        QCOMPARE(built.size(), size_t(6));
        QCOMPARE(static_cast<DateDivider *>(built[0].get())->label(), QStringLiteral("January 5, 2026"));
        QCOMPARE(static_cast<DateDivider *>(built[2].get())->label(), QStringLiteral("Yesterday"));
        QCOMPARE(static_cast<DateDivider *>(built[4].get())->label(), QStringLiteral("Today"));
        // Across midnight the two own messages do not cluster: the second starts afresh.
        QVERIFY(!static_cast<MessageBubble *>(built[3].get())->isContinuation());
        QCOMPARE(built[0]->anchorKey(), QStringLiteral("d:2026-01-05"));
    }

    // The keys that anchor the scroll position: a day by its ISO date, a message by its server id,
    // else by its client id.
    void anchorKeysNameTheirRows()
    {
        QCOMPARE(DateDivider::anchorKeyFor(QDate(2026, 1, 5)), QStringLiteral("d:2026-01-05"));
        // The year is padded to four digits, so keys keep the same length for early dates.
        QCOMPARE(DateDivider::anchorKeyFor(QDate(987, 12, 31)), QStringLiteral("d:0987-12-31"));
        Message m;
        // This is 2^53 + 1, which a double cannot hold: an id passed through one would come back
        // ending in 992 and name another row.
        m.id = 9007199254740993;
        QCOMPARE(MessageBubble::anchorKeyFor(m), QStringLiteral("m:9007199254740993"));
        m.id = -4;
        QCOMPARE(MessageBubble::anchorKeyFor(m), QStringLiteral("m:-4"));
        // The id is still -4 at this point; the client id takes precedence over it and gets its
        // own "c:" prefix, which keeps the two kinds of key apart.
        m.clientId = QStringLiteral("c-1");
        QCOMPARE(MessageBubble::anchorKeyFor(m), QStringLiteral("m:c:c-1"));
    }
};

CORVESSA_TEST(HistoryListTest)
#include "tst_history_list.moc"
