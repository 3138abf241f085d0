#include "test_registry.h"
#include "test_support.h"
#include "widgets/desktop_theme.h"

#include <QScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a scroll area over content ten times its height, optionally inside a widget with
// a style sheet of its own (as many screens have), so its bars go through the style-sheet engine.
struct ScrollingWindow {
    QWidget window;
    QScrollArea *area;
    explicit ScrollingWindow(bool styledParent)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        QWidget *host = &window;
        if (styledParent) {
            host = new QWidget(&window);
            host->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
            layout->addWidget(host);
            (new QVBoxLayout(host))->setContentsMargins(0, 0, 0, 0);
        }
        area = new QScrollArea(host);
        auto *content = new QWidget;
        content->setFixedSize(300, 4000);
        area->setWidget(content);
        area->setFrameShape(QFrame::NoFrame);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        host->layout() ? host->layout()->addWidget(area) : layout->addWidget(area);
        window.resize(320, 400);
        window.show();
    }
    [[nodiscard]] QScrollBar *bar() const { return area->verticalScrollBar(); }
    // The bar as it is drawn in the window.
    [[nodiscard]] QImage drawn() const { return bar()->grab().toImage(); }
    [[nodiscard]] QRect handle() const
    {
        QStyleOptionSlider option;
        option.initFrom(bar());
        option.orientation = Qt::Vertical;
        option.minimum = bar()->minimum();
        option.maximum = bar()->maximum();
        option.sliderPosition = bar()->sliderPosition();
        option.pageStep = bar()->pageStep();
        return bar()->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar());
    }
};

} // namespace

// The program's scroll bars: thin, a rounded handle on a clear track and no arrow buttons, in
// every screen, styled or not, and in both themes.
class ScrollBarsTest : public QObject {
    Q_OBJECT
private:
    DesktopTheme _theme;

private Q_SLOTS:
    void init() { _theme.apply(ThemeService::getThemeData(AppThemeMode::classicLight)); }

    void thinHandleOnAClearTrack_data()
    {
        QTest::addColumn<bool>("styledParent");
        QTest::newRow("plain screen") << false;
        QTest::newRow("screen with a style sheet") << true;
    }

    void thinHandleOnAClearTrack()
    {
        QFETCH(bool, styledParent);
        ScrollingWindow w(styledParent);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QCOMPARE(w.bar()->width(), 10);
        const QRect handle = w.handle();
        // At the top, where an arrow button would be, the track starts 2 px down; on content ten
        // times the view's height the handle takes about a tenth of it.
        QCOMPARE(handle.top(), 2);
        QVERIFY2(handle.height() >= 32 && handle.height() <= w.bar()->height() / 8, qPrintable(QString::number(handle.height())));
        const QImage drawn = w.drawn();
        const QColor onHandle = drawn.pixelColor(handle.center());
        const QColor onTrack = drawn.pixelColor(handle.center().x(), handle.bottom() + 20);
        QVERIFY2(!nearColour(onHandle.rgba(), onTrack.rgba(), 8), qPrintable(onHandle.name() + u' ' + onTrack.name()));

        w.bar()->setValue(w.bar()->maximum());
        QCOMPARE(w.handle().bottom(), w.bar()->height() - 3);
    }

    void handleDragsAndTrackPages()
    {
        ScrollingWindow w(false);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        QScrollBar *bar = w.bar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(4, bar->height() - 10));
        QCOMPARE(bar->value(), bar->pageStep());

        bar->setValue(0);
        const QRect handle = w.handle();
        QTest::mousePress(bar, Qt::LeftButton, {}, handle.center());
        QTest::mouseMove(bar, handle.center() + QPoint(0, 60));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, handle.center() + QPoint(0, 60));
        const int travel = bar->height() - 4 - handle.height();
        QVERIFY2(std::abs(bar->value() - 60 * bar->maximum() / travel) <= bar->maximum() / travel + 1, qPrintable(QString::number(bar->value())));
    }

    void handleTakesTheThemesInk()
    {
        ScrollingWindow w(false);
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QPoint middle = w.handle().center();
        const QColor light = w.drawn().pixelColor(middle);
        QStyle *style = QApplication::style();
        _theme.apply(ThemeService::getThemeData(AppThemeMode::classicDark));
        QCOMPARE(QApplication::style(), style); // recoloured in place, nothing polished again
        const QColor dark = w.drawn().pixelColor(middle);
        QVERIFY2(!nearColour(light.rgba(), dark.rgba(), 8), qPrintable(light.name() + u' ' + dark.name()));
    }
};

CORVESSA_TEST(ScrollBarsTest)
#include "tst_scroll_bars.moc"
