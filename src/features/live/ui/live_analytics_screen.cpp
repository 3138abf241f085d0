/*
 * Shows a creator's live statistics as one of three stacked pages: a spinner, a failure page, or a
 * scrolling column with totals and recent broadcasts. Data flows one way: when the analytics cell
 * changes, rebuild reads its state, picks the page and hands the JSON values to the stat cards and
 * the tile list, which keep display text and paint it themselves. Retry, F5 and a wheel pull at
 * the top just ask the cell to reload; the answer comes back through rebuild. The constructor has
 * to build every page before it first calls rebuild, which uses them without a null check.
 */
#include "features/live/ui/live_analytics_screen.h"

#include "features/live/live_json.h"
#include "features/live/ui/live_lobby_style.h"
#include "widgets/desktop_typography.h"
#include "widgets/section_state_page.h"
#include "widgets/shell_glyphs.h"

#include <QDateTime>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// Compared with the summed angleDelta of the wheel, in eighths of a degree, so it is not a number
// of notches: one ordinary notch reports 120 and is enough alone.
constexpr int kAnalyticsPullNotches = 120;
// Tiles repeat every 66 + 10 = 76 px. sizeHint and paintEvent both use this pair, which keeps the
// widget's height and its drawing in step.
constexpr int kTileHeight = 66;
constexpr int kTileGap = 10;
const QColor kAnalyticsRed(0xE5, 0x39, 0x35);

// Where liveJsonInteger finds no integer the result is 0, so incomplete data still gives a text to
// show.
qint64 analyticsInteger(const QJsonObject &object, const char *key)
{
    return liveJsonInteger(object.value(QLatin1String(key))).value_or(0);
}

using LiveStatCardIcon = std::function<void(QPainter &, const QRectF &, const QColor &)>;

// 120 gives "2h 0m" here, where formatDuration gives "2h"; 95 gives "1h 35m" in both. tileOf calls
// this only for minutes above 0.
QString analyticsTileDuration(qint64 minutes)
{
    // The tile writes whole hours with their "0m", unlike the totals.
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m");
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

// The glyph is captured by value, so the returned function stays valid inside the card that stores
// it.
LiveStatCardIcon analyticsGlyph(ShellGlyph glyph)
{
    return [glyph](QPainter &p, const QRectF &box, const QColor &color) { ShellGlyphs::paint(p, glyph, box, color); };
}

} // namespace

// One total: an icon, the value and its label on a rounded card.
class LiveStatCard : public QWidget {
public:
    using Icon = std::function<void(QPainter &, const QRectF &, const QColor &)>;
    // The fixed height fits the rows paintEvent draws: icon from 16 to 38, value from 44 to 74,
    // label from 74 to 92. The width is left to the grid.
    LiveStatCard(Icon icon, QString label, bool dark) : _icon(std::move(icon)), _label(std::move(label)), _style(LiveLobbyStyle::of(dark)) { setFixedHeight(104); }
    // The text is empty until rebuild first has data. A repaint is enough, without a new layout,
    // because the card's height does not depend on the value.
    void setValue(QString value)
    {
        _value = std::move(value);
        update();
    }
    [[nodiscard]] const QString &value() const { return _value; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(_style.cardBorder, 1));
        p.setBrush(_style.card);
        // Half a pixel inwards puts the 1 px pen on pixel centres, so the outline stays sharp and
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        _icon(p, QRectF(16, 16, 22, 22), kAnalyticsRed);
        p.setPen(_style.text);
        p.setFont(DesktopTypography::sansFont(700, 22));
        p.drawText(QRectF(16, 44, width() - 32, 30), Qt::AlignLeft | Qt::AlignVCenter, _value);
        p.setPen(_style.secondaryText);
        p.setFont(DesktopTypography::sansFont(400, 12));
        p.drawText(QRectF(16, 74, width() - 32, 18), Qt::AlignLeft | Qt::AlignVCenter, _label);
    }

private:
    Icon _icon;
    QString _label;
    QString _value;
    LiveLobbyStyle _style;
};

