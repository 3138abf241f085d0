/*
 * Builds the sound search page and keeps one list of sounds that both tabs share. A search or a
 * trending load runs as a coroutine: it takes request numbers, raises its busy flag, awaits the
 * repository, and replaces the cards only if no later request of either kind has begun. refresh()
 * derives what is visible from the tab, the flags and the list, so a change of those is followed
 * by a call to it. Cards report clicks back here: a preview goes to the preview controller, and a
 * pick leaves through picked(), which pick() turns into its result.
 */
#include "features/audio/ui/audio_search_screen.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "core/session/next_emission.h"
#include "features/audio/audio_preview_controller.h"
#include "features/audio/audio_search_repository.h"
#include "features/audio/ui/audio_tile.h"
#include "platform/audio/audio_preview_player.h"
#include "utils/platform_media_providers.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/css_color.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kEmptyIconSize = 64;

// Keeps red, green and blue and replaces the alpha, given from 0 to 255. The licence badges use
// 38, about 15 percent, as a tint behind text of the same colour.
QColor faded(const QColor &colour, int alpha)
{
    return QColor(colour.red(), colour.green(), colour.blue(), alpha);
}

// The parts of the body in the current theme; the title bar and the page colour are the
// account page's.
QString bodyStyleSheet()
{
    const ThemeData &t = DesktopTheme::current();
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);
    const QColor green = AudioTile::licenceColour(true, t.scheme.dark);
    const QColor orange = AudioTile::licenceColour(false, t.scheme.dark);
    return QStringLiteral(R"(
QPushButton[audioTab="true"] { background: %1; color: %2; border: 1px solid %3; border-radius: 10px; min-height: 38px; font-size: 14px; font-weight: 500; }
QPushButton[audioTab="true"][selected="true"] { background: %4; color: white; border-color: %4; font-weight: 700; }
QFrame#audioTile { background: %1; border: 1px solid %3; border-radius: 12px; }
QLabel#audioTileName { color: %2; font-size: 15px; font-weight: 600; }
QLabel#audioTileByline { color: %5; font-size: 13px; }
QLabel#audioLicenceBadge { color: %6; background: %7; border-radius: 4px; padding: 1px 6px; font-size: 11px; font-weight: 700; }
QLabel#audioLicenceBadge[cc0="true"] { color: %8; background: %9; }
QLabel#audioEmptyText { color: %5; font-size: 15px; }
QToolButton#audioSearchSend { background: %4; border: none; border-radius: 20px; }
)")
        .arg(cssColor(t.colors.card), cssColor(t.scheme.onSurface), cssColor(t.colors.divider), cssColor(accent), cssColor(t.colors.secondaryText), cssColor(orange),
             cssColor(faded(orange, 38)), cssColor(green), cssColor(faded(green, 38)));
}

QWidget *centred(QWidget *part)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(part, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// A style sheet rule that selects on a dynamic property is not evaluated again when the property
// changes. Dropping and reapplying the style makes the selected="true" rule take effect.
void repolish(QWidget *widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
}

} // namespace

