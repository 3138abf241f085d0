/*
 * Builds the shared-media screen and drives it from a single cell that holds the loading, failed
 * or loaded result for one conversation or group. The constructor picks the cell and builds the
 * widgets once; render() then runs at once and again on each change, choosing one of four faces in
 * a stack. Loaded data replaces the tab pages, while the tab bar keeps the selected index across
 * rebuilds. Clicks in grids and rows come back to the screen, which opens the viewer, passes web
 * addresses to the desktop or shares text. Retry only invalidates the entry and touches no widget,
 * so the faces follow from the cell's signal.
 */
#include "features/media_gallery/ui/media_gallery_screen.h"

#include "core/async/clock.h"
#include "core/logging/log_categories.h"
#include "core/media/image_loader.h"
#include "features/media_gallery/media_repository.h"
#include "features/media_gallery/shared_media_rules.h"
#include "features/media_gallery/ui/media_gallery_viewer.h"
#include "features/media_gallery/ui/media_grid_view.h"
#include "features/media_gallery/ui/media_viewer_chrome.h"
#include "features/media_gallery/ui/media_viewer_paint.h"
#include "features/media_gallery/ui/shared_media_lists.h"
#include "platform/files/url_opener.h"
#include "platform/share/share_service.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace SharedMediaRules;

// The four labels under the title, the selected one in the primary colour over its indicator.
class SharedMediaTabBar : public QWidget {
public:
    static constexpr int kHeight = 46;
    // A click is only reported through onSelected; the bar does not select the tab itself. The
    // owner has to answer with setCurrent, as MediaGalleryScreen::setCurrentTab does, and that
    // keeps the bar and the pages in step.
    SharedMediaTabBar(QStringList labels, bool dark, std::function<void(int)> onSelected, QWidget *parent)
        : QWidget(parent), _labels(std::move(labels)), _dark(dark), _onSelected(std::move(onSelected))
    {
        setObjectName(QStringLiteral("sharedMediaTabs"));
        setFixedHeight(kHeight);
        setCursor(Qt::PointingHandCursor);
    }
    [[nodiscard]] int current() const { return _current; }
    // It does not call _onSelected, so the owner can call it from inside that callback without
    // starting a loop.
    void setCurrent(int index)
    {
        _current = index;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QColor primary = DesktopTheme::current().scheme.primary;
        QFont font(DesktopTypography::fontFamily());
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        // The width is divided as a double so that the tabs fill the bar without a gap: 402 pixels
        // over four labels give 100.5 each. mouseReleaseEvent divides the same way, so hits match
        // what is drawn.
        const double tab = width() / static_cast<double>(_labels.size());
        for (int i = 0; i < _labels.size(); ++i) {
            const QRectF box(i * tab, 0, tab, height());
            p.setPen(i == _current ? primary : (_dark ? QColor(255, 255, 255, 153) : QColor(0x75, 0x75, 0x75)));
            p.drawText(box, Qt::AlignCenter, _labels[i]);
            if (i == _current)
                p.fillRect(QRectF(box.left(), height() - 2, box.width(), 2), primary);
        }
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The place of the release decides, not that of the press. In a bar 400 wide, x = 250
        // gives 2.5, which is cut to 2, the third tab.
        const int index = static_cast<int>(event->position().x() / (width() / static_cast<double>(_labels.size())));
        // Qt sends the release to the widget that took the press even when the pointer has left
        // it. At x = 430 in a bar 400 wide the index is 4, which is dropped here.
        if (index >= 0 && index < _labels.size())
            _onSelected(index);
    }

private:
    QStringList _labels;
    bool _dark;
    // Called without a check, so it must not be empty: an empty std::function throws when called.
    std::function<void(int)> _onSelected;
    // This is the screen's record of the selected tab. It exists before there are any pages and
    // outlives each rebuild of them.
    int _current = 0;
};