LiveAnalyticsScreen::LiveAnalyticsScreen(Deps deps, bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _dark(dark), _pages(new QStackedLayout(this)), _loading(new QWidget), _failed(nullptr),
      _scroll(new QScrollArea), _broadcasts(new LiveStatCard(paintLiveTvGlyph, QStringLiteral("Broadcasts"), dark)),
      _views(new LiveStatCard(analyticsGlyph(ShellGlyph::eye), QStringLiteral("Total views"), dark)),
      _watchTime(new LiveStatCard(analyticsGlyph(ShellGlyph::clock), QStringLiteral("Watch time"), dark)), _empty(nullptr), _recent(new LiveRecentBroadcasts(dark))
{
    const LiveLobbyStyle style = LiveLobbyStyle::of(dark);
    // Lets the screen take keyboard focus by click or Tab; without focus, F5 would not reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    // autoFillBackground paints the palette's Window role, and child widgets inherit it, so the
    // page colour is set here once.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, style.page);
    setPalette(palette);

    auto *spinner = new QLabel;
    // 96 device pixels at ratio 2 make a 48 px picture, and the painter below works in those 48 px
    // coordinates. The transparent fill is needed because a new pixmap's content is undefined.
    QPixmap arc(96, 96);
    arc.setDevicePixelRatio(2);
    arc.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the label; a pixmap
        // should not be copied while it is being painted on.
        QPainter p(&arc);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kAnalyticsRed, 4, Qt::SolidLine, Qt::RoundCap));
        // Angles are in sixteenths of a degree: the arc starts at 12 o'clock and runs 270 degrees
        // anticlockwise.
        p.drawArc(QRectF(8, 8, 32, 32), 90 * 16, 270 * 16);
    }
    spinner->setPixmap(arc);
    auto *loadingColumn = new QVBoxLayout(_loading);
    loadingColumn->addWidget(spinner, 0, Qt::AlignCenter);

    SectionStateParts failure;
    failure.icon = ShellGlyphs::pixmap(ShellGlyph::errorOutline, SectionStatePage::kIconSize, kAnalyticsRed, 2.0);
    failure.title = QStringLiteral("Could not load analytics");
    QPushButton *retry = SectionStatePage::accentButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("liveAnalyticsRetry"));
    connect(retry, &QPushButton::clicked, this, [this] { _deps.analytics.reload(); });
    failure.extras.append(retry);
    _failed = SectionStatePage::make(failure, dark);

    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(12);
    // Captures the local style by reference, which is fine only because the lambda is not used
    // beyond this constructor.
    auto heading = [&style](const QString &text) {
        auto *label = new QLabel(text);
        label->setFont(DesktopTypography::sansFont(600, 16));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(style.text.name()));
        return label;
    };
    column->addWidget(heading(QStringLiteral("Your live stats")));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Equal stretch gives both columns the same width whatever the values' lengths; the third card
    // stands alone in the second row, at half width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    grid->addWidget(_broadcasts, 0, 0);
    grid->addWidget(_views, 0, 1);
    grid->addWidget(_watchTime, 1, 0);
    column->addLayout(grid);
    column->addSpacing(16);
    column->addWidget(heading(QStringLiteral("Recent broadcasts")));
    SectionStateParts none;
    none.icon = QPixmap(SectionStatePage::kIconSize * 2, SectionStatePage::kIconSize * 2);
    none.icon.setDevicePixelRatio(2);
    none.icon.fill(Qt::transparent);
    {
        QPainter p(&none.icon);
        paintLiveTvGlyph(p, QRectF(0, 0, SectionStatePage::kIconSize, SectionStatePage::kIconSize), SectionStatePage::mutedColor(dark));
    }
    none.title = QStringLiteral("No broadcasts yet");
    none.text = QStringLiteral("Go live from the Live tab to see your analytics here.");
    none.titleSize = 16;
    _empty = SectionStatePage::make(none, dark);
    _empty->setMinimumHeight(220);
    column->addWidget(_empty);
    column->addWidget(_recent);
    // Takes up spare height, so a short page keeps its content at the top.
    column->addStretch(1);
    _scroll->setWidget(body);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    // Wheel events over the content arrive at the viewport, not at this screen, so the pull can
    // only be seen through a filter there.
    _scroll->viewport()->installEventFilter(this);

    // Adding a page to the layout also makes it a child of this screen, which then deletes it.
    _pages->addWidget(_loading);
    _pages->addWidget(_failed);
    _pages->addWidget(_scroll);
    // The direct call after subscribing shows what the cell already holds, without waiting for its
    // next change.
    watchCell(_deps.analytics, this, [this] { rebuild(); });
    rebuild();
}