// The order matters: the tab buttons, the search row and the three pages must exist before
// refresh(), which touches them, and the card column needs its trailing stretch before cards are
// inserted. The preview controller is a child of the screen and goes with it.
AudioSearchScreen::AudioSearchScreen(Deps deps, QWidget *parent)
    : AccountPage(deps.theme, QStringLiteral("AudioSearchScreen"), QStringLiteral("Add Audio"), parent), _repository(deps.repository),
      _previews(new AudioPreviewController(deps.players.create(), deps.clock, this))
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("audioSearchBody"));
    body->setStyleSheet(bodyStyleSheet());
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 0);
    column->setSpacing(12);

    auto *tabs = new QHBoxLayout;
    tabs->setSpacing(8);
    _searchTab = buildTabButton(QStringLiteral("Search"), Tab::search);
    _trendingTab = buildTabButton(QStringLiteral("Trending"), Tab::trending);
    tabs->addWidget(_searchTab, 1);
    tabs->addWidget(_trendingTab, 1);
    column->addLayout(tabs);
    _searchRow = buildSearchRow();
    column->addWidget(_searchRow);

    _listArea = new QStackedWidget;
    _progress = centred(new ProgressRing(36));
    _emptyIcon = new QLabel;
    _emptyIcon->setAlignment(Qt::AlignCenter);
    _emptyText = new QLabel;
    _emptyText->setObjectName(QStringLiteral("audioEmptyText"));
    _emptyText->setAlignment(Qt::AlignCenter);
    _emptyText->setWordWrap(true);
    _empty = new QWidget;
    auto *emptyColumn = new QVBoxLayout(_empty);
    // One part of the spare height goes above the notice and two below, so it sits higher than the
    // middle: of 300 spare pixels, 100 are above and 200 below.
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(_emptyIcon);
    emptyColumn->addSpacing(12);
    emptyColumn->addWidget(_emptyText);
    emptyColumn->addStretch(2);
    auto *tileColumn = new QWidget;
    _tiles = new QVBoxLayout(tileColumn);
    _tiles->setContentsMargins(0, 0, 0, 16);
    _tiles->setSpacing(8);
    _tiles->addStretch(1);
    _list = scrolling(tileColumn, body);
    for (QWidget *page : {_progress, _empty, _list})
        _listArea->addWidget(page);
    column->addWidget(_listArea, 1);
    setContent(body);

    connect(_previews, &AudioPreviewController::markChanged, this, &AudioSearchScreen::refreshMarks);
    connect(_previews, &AudioPreviewController::failed, this,
            [this](const QString &error) { showFailure(QStringLiteral("Failed to play preview: "), error); });
    refresh();
    loadTrending();
}

AudioSearchScreen::~AudioSearchScreen() = default;

QCoro::Task<std::optional<QVariantMap>> AudioSearchScreen::pick(QWidget *context, Deps deps)
{
    auto *screen = new AudioSearchScreen(deps);
    ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, screen);
    // Shared with the connection, which may outlive this frame.
    const auto picked = std::make_shared<std::optional<QVariantMap>>();
    // The entry is stored before the pop, so it is in place when the closed signal resumes the
    // coroutine below. With the route as context, the connection ends with the route.
    connect(screen, &AudioSearchScreen::picked, route, [route, picked](const QVariantMap &entry) {
        *picked = entry;
        route->pop();
    });
    connect(screen, &AccountPage::backRequested, route, &ConstrainedSlideRightRoute::pop);
    screen->searchField()->setFocus();
    // Both ways out, a pick and the back button, pop the route, so this one wait serves both.
    // After the back button nothing was stored and the result is none.
    co_await NextEmission(route, &NavigatorSurface::closed);
    co_return *picked;
}

QPushButton *AudioSearchScreen::buildTabButton(const QString &text, Tab tab)
{
    auto *button = new QPushButton(text);
    button->setObjectName(tab == Tab::search ? QStringLiteral("audioTabSearch") : QStringLiteral("audioTabTrending"));
    button->setProperty("audioTab", true);
    button->setCursor(Qt::PointingHandCursor);
    connect(button, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
    return button;
}

QWidget *AudioSearchScreen::buildSearchRow()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("audioSearchField"));
    _field->setPlaceholderText(QStringLiteral("Search sounds..."));
    _field->addAction(QIcon(ShellGlyphs::pixmap(ShellGlyph::search, 18, DesktopTheme::current().colors.secondaryText, 2.0)), QLineEdit::LeadingPosition);
    // Return stays live while a search runs, though the send button is hidden then. Searches can
    // therefore overlap, and the request numbers in runSearch() sort them out.
    connect(_field, &QLineEdit::returnPressed, this, &AudioSearchScreen::search);
    layout->addWidget(_field, 1);
    _send = new QToolButton;
    _send->setObjectName(QStringLiteral("audioSearchSend"));
    _send->setToolTip(QStringLiteral("Search"));
    _send->setAccessibleName(QStringLiteral("Search"));
    _send->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::send, 20, Qt::white, 2.0)));
    _send->setIconSize(QSize(20, 20));
    _send->setFixedSize(40, 40);
    _send->setCursor(Qt::PointingHandCursor);
    connect(_send, &QToolButton::clicked, this, &AudioSearchScreen::search);
    layout->addWidget(_send);
    // Has the same 40 by 40 size as the send button it stands in for, so the field keeps its width
    // when refresh() swaps the two.
    _sendProgress = new QWidget;
    _sendProgress->setObjectName(QStringLiteral("audioSearchProgress"));
    _sendProgress->setFixedSize(40, 40);
    auto *ring = new QHBoxLayout(_sendProgress);
    ring->setContentsMargins(0, 0, 0, 0);
    ring->addWidget(new ProgressRing(22), 0, Qt::AlignCenter);
    layout->addWidget(_sendProgress);
    return row;
}