namespace {

// The ring of a loading screen, turning.
class LoadingRing : public QWidget {
public:
    explicit LoadingRing(QWidget *parent = nullptr) : QWidget(parent)
    {
        _clock.start();
        // An interval of 16 ms gives about 60 repaints a second.
        _timer.setInterval(16);
        connect(&_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    }

protected:
    // The timer runs only while the ring is visible, so it causes no repaints while another face
    // of the stack is shown.
    void showEvent(QShowEvent *) override { _timer.start(); }
    void hideEvent(QHideEvent *) override { _timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The last argument is the part of the current one-second turn: 2750 ms gives 0.75. It
        // comes from the clock and not from a count of ticks, so late ticks do not slow the ring.
        MediaViewerPaint::paintRing(p, QRectF(rect()).center(), 36, 4, DesktopTheme::current().scheme.primary, std::fmod(_clock.elapsed() / 1000.0, 1.0));
    }

private:
    QTimer _timer;
    QElapsedTimer _clock;
};

MediaGlyph glyphOf(DocumentIcon icon)
{
    // There is no default label, so a compiler that checks switches can point out an icon added
    // later without a glyph. Such a value would get the generic glyph.
    switch (icon) {
    case DocumentIcon::pdf:
        return MediaGlyph::pdf;
    case DocumentIcon::textDocument:
        return MediaGlyph::documentOutline;
    case DocumentIcon::tableChart:
        return MediaGlyph::tableChart;
    case DocumentIcon::slideshow:
        return MediaGlyph::slideshow;
    case DocumentIcon::article:
        return MediaGlyph::article;
    case DocumentIcon::genericFile:
        break;
    }
    return MediaGlyph::genericFile;
}

} // namespace

MediaGalleryScreen *MediaGalleryScreen::push(QWidget *context, ProviderContainer &container, std::optional<qint64> conversationId,
                                             std::optional<qint64> groupId, std::optional<QString> title)
{
    auto *screen = new MediaGalleryScreen(container, conversationId, groupId, std::move(title));
    ConstrainedSlideRightRoute::push(context, screen);
    return screen;
}

MediaGalleryScreen::MediaGalleryScreen(Deps deps, std::optional<qint64> conversationId, std::optional<qint64> groupId, std::optional<QString> title,
                                       QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _conversationId(conversationId), _groupId(groupId),
      _title(title.value_or(QStringLiteral("Media"))), _dark(DesktopTheme::isDark())
{
    setObjectName(QStringLiteral("mediaGalleryScreen"));
    // The conversation wins when both ids are given, and invalidate() must keep the same order or
    // Retry would reload a cell that is not on show. With neither id _cell stays null, and
    // render() shows the empty notice.
    if (_conversationId)
        _cell = &_deps.conversationGalleries.entry(*_conversationId);
    else if (_groupId)
        _cell = &_deps.groupGalleries.entry(*_groupId);
    // The widgets must exist before the first render(), which uses _faces and the error label
    // unchecked.
    buildChrome();
    if (_cell)
        connect(_cell.data(), &StateCellBase::changed, this, [this] { render(); });
    // The signal reports only later changes, so this call is what shows a result the cell already
    // holds.
    render();
}

FutureCell<MediaGalleryData> *MediaGalleryScreen::cell() const
{
    // The QPointer turns null when the cell is destroyed, so callers have to check the result, as
    // render() does.
    return _cell.data();
}

void MediaGalleryScreen::buildChrome()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QColor barColour = _dark ? QColor(0x20, 0x2C, 0x33) : QColor(Qt::white);
    const QColor barText = _dark ? QColor(Qt::white) : QColor(Qt::black);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("sharedMediaTitleBar"));
    // Without this the bar would not fill itself with its palette colour, and the screen's
    // background would show through.
    bar->setAutoFillBackground(true);
    QPalette barPalette = bar->palette();
    barPalette.setColor(QPalette::Window, barColour);
    bar->setPalette(barPalette);
    auto *barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(8, 8, 16, 8);
    auto *back = new MediaViewerButton(MediaGlyph::arrowBack, QStringLiteral("Back"), MediaViewerButton::Look::titleBar, bar);
    back->setObjectName(QStringLiteral("back"));
    back->setInk(barText);
    connect(back, &QAbstractButton::clicked, this, [this] {
        // A screen that was not pushed on a route has none around it, and the button then does
        // nothing.
        if (ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::enclosing(this))
            route->pop();
    });
    auto *title = new QLabel(_title, bar);
    title->setObjectName(QStringLiteral("sharedMediaTitle"));
    QFont titleFont(DesktopTypography::fontFamily());
    titleFont.setPixelSize(18);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, barText);
    title->setPalette(titlePalette);
    titleRow->addWidget(back);
    titleRow->addSpacing(12);
    // The stretch gives the title all the remaining width, which holds the back button at the left
    // edge.
    titleRow->addWidget(title, 1);
    barLayout->addLayout(titleRow);
    // The order of the labels fixes the meaning of the tab index, and buildTabs must add its pages
    // in the same order. The callback reaches _tabPages, which is created further down; that works
    // because it runs only on a click.
    _tabBar = new SharedMediaTabBar({QStringLiteral("Photos"), QStringLiteral("Videos"), QStringLiteral("Docs"), QStringLiteral("Links")}, _dark,
                                    [this](int index) { setCurrentTab(index); }, bar);
    barLayout->addWidget(_tabBar);
    layout->addWidget(bar);

    _faces = new QStackedWidget(this);
    _loading = new LoadingRing(_faces);
    _error = new QWidget(_faces);
    auto *errorColumn = new QVBoxLayout(_error);
    // This stretch and the one at the end of the column share the spare height, which centres the
    // message and the button.
    errorColumn->addStretch(1);
    _errorLabel = new QLabel(_error);
    _errorLabel->setObjectName(QStringLiteral("sharedMediaError"));
    _errorLabel->setAlignment(Qt::AlignCenter);
    _errorLabel->setWordWrap(true);
    // Error text can contain characters such as "<", which a label left to detect the format might
    // take for markup.
    _errorLabel->setTextFormat(Qt::PlainText);
    _retry = new QPushButton(QStringLiteral("Retry"), _error);
    _retry->setObjectName(QStringLiteral("sharedMediaRetry"));
    _retry->setCursor(Qt::PointingHandCursor);
    connect(_retry, &QPushButton::clicked, this, [this] { invalidate(); });
    errorColumn->addWidget(_errorLabel);
    errorColumn->addSpacing(8);
    errorColumn->addWidget(_retry, 0, Qt::AlignHCenter);
    errorColumn->addStretch(1);
    _empty = new SharedMediaEmptyNotice(MediaGlyph::photoLibrary, QStringLiteral("No shared media yet"), _dark, 64, 16, 16, _faces);
    _tabsFace = new QWidget(_faces);
    auto *tabsLayout = new QVBoxLayout(_tabsFace);
    tabsLayout->setContentsMargins(0, 0, 0, 0);
    _tabPages = new QStackedWidget(_tabsFace);
    tabsLayout->addWidget(_tabPages);
    // Qt passes a wheel event that a page has not accepted up to its parents, so the filter sees
    // it on _tabsFace without being installed on each new page.
    _tabsFace->installEventFilter(this);
    // A stacked widget shows the first page it is given, so the ring is current until render()
    // chooses a face.
    for (QWidget *face : {_loading, _error, _empty, _tabsFace})
        _faces->addWidget(face);
    layout->addWidget(_faces, 1);
}

void MediaGalleryScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), _dark ? QColor(0x0B, 0x14, 0x1A) : QColor(0xF0, 0xF2, 0xF5));
}

bool MediaGalleryScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The tab pages swipe: a sideways wheel (or touchpad swipe) turns to the next or previous tab.
    if (watched == _tabsFace && event->type() == QEvent::Wheel) {
        const QPoint delta = static_cast<QWheelEvent *>(event)->angleDelta();
        // Movement that is mainly vertical is passed on with the travel unchanged.
        if (std::abs(delta.x()) > std::abs(delta.y())) {
            // Touchpads send many small deltas, so they are added up until they reach 120, one
            // notch of an ordinary wheel: four events of -30 turn one tab.
            _wheelTravel += delta.x();
            if (std::abs(_wheelTravel) >= 120) {
                // Negative travel goes to the next tab, positive to the previous one, and the
                // clamp stops at the first and last. The upper bound needs at least one page,
                // which holds because render() shows _tabsFace only after buildTabs has filled it.
                setCurrentTab(std::clamp(currentTab() + (_wheelTravel < 0 ? 1 : -1), 0, _tabPages->count() - 1));
                _wheelTravel = 0;
            }
            // A sideways event is consumed even below the threshold, so it goes no further while
            // the travel builds up.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QString MediaGalleryScreen::face() const
{
    QWidget *shown = _faces->currentWidget();
    if (shown == _loading)
        return QStringLiteral("loading");
    if (shown == _error)
        return QStringLiteral("error");
    if (shown == _empty)
        return QStringLiteral("empty");
    return QStringLiteral("tabs");
}

QString MediaGalleryScreen::errorText() const
{
    // The label is written only on a failure, so the last error text remains after a later load
    // succeeds; face() tells whether it is on show.
    return _errorLabel->text();
}

int MediaGalleryScreen::currentTab() const
{
    return _tabBar->current();
}

void MediaGalleryScreen::setCurrentTab(int index)
{
    _tabBar->setCurrent(index);
    // Before the first load there are no pages. The bar still remembers the index, and buildTabs
    // applies it once the pages exist.
    if (index < _tabPages->count())
        _tabPages->setCurrentIndex(index);
}

QWidget *MediaGalleryScreen::tabPage(int index) const
{
    // The result is null for an index without a page, which includes every index before the first
    // load. A page is valid only until the next buildTabs, which schedules the old ones for
    // deletion.
    return _tabPages->widget(index);
}

void MediaGalleryScreen::invalidate()
{
    // The choice between the ids mirrors the constructor, so the entry reloaded is the one this
    // screen listens to. Without an id nothing happens.
    if (_conversationId)
        _deps.conversationGalleries.invalidate(*_conversationId);
    else if (_groupId)
        _deps.groupGalleries.invalidate(*_groupId);
}

void MediaGalleryScreen::render()
{
    FutureCell<MediaGalleryData> *source = cell();
    // Without a chat there is nothing to load: the screen says so.
    if (!source) {
        _faces->setCurrentWidget(_empty);
        return;
    }
    const AsyncValue<MediaGalleryData> &value = source->value();
    // Loading is tested first, so the ring is shown whatever else the value carries, and `data` is
    // dereferenced only once loading and failure are ruled out.
    if (value.isLoading()) {
        _faces->setCurrentWidget(_loading);
        return;
    }
    if (value.hasError()) {
        _errorLabel->setText(QStringLiteral("Error loading media: Exception: ") + *value.error);
        _faces->setCurrentWidget(_error);
        return;
    }
    const MediaGalleryData &data = *value.data;
    // This covers a chat with nothing at all; when only some kinds are missing, buildTabs puts a
    // notice in their tabs.
    if (data.isEmpty()) {
        _faces->setCurrentWidget(_empty);
        return;
    }
    // The pages are filled before the face is switched, so old or missing pages are not shown
    // first.
    buildTabs(data);
    _faces->setCurrentWidget(_tabsFace);
}

void MediaGalleryScreen::buildTabs(const MediaGalleryData &data)
{
    // The index is read from the bar because the stack's own index shifts as pages are removed. A
    // reload therefore leaves the user on the same tab.
    const int current = _tabBar->current();
    while (_tabPages->count() > 0) {
        QWidget *page = _tabPages->widget(0);
        // removeWidget only takes the page out of the stack and does not delete it. deleteLater
        // then waits for the event loop, so a page whose own signal is still being handled is not
        // destroyed under it.
        _tabPages->removeWidget(page);
        page->deleteLater();
    }
    // Photos, videos, documents and links are added in the order of the bar's labels, because
    // setCurrentTab uses one index for both.
    _tabPages->addWidget(data.images.isEmpty() ? new SharedMediaEmptyNotice(MediaGlyph::imageOutline, QStringLiteral("No photos"), _dark)
                                               : photoGrid(data.images, false));
    _tabPages->addWidget(data.videos.isEmpty() ? new SharedMediaEmptyNotice(MediaGlyph::videoCamera, QStringLiteral("No videos"), _dark)
                                               : photoGrid(data.videos, true));
    _tabPages->addWidget(data.documents.isEmpty() ? new SharedMediaEmptyNotice(MediaGlyph::documentOutline, QStringLiteral("No documents"), _dark)
                                                  : documentList(data.documents));
    _tabPages->addWidget(data.links.isEmpty() ? new SharedMediaEmptyNotice(MediaGlyph::link, QStringLiteral("No links"), _dark)
                                              : linkList(data.links));
    setCurrentTab(current);
}

QWidget *MediaGalleryScreen::photoGrid(const QList<MessageAttachment> &files, bool videos)
{
    // The grid gets a pointer to the image loader, which is valid for as long as it lives because
    // the services outlive the screen.
    auto *grid = new MediaGridView(&_deps.images, files, videos, _dark);
    connect(grid, &MediaGridView::fileClicked, this, [this](const MessageAttachment &file) { openViewer(file); });
    return grid;
}

QWidget *MediaGalleryScreen::documentList(const QList<MessageAttachment> &files)
{
    auto *list = new SharedMediaList(QStringLiteral("documentList"));
    for (const MessageAttachment &file : files) {
        auto *row = new SharedMediaRow(glyphOf(documentIcon(file.mimeType)), documentTitle(file), file.mimeType, _dark);
        // The lambdas keep their own copy of the address, since `file` refers to data of the cell
        // that a reload may replace while the row still exists.
        const QString url = file.url;
        connect(row->addButton(MediaGlyph::share, QStringLiteral("Share"), QStringLiteral("share")), &QAbstractButton::clicked, this,
                [this, url] { shareAsText(url); });
        connect(row->addButton(MediaGlyph::openInNew, QStringLiteral("Open"), QStringLiteral("open")), &QAbstractButton::clicked, this,
                [this, url] { openExternal(url); });
        list->addRow(row);
    }
    return list;
}

QWidget *MediaGalleryScreen::linkList(const QList<MediaGalleryLink> &links)
{
    auto *list = new SharedMediaList(QStringLiteral("linkList"));
    for (const MediaGalleryLink &link : links) {
        // A missing or empty title puts the address on the first line and leaves the second empty,
        // so the address is not shown twice.
        const bool titled = link.title && !link.title->isEmpty();
        auto *row = new SharedMediaRow(MediaGlyph::link, titled ? *link.title : link.url, titled ? link.url : QString(), _dark);
        const QString url = link.url;
        connect(row->addButton(MediaGlyph::share, QStringLiteral("Share link"), QStringLiteral("share")), &QAbstractButton::clicked, this,
                [this, url] { shareAsText(url); });
        // A link opens from a click on its row, while a document row has a separate "Open" button.
        connect(row, &SharedMediaRow::clicked, this, [this, url] { openExternal(url); });
        list->addRow(row);
    }
    return list;
}

void MediaGalleryScreen::openExternal(const QString &address)
{
    const std::optional<QUrl> url = openableWebAddress(address);
    if (!url) {
        // Chats carry any scheme; only web pages are handed to the desktop.
        qCDebug(lcMedia).noquote() << QStringLiteral("Not opened: a shared link that is no web address");
        return;
    }
    // A false result is only logged, and neither log line includes the address itself.
    if (!_deps.urls.openUrl(*url))
        qCDebug(lcMedia).noquote() << QStringLiteral("No program opened a shared link");
}

void MediaGalleryScreen::shareAsText(const QString &text)
{
    if (!_deps.share)
        return;
    // shareText is called from a button's slot, and Qt does not support exceptions leaving a slot,
    // so everything thrown is caught here.
    try {
        _deps.share->shareText(this, text, QString());
    } catch (...) {
        // Sharing that fails shows nothing here.
    }
}

void MediaGalleryScreen::openViewer(const MessageAttachment &file)
{
    MediaGalleryViewerInputs inputs;
    // The viewer works on items that pair a file with a message, while the gallery data holds the
    // file alone, so a placeholder message is made. Its time is the moment of opening, not when
    // the file was sent.
    inputs.items = {GalleryMediaItem{file, placeholderMessage(file, _deps.clock.now()), false}};
    // The viewer's services are fetched anew on each opening. _deps.viewer must be set, because
    // calling an empty std::function throws.
    MediaGalleryViewer::open(this, std::move(inputs), _deps.viewer());
}