// The unit is chosen from the exact count, before rounding: 999999 is below a million, so it stays
// in thousands and rounds up to "1000.0K".
QString LiveAnalyticsScreen::formatCount(qint64 count)
{
    // One decimal of the exact double, ties away from zero (1250 → 1.3K; 1950 → 1.9K, as the
    // double of 1.95 lies just below it).
    if (count >= 1'000'000)
        return QString::number(double(count) / 1'000'000.0, 'f', 1) + QStringLiteral("M");
    if (count >= 1'000)
        return QString::number(double(count) / 1'000.0, 'f', 1) + QStringLiteral("K");
    return QString::number(count);
}

// Integer division splits the minutes: 135 gives 135 / 60 = 2 hours and 135 % 60 = 15 minutes.
// Hours are not turned into days, so 3000 is "50h".
QString LiveAnalyticsScreen::formatDuration(qint64 minutes)
{
    if (minutes < 60)
        return QString::number(minutes) + QStringLiteral("m");
    const qint64 hours = minutes / 60, rest = minutes % 60;
    return rest == 0 ? QStringLiteral("%1h").arg(hours) : QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

// Reads the texts back from the cards, so they are exactly what is painted; before the first data
// they are empty.
QStringList LiveAnalyticsScreen::totals() const
{
    return {_broadcasts->value(), _views->value(), _watchTime->value()};
}

// Runs on each change of the cell and picks the page from its state. A settled error shows the
// failure page even if older data is held; while a load runs, held data wins over the error, and
// an error without data keeps the failure page.
void LiveAnalyticsScreen::rebuild()
{
    const AsyncValue<QJsonObject> &state = _deps.analytics.current().value();
    // A reload keeps what shows (the data, or the failure) until it settles.
    const bool settledFailure = state.hasError() && !state.isLoading();
    if (settledFailure || (state.hasError() && !state.hasValue())) {
        _view = View::failed;
        _pages->setCurrentWidget(_failed);
        return;
    }
    // Neither an error nor data: the first load has not answered yet.
    if (!state.hasValue()) {
        _view = View::loading;
        _pages->setCurrentWidget(_loading);
        return;
    }
    const QJsonObject &data = *state.data;
    // Written in full, unlike the views: 1250 is "1250" here and "1.3K" there.
    _broadcasts->setValue(QString::number(analyticsInteger(data, "total_broadcasts")));
    _views->setValue(formatCount(analyticsInteger(data, "total_views")));
    _watchTime->setValue(formatDuration(analyticsInteger(data, "total_minutes")));
    // A missing key or a value that is no array gives an empty array, which leads to the "No
    // broadcasts yet" part.
    const QJsonArray recent = data.value(QLatin1String("recent_broadcasts")).toArray();
    _recent->setBroadcasts(recent);
    // Both widgets sit in the same column, and these opposite conditions leave exactly one of them
    // visible.
    _recent->setVisible(!recent.isEmpty());
    _empty->setVisible(recent.isEmpty());
    _view = View::data;
    _pages->setCurrentWidget(_scroll);
}

bool LiveAnalyticsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Wheel) {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // The bar is read before the scroll area handles this event, so the turn that brings the
        // page to its top does not count yet. Small steps add up: three of 40 reach 120 and
        // reload. Scrolling down, or turning away from the top, starts the sum again.
        if (_scroll->verticalScrollBar()->value() == 0 && wheel->angleDelta().y() > 0) {
            _wheelPastTop += wheel->angleDelta().y();
            if (_wheelPastTop >= kAnalyticsPullNotches) {
                _wheelPastTop = 0;
                _deps.analytics.reload();
            }
        } else {
            _wheelPastTop = 0;
        }
    }
    // The event is not swallowed, so the scroll area still scrolls with it.
    return QWidget::eventFilter(watched, event);
}

void LiveAnalyticsScreen::keyPressEvent(QKeyEvent *event)
{
    // Returning without the base call leaves the event accepted, so parents do not see F5; other
    // keys go to the base, which lets them pass on.
    if (event->key() == Qt::Key_F5) {
        _deps.analytics.reload();
        return;
    }
    QWidget::keyPressEvent(event);
}

LiveRecentBroadcasts::LiveRecentBroadcasts(bool dark, QWidget *parent) : QWidget(parent), _dark(dark) {}

// "2024-03-05T16:07:00+02:00" becomes "Mar 5, 2024 • 14:07", while the same time without an offset
// stays 16:07. Text that does not parse comes back unchanged.
QString LiveRecentBroadcasts::dateLineOf(const QString &startedAt)
{
    QDateTime at = QDateTime::fromString(startedAt, Qt::ISODateWithMs);
    if (!at.isValid())
        return startedAt;
    // A time with a zone is written in UTC; one without is written as it stands.
    if (at.timeSpec() != Qt::LocalTime)
        at = at.toUTC();
    // The fixed locale keeps month names in English whatever the system's language.
    const QString line = QLocale(QLocale::English, QLocale::UnitedStates).toString(at, QStringLiteral("MMM d, yyyy • HH:mm"));
    return line.isEmpty() ? startedAt : line;
}

LiveRecentBroadcasts::Tile LiveRecentBroadcasts::tileOf(const QJsonObject &broadcast)
{
    Tile tile;
    tile.title = liveJsonText(broadcast.value(QLatin1String("title"))).value_or(QStringLiteral("Untitled"));
    // An absent status is an empty optional, which never equals "live", so such a tile gets the
    // grey dot.
    tile.live = liveJsonText(broadcast.value(QLatin1String("status"))) == QStringLiteral("live");
    if (const std::optional<QString> started = liveJsonText(broadcast.value(QLatin1String("started_at"))))
        tile.dateLine = dateLineOf(*started);
    tile.views = QString::number(analyticsInteger(broadcast, "viewers_count")) + QStringLiteral(" views");
    const qint64 minutes = analyticsInteger(broadcast, "duration_minutes");
    // With 0 or fewer minutes the duration stays unset, and paintEvent then centres the views
    // alone.
    if (minutes > 0)
        tile.duration = analyticsTileDuration(minutes);
    return tile;
}

// Replaces all tiles. An entry that is no object is read as an empty one and still gets a tile,
// "Untitled" with "0 views".
void LiveRecentBroadcasts::setBroadcasts(const QJsonArray &broadcasts)
{
    _tiles.clear();
    for (const QJsonValue &value : broadcasts)
        _tiles.append(tileOf(value.toObject()));
    // The tiles must be in place by now, as sizeHint counts them. The minimum height makes the
    // scrolled column grow instead of squeezing the tiles.
    updateGeometry();
    setMinimumHeight(sizeHint().height());
    update();
}

QSize LiveRecentBroadcasts::sizeHint() const
{
    // Three tiles give 3 * 76 = 228, with a gap under the last one too; no tiles give 0.
    return QSize(400, int(_tiles.size()) * (kTileHeight + kTileGap));
}

void LiveRecentBroadcasts::paintEvent(QPaintEvent *)
{
    const LiveLobbyStyle style = LiveLobbyStyle::of(_dark);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont titleFont = DesktopTypography::sansFont(600, 15);
    const QFont dateFont = DesktopTypography::sansFont(400, 12);
    const QFont viewsFont = DesktopTypography::sansFont(500, 12);
    const QFont durationFont = DesktopTypography::sansFont(400, 11);
    for (int i = 0; i < _tiles.size(); ++i) {
        const Tile &tile = _tiles.at(i);
        // The second tile (i = 1) starts at 76.5 and is 65 high; the halves and the - 1 keep its 1
        // px outline within its 66 px.
        const QRectF box(0.5, i * (kTileHeight + kTileGap) + 0.5, width() - 1, kTileHeight - 1);
        p.setPen(QPen(style.cardBorder, 1));
        p.setBrush(style.card);
        p.drawRoundedRect(box, 10, 10);
        const QRectF inner = box.adjusted(14, 14, -14, -14);
        p.setPen(Qt::NoPen);
        p.setBrush(tile.live ? kAnalyticsRed : QColor(0x9E, 0x9E, 0x9E));
        p.drawEllipse(QPointF(inner.left() + 4, inner.center().y()), 4, 4);
        const qreal endWidth = 110;
        // The title gets what the dot's 20 px, the 110 px right column and an 8 px gap leave: in a
        // 400 px wide widget inner is 371, so 371 - 20 - 110 - 8 = 233.
        const QRectF text(inner.left() + 20, inner.top(), inner.width() - 20 - endWidth - 8, inner.height());
        p.setFont(titleFont);
        p.setPen(style.text);
        // Without a date line the 20 px title is centred in the tile; with one it moves to the top
        // and the date follows 22 px lower.
        const qreal titleTop = tile.dateLine ? text.top() : text.center().y() - 10;
        p.drawText(QRectF(text.left(), titleTop, text.width(), 20), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(titleFont).elidedText(tile.title, Qt::ElideRight, int(text.width())));
        if (tile.dateLine) {
            p.setFont(dateFont);
            p.setPen(style.secondaryText);
            p.drawText(QRectF(text.left(), text.top() + 22, text.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, *tile.dateLine);
        }
        const QRectF end(inner.right() - endWidth, inner.top(), endWidth, inner.height());
        p.setFont(viewsFont);
        p.setPen(style.text);
        // Same idea on the right: the 18 px views line is centred unless a duration stands below
        // it.
        const qreal viewsTop = tile.duration ? end.top() : end.center().y() - 9;
        p.drawText(QRectF(end.left(), viewsTop, end.width(), 18), Qt::AlignRight | Qt::AlignVCenter, tile.views);
        if (tile.duration) {
            p.setFont(durationFont);
            p.setPen(style.secondaryText);
            p.drawText(QRectF(end.left(), end.top() + 20, end.width(), 16), Qt::AlignRight | Qt::AlignVCenter, *tile.duration);
        }
    }
}