std::optional<qint64> AudioSearchScreen::previewedId() const
{
    return _previews->markedId();
}

QList<AudioTile *> AudioSearchScreen::tiles() const
{
    QList<AudioTile *> tiles;
    for (int i = 0; i < _tiles->count(); ++i)
        if (auto *tile = qobject_cast<AudioTile *>(_tiles->itemAt(i)->widget()))
            tiles.append(tile);
    return tiles;
}

// Choosing Trending loads again each time, even when that tab is already open. Choosing Search
// loads nothing, and the sounds already listed stay.
void AudioSearchScreen::selectTab(Tab tab)
{
    _tab = tab;
    refresh();
    if (tab == Tab::trending)
        loadTrending();
}

void AudioSearchScreen::search()
{
    const QString query = _field->text().trimmed();
    if (query.isEmpty())
        return;
    launchGuarded(runSearch(query), QStringLiteral("Search audio"));
}

void AudioSearchScreen::loadTrending()
{
    launchGuarded(runTrending(), QStringLiteral("Load trending audio"));
}

// The steps before the first await show the ring at once. Taking a list number makes a search that
// is still out stale, even if this load then fails and leaves the old sounds in place.
QCoro::Task<> AudioSearchScreen::runTrending()
{
    QPointer<AudioSearchScreen> self(this);
    const quint64 list = ++_listRequest;
    const quint64 request = ++_trendingRequest;
    _loadingTrending = true;
    refresh();
    AudioSearchRepository &repository = _repository;
    std::optional<QList<AudioEntry>> entries;
    std::optional<QString> failure;
    try {
        entries = co_await repository.trending();
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (failure)
        qCDebug(lcMedia).noquote() << QStringLiteral("Failed to load trending audio: ") + *failure;
    if (!stillAlive(self))
        co_return;
    // Only the latest load may clear the flag. With loads 1 and 2 out, the end of load 1 finds
    // _trendingRequest at 2 and leaves the ring turning for load 2.
    if (request == _trendingRequest)
        _loadingTrending = false;
    // The flag and the list are judged apart. If a search began after this load, the load still
    // clears its own flag, but its list number is old and its sounds are dropped. An answer that
    // holds no list also keeps the old cards.
    if (entries && list == _listRequest)
        setEntries(std::move(*entries));
    refresh();
}

// Works like runTrending() with a busy flag of its own, but a failure reaches the user. Say the
// numbers stand at list 4 and search 2: a search for "rain" takes 5 and 3, then one for "wind"
// takes 6 and 4. Whatever "rain" brings is ignored, since 5 is not 6, and the send button returns
// only when "wind" ends.
QCoro::Task<> AudioSearchScreen::runSearch(QString query)
{
    QPointer<AudioSearchScreen> self(this);
    const quint64 list = ++_listRequest;
    const quint64 request = ++_searchRequest;
    _searching = true;
    refresh();
    AudioSearchRepository &repository = _repository;
    std::optional<QList<AudioEntry>> entries;
    std::optional<QString> failure;
    try {
        entries = co_await repository.search(query);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!stillAlive(self))
        co_return;
    if (request == _searchRequest)
        _searching = false;
    // A newer search or trending load decides the list; this answer, good or bad, is stale.
    if (list == _listRequest) {
        if (failure)
            showFailure(QStringLiteral("Search failed: "), *failure);
        else if (entries)
            setEntries(std::move(*entries));
    }
    refresh();
}

void AudioSearchScreen::playPreview(AudioEntry entry)
{
    launchGuarded(runPreview(std::move(entry)), QStringLiteral("Play audio preview"));
}

QCoro::Task<> AudioSearchScreen::runPreview(AudioEntry entry)
{
    QPointer<AudioSearchScreen> self(this);
    std::optional<QString> failure;
    try {
        co_await _previews->toggle(std::move(entry));
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (failure && stillAlive(self))
        showFailure(QStringLiteral("Failed to play preview: "), *failure);
}

// The preview is stopped first, because the receiver of picked() may close the page, as pick()
// does.
void AudioSearchScreen::selectAudio(const AudioEntry &entry)
{
    _previews->stop();
    Q_EMIT picked(entry.toMap());
}

void AudioSearchScreen::showFailure(const QString &prefix, const QString &failure)
{
    if (isVisible())
        SnackbarHelper::showError(this, prefix + failure);
}

// Replaces the list and the cards together, so that card i belongs to entry i; refreshMarks()
// relies on this.
void AudioSearchScreen::setEntries(QList<AudioEntry> entries)
{
    _entries = std::move(entries);
    // tiles() returns a list of its own, so deleting cards does not disturb the walk. A deleted
    // widget also leaves its layout, and only the stretch remains.
    for (AudioTile *tile : tiles())
        delete tile;
    const bool dark = DesktopTheme::isDark();
    for (qsizetype i = 0; i < _entries.size(); ++i) {
        auto *tile = new AudioTile(_entries.at(i), dark);
        // By value: the list may be replaced while the card's click is handled.
        const AudioEntry entry = _entries.at(i);
        connect(tile, &AudioTile::previewClicked, this, [this, entry] { playPreview(entry); });
        connect(tile, &AudioTile::pickClicked, this, [this, entry] { selectAudio(entry); });
        // Index i puts the card after those already inserted and before the stretch: for three
        // sounds the cards take 0, 1 and 2, and the stretch ends up at 3.
        _tiles->insertWidget(static_cast<int>(i), tile);
    }
    refreshMarks();
}

// Can be called after any change, as it works everything out anew. The page is chosen by rank: a
// running trending load wins on either tab, then an empty list, then the cards.
void AudioSearchScreen::refresh()
{
    _searchTab->setProperty("selected", _tab == Tab::search);
    _trendingTab->setProperty("selected", _tab == Tab::trending);
    repolish(_searchTab);
    repolish(_trendingTab);
    _searchRow->setVisible(_tab == Tab::search);
    _send->setVisible(!_searching);
    _sendProgress->setVisible(_searching);
    if (_loadingTrending) {
        _listArea->setCurrentWidget(_progress);
        return;
    }
    if (_entries.isEmpty()) {
        const bool searchTab = _tab == Tab::search;
        _emptyIcon->setPixmap(
            ShellGlyphs::pixmap(searchTab ? ShellGlyph::search : ShellGlyph::trendingUp, kEmptyIconSize, DesktopTheme::current().colors.secondaryText, 2.0));
        _emptyText->setText(searchTab ? QStringLiteral("Search for sounds to add to your video") : QStringLiteral("No trending sounds yet"));
        _listArea->setCurrentWidget(_empty);
        return;
    }
    _listArea->setCurrentWidget(_list);
}

// Matches by id, so if an answer lists the same sound twice, both cards show the stop mark.
// Without a preview no card is marked.
void AudioSearchScreen::refreshMarks()
{
    const std::optional<qint64> marked = _previews->markedId();
    const QList<AudioTile *> shown = tiles();
    for (qsizetype i = 0; i < shown.size() && i < _entries.size(); ++i)
        shown.at(i)->setPreviewing(marked && _entries.at(i).id() == marked);
}
