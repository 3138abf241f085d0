/*
 * Builds the emoji picker: a tab bar or search row on top, a scrolling grid in the middle, and a
 * bar with search and backspace below. Recents, categories and search results all pass through
 * showEntries, which keeps _shown aligned with the grid so that a cell index can be turned back
 * into an entry. A click on a grid cell goes to pick, which tells the owner through a callback and
 * then records the emoji in the recents. A right-click or long press opens a small tone chooser
 * over the grid, and new grid contents close it.
 */
#include "widgets/emoji/emoji_picker_widget.h"

#include "utils/emoji/emoji_recents.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/emoji/emoji_grid_view.h"
#include "widgets/shell_glyphs.h"

#include <QAbstractButton>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kBottomBarHeight = 44;
constexpr int kRoundButton = 32;
constexpr int kToneCell = 40;

// Built on the first call and shared from then on. The position in this list is the tab number
// used for drawing, hit testing and the indicator, so all three follow a change of order.
const QList<EmojiCategory> &tabOrder()
{
    static const QList<EmojiCategory> tabs = [] {
        QList<EmojiCategory> all{EmojiCategory::Recent};
        all.append(EmojiCatalog::emojiCategories());
        return all;
    }();
    return tabs;
}

QColor background(bool dark)
{
    return dark ? QColor::fromRgba(0xFF202C33) : QColor(Qt::white);
}

QColor primary()
{
    // Read from the current theme on each call, so the next repaint picks up a new scheme.
    return DesktopTheme::current().scheme.primary;
}

// Unselected tab icons, the search view's icons and the empty-Recent text.
QColor quiet(bool dark, double darkAlpha)
{
    if (!dark) {
        // A scheme without a valid onSurfaceVariant falls back to onSurface; darkAlpha has no
        // effect in the light look.
        const QColor variant = DesktopTheme::current().scheme.onSurfaceVariant;
        return variant.isValid() ? variant : DesktopTheme::current().scheme.onSurface;
    }
    QColor white(Qt::white);
    white.setAlphaF(static_cast<float>(darkAlpha));
    return white;
}

// The backspace key: a tag pointing left with a cross in it.
void paintBackspace(QPainter &p, const QRectF &box, const QColor &color)
{
    const double w = box.width();
    const double h = box.height();
    QPainterPath tag;
    tag.moveTo(box.left() + w * 0.08, box.center().y());
    tag.lineTo(box.left() + w * 0.32, box.top() + h * 0.22);
    tag.lineTo(box.right() - w * 0.08, box.top() + h * 0.22);
    tag.lineTo(box.right() - w * 0.08, box.bottom() - h * 0.22);
    tag.lineTo(box.left() + w * 0.32, box.bottom() - h * 0.22);
    tag.closeSubpath();
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tag);
    // The cross sits at 60 % of the width, about the middle of the tag's body (32 % to 92 %) and
    // not of the whole shape with its tip.
    const QPointF c(box.left() + w * 0.6, box.center().y());
    const double r = h * 0.13;
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
}

// The tab icons: clock, smiling face, paw, fast food, runner, city, light bulb, symbols, flag.
void paintCategoryIcon(QPainter &p, EmojiCategory category, const QRectF &box, const QColor &color)
{
    // The cases change pen, brush and font; restoring them at the end keeps one icon from
    // affecting the next.
    p.save();
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    // Coordinates below are on a 24 × 24 grid; in a 22 px box s is about 0.917, so at(12, 12) lies
    // 11 px from the left and top.
    const double s = box.width() / 24.0;
    const auto at = [&](double x, double y) { return QPointF(box.left() + x * s, box.top() + y * s); };
    switch (category) {
    case EmojiCategory::Recent:
        p.drawEllipse(c, 9 * s, 9 * s);
        p.drawLine(c, at(12, 7));
        p.drawLine(c, at(15.5, 14));
        break;
    case EmojiCategory::Smileys:
        p.drawEllipse(c, 9 * s, 9 * s);
        p.setBrush(color);
        p.drawEllipse(at(9, 10), 1.1 * s, 1.1 * s);
        p.drawEllipse(at(15, 10), 1.1 * s, 1.1 * s);
        p.setBrush(Qt::NoBrush);
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: starting at
        // 200° and sweeping 140° to 340° runs along the bottom, a smile.
        p.drawArc(QRectF(at(7.5, 9), at(16.5, 17)), 200 * 16, 140 * 16);
        break;
    case EmojiCategory::Animals:
        p.setBrush(color);
        p.setPen(Qt::NoPen);
        p.drawEllipse(at(12, 16), 4.5 * s, 3.6 * s);
        p.drawEllipse(at(6.5, 10.5), 1.9 * s, 2.3 * s);
        p.drawEllipse(at(10, 6.5), 1.9 * s, 2.3 * s);
        p.drawEllipse(at(14, 6.5), 1.9 * s, 2.3 * s);
        p.drawEllipse(at(17.5, 10.5), 1.9 * s, 2.3 * s);
        break;
    case EmojiCategory::Foods:
        p.drawChord(QRectF(at(4, 4), at(20, 18)), 0, 180 * 16);
        p.drawLine(at(4, 13.5), at(20, 13.5));
        p.drawRoundedRect(QRectF(at(4, 16), at(20, 19.5)), 1.5 * s, 1.5 * s);
        break;
    case EmojiCategory::Activities:
        p.drawEllipse(at(14, 4.5), 1.8 * s, 1.8 * s);
        p.drawPolyline(QList<QPointF>{at(8, 9.5), at(12, 7.5), at(15, 9), at(17.5, 12)});
        p.drawPolyline(QList<QPointF>{at(12.5, 8), at(11, 14), at(14.5, 16.5), at(13.5, 21)});
        p.drawPolyline(QList<QPointF>{at(11, 14), at(8.5, 17.5), at(5.5, 18)});
        break;
    case EmojiCategory::Travel:
        p.drawRect(QRectF(at(4, 9), at(10, 20)));
        p.drawRect(QRectF(at(10, 4), at(16, 20)));
        p.drawRect(QRectF(at(16, 12), at(20.5, 20)));
        p.drawLine(at(12, 8), at(14, 8));
        p.drawLine(at(12, 12), at(14, 12));
        break;
    case EmojiCategory::Objects:
        // Sweeps 260° from -40° to 220°, so the bulb stays open at the bottom, where the two short
        // lines carry on.
        p.drawArc(QRectF(at(6, 3), at(18, 15)), -40 * 16, 260 * 16);
        p.drawLine(at(9.5, 14), at(9.5, 17));
        p.drawLine(at(14.5, 14), at(14.5, 17));
        p.drawLine(at(9.5, 17.5), at(14.5, 17.5));
        p.drawLine(at(10.5, 20.5), at(13.5, 20.5));
        break;
    case EmojiCategory::Symbols: {
        QFont font(DesktopTypography::fontFamily());
        font.setPixelSize(static_cast<int>(11 * s));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        p.drawText(QRectF(at(2, 2), at(14, 12)), Qt::AlignCenter, QStringLiteral("&"));
        p.drawText(QRectF(at(11, 2), at(23, 12)), Qt::AlignCenter, QStringLiteral("%"));
        p.drawText(QRectF(at(2, 12), at(14, 22)), Qt::AlignCenter, QStringLiteral("♪"));
        p.drawText(QRectF(at(11, 12), at(23, 22)), Qt::AlignCenter, QStringLiteral("#"));
        break;
    }
    case EmojiCategory::Flags:
        p.drawLine(at(6, 3.5), at(6, 21));
        p.drawPolygon(QList<QPointF>{at(6, 4.5), at(18.5, 4.5), at(15.5, 9), at(18.5, 13.5), at(6, 13.5)});
        break;
    }
    p.restore();
}

// A round button in the primary colour with a white icon (the bottom bar's search and backspace).
class RoundIconButton : public QAbstractButton {
public:
    RoundIconButton(std::function<void(QPainter &, const QRectF &, const QColor &)> icon, QWidget *parent)
        : QAbstractButton(parent), _icon(std::move(icon))
    {
        setFixedSize(kRoundButton, kRoundButton);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? primary().darker(115) : primary());
        p.drawEllipse(rect());
        // The icon gets the 18 px square that 7 px margins leave in the 32 px button. The function
        // is called unchecked, so it must not be empty.
        _icon(p, QRectF(rect()).adjusted(7, 7, -7, -7), Qt::white);
    }

private:
    std::function<void(QPainter &, const QRectF &, const QColor &)> _icon;
};

// A plain icon button (the search view's back arrow).
class FlatIconButton : public QAbstractButton {
public:
    FlatIconButton(ShellGlyph glyph, bool mirrored, QColor color, QWidget *parent)
        : QAbstractButton(parent), _glyph(glyph), _mirrored(mirrored), _color(std::move(color))
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        ShellGlyphs::paint(p, _glyph, QRectF(rect()).adjusted(8, 8, -8, -8), _color, _mirrored);
    }

private:
    ShellGlyph _glyph;
    bool _mirrored;
    QColor _color;
};

} // namespace

// The tab bar: nine icons and the backspace at the end; a line under it and the sliding
// indicator under the selected tab.
class EmojiPickerWidget::CategoryBar : public QWidget {
public:
    CategoryBar(bool dark, std::function<void(EmojiCategory)> onTab, std::function<void()> onBackspace, QWidget *parent)
        : QWidget(parent), _dark(dark), _onTab(std::move(onTab)), _onBackspace(std::move(onBackspace)), _slide(new QVariantAnimation(this))
    {
        setObjectName(QStringLiteral("emojiCategoryBar"));
        setFixedHeight(kCategoryBarHeight);
        setCursor(Qt::PointingHandCursor);
        _slide->setDuration(kIndicatorMs);
        _slide->setEasingCurve(QEasingCurve::OutCubic);
        // _indicator counts in tabs, not pixels: 2.5 is midway between the third and fourth tab,
        // and a resize needs no new value.
        connect(_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            _indicator = v.toDouble();
            update();
        });
    }

    // Marks the tab and slides the indicator to it without calling _onTab; setCategory calls this,
    // so a callback from here would loop.
    void select(EmojiCategory category)
    {
        const double target = static_cast<double>(tabOrder().indexOf(category));
        _selected = category;
        _slide->stop();
        // Starting from the current value lets a quick second choice take over mid-slide without a
        // jump.
        _slide->setStartValue(_indicator);
        _slide->setEndValue(target);
        _slide->start();
    }

    // The extra slot is the backspace key: nine tabs in 380 px make ten slots of 38 px.
    [[nodiscard]] double tabWidth() const { return width() / static_cast<double>(tabOrder().size() + 1); }
    [[nodiscard]] QRect tabRect(EmojiCategory category) const
    {
        const double w = tabWidth();
        return QRectF(w * tabOrder().indexOf(category), 0, w, height()).toRect();
    }
    [[nodiscard]] QRect backspaceRect() const { return QRectF(tabWidth() * tabOrder().size(), 0, tabWidth(), height()).toRect(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), background(_dark));
        const double w = tabWidth();
        for (int i = 0; i < tabOrder().size(); ++i) {
            const QRectF icon(w * i + (w - 22) / 2, (height() - 22) / 2.0, 22, 22);
            paintCategoryIcon(p, tabOrder()[i], icon, tabOrder()[i] == _selected ? primary() : quiet(_dark, 0.7));
        }
        paintBackspace(p, QRectF(w * tabOrder().size() + (w - 24) / 2, (height() - 24) / 2.0, 24, 24), primary());
        p.fillRect(QRect(0, height() - 1, width(), 1), _dark ? QColor::fromRgba(0xFF2A3942) : QColor::fromRgba(0xFFD1D7DB));
        // Drawn after the separator line so that it covers it. With w = 38 and _indicator at 2 it
        // spans x 80 to 110, 4 px in from each side of the slot.
        p.fillRect(QRectF(w * _indicator + 4, height() - 3, w - 8, 3), primary());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Truncation gives the slot number: x = 100 with 38 px slots is 2. The number after the
        // last tab is the backspace, and higher ones, from a release to the right of the bar, do
        // nothing.
        const int index = static_cast<int>(event->position().x() / tabWidth());
        if (index >= 0 && index < tabOrder().size())
            _onTab(tabOrder()[index]);
        else if (index == tabOrder().size())
            _onBackspace();
    }

private:
    bool _dark;
    std::function<void(EmojiCategory)> _onTab;
    std::function<void()> _onBackspace;
    EmojiCategory _selected = EmojiCategory::Recent;
    double _indicator = 0;
    QVariantAnimation *_slide;
};

EmojiPickerWidget::EmojiPickerWidget(bool dark, EmojiRecents &recents, std::function<void(const QString &)> onEmojiPicked,
                                     std::function<void()> onBackspace, QWidget *parent)
    : QWidget(parent), _dark(dark), _recents(recents), _onEmojiPicked(std::move(onEmojiPicked)), _onBackspace(std::move(onBackspace)),
      _catalog(std::make_unique<EmojiCatalog>())
{
    setObjectName(QStringLiteral("EmojiPickerWidget"));
    setFixedHeight(kHeight);
    // Serves both the key in the tab bar and the one in the bottom bar; with an empty callback
    // they do nothing.
    const auto backspace = [this] {
        if (_onBackspace)
            _onBackspace();
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _bar = new CategoryBar(dark, [this](EmojiCategory c) { setCategory(c); }, backspace, this);
    column->addWidget(_bar);

    _searchRow = new QWidget(this);
    // Same height as the tab bar it replaces, so the grid does not shift when search opens.
    _searchRow->setFixedHeight(kCategoryBarHeight);
    auto *searchLine = new QHBoxLayout(_searchRow);
    searchLine->setContentsMargins(4, 4, 8, 4);
    auto *back = new FlatIconButton(ShellGlyph::chevronRight, true, quiet(dark, 0.7), _searchRow);
    back->setObjectName(QStringLiteral("emojiSearchBack"));
    connect(back, &QAbstractButton::clicked, this, &EmojiPickerWidget::closeSearch);
    _search = new QLineEdit(_searchRow);
    _search->setObjectName(QStringLiteral("emojiSearchField"));
    _search->setPlaceholderText(QStringLiteral("Search emoji"));
    _search->setFrame(false);
    _search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; font-size: 14px; }")
                               .arg(dark ? QStringLiteral("white") : QStringLiteral("black")));
    QPalette hint = _search->palette();
    hint.setColor(QPalette::PlaceholderText, quiet(dark, 0.7));
    _search->setPalette(hint);
    // Each edit searches anew and refills the grid; openSearch and closeSearch also set this off
    // when they change the text.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) { showEntries(_catalog->search(text)); });
    searchLine->addWidget(back);
    searchLine->addWidget(_search, 1);
    _searchRow->hide();
    column->addWidget(_searchRow);

    EmojiGridView::Look look;
    look.columns = kColumns;
    look.spacing = 0;
    look.emojiSize = kEmojiSize;
    look.cornerRadius = 6;
    look.highlight = dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 14);
    _grid = new EmojiGridView(look);
    _grid->setObjectName(QStringLiteral("emojiPickerGrid"));
    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the grid follow the viewport's width; the height it needs comes from heightForWidth,
    // and what does not fit is scrolled.
    _scroll->setWidgetResizable(true);
    _scroll->setWidget(_grid);
    QPalette ground = _scroll->palette();
    ground.setColor(QPalette::Window, background(dark));
    ground.setColor(QPalette::WindowText, dark ? Qt::white : Qt::black);
    _scroll->setPalette(ground);
    _grid->setPalette(ground);
    column->addWidget(_scroll, 1);
    connect(_grid, &EmojiGridView::emojiClicked, this, [this](int index) {
        if (index >= 0 && index < _shown.size())
            pick(_shown[index].emoji);
    });
    connect(_grid, &EmojiGridView::variantsRequested, this, &EmojiPickerWidget::openTones);

    // Lies over the grid in the viewport and belongs to no layout, so showEntries and resizeEvent
    // have to size it.
    _empty = new QLabel(QStringLiteral("No Recents"), _scroll->viewport());
    _empty->setObjectName(QStringLiteral("emojiNoRecents"));
    _empty->setAlignment(Qt::AlignCenter);
    _empty->setStyleSheet(QStringLiteral("QLabel { font-size: 16px; color: %1; background: transparent; }").arg(quiet(dark, 0.54).name(QColor::HexArgb)));
    _empty->hide();

    auto *bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("emojiBottomBar"));
    bottom->setFixedHeight(kBottomBarHeight);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(10, 6, 10, 6);
    _searchButton = new RoundIconButton([](QPainter &p, const QRectF &box, const QColor &c) { ShellGlyphs::paint(p, ShellGlyph::search, box, c); }, bottom);
    _searchButton->setObjectName(QStringLiteral("emojiSearchButton"));
    _backspace = new RoundIconButton(paintBackspace, bottom);
    _backspace->setObjectName(QStringLiteral("emojiBackspaceButton"));
    bottomRow->addWidget(_searchButton);
    bottomRow->addStretch(1);
    bottomRow->addWidget(_backspace);
    column->addWidget(bottom);
    connect(_searchButton, &QAbstractButton::clicked, this, [this] { openSearch(); });
    connect(_backspace, &QAbstractButton::clicked, this, backspace);

    // Has to come last: it uses the bar, the grid, the scroll area and the empty label.
    setCategory(EmojiCategory::Recent);
}

EmojiPickerWidget::~EmojiPickerWidget() = default;

void EmojiPickerWidget::setCategory(EmojiCategory category)
{
    closeTones();
    _category = category;
    _bar->select(category);
    if (category == EmojiCategory::Recent)
        showRecents();
    else
        showEntries(_catalog->entries(category));
    // Without this a new category would open at the old one's scroll position.
    _scroll->verticalScrollBar()->setValue(0);
}

void EmojiPickerWidget::showRecents()
{
    QList<EmojiEntry> recent;
    for (const QString &emoji : _recents.list()) {
        // An emoji the catalog does not know still shows, as a bare entry without tones.
        EmojiEntry entry = _catalog->find(emoji).value_or(EmojiEntry{emoji, {}, EmojiCategory::Recent, {}});
        // A toned pick shows as picked; its tones stay offered from its plain emoji.
        entry.emoji = emoji;
        recent.append(entry);
    }
    showEntries(recent);
}

void EmojiPickerWidget::showEntries(const QList<EmojiEntry> &entries)
{
    closeTones();
    _shown = entries;
    QStringList texts;
    QList<bool> variants;
    for (const EmojiEntry &e : entries) {
        texts.append(e.emoji);
        variants.append(!e.variants.isEmpty());
    }
    // setEmoji clears the grid's flags, so the order of these two calls matters.
    _grid->setEmoji(texts);
    _grid->setHasVariants(variants);
    // An empty search result or another empty category shows no label; it is for an empty Recent
    // tab outside search.
    _empty->setVisible(!_searching && _category == EmojiCategory::Recent && entries.isEmpty());
    _empty->setGeometry(_scroll->viewport()->rect());
}

void EmojiPickerWidget::openSearch(const QString &query)
{
    _searching = true;
    _bar->hide();
    _searchRow->show();
    // textChanged fires only if the text differs, so opening with the text already in the field,
    // such as an empty query, needs the direct call below to fill the grid.
    _search->setText(query);
    showEntries(_catalog->search(query));
    _search->setFocus();
}

void EmojiPickerWidget::closeSearch()
{
    // Reset first, since showEntries reads it to decide about the empty label.
    _searching = false;
    _search->clear();
    _searchRow->hide();
    _bar->show();
    // _category still holds the tab from before the search. This has to follow clear(), whose
    // textChanged can put the results for an empty query in the grid.
    setCategory(_category);
}

void EmojiPickerWidget::pick(const QString &emoji)
{
    closeTones();
    if (_onEmojiPicked)
        _onEmojiPicked(emoji);
    // The grid is not rebuilt here, so the Recent tab keeps its order while several emoji are
    // picked and takes up the change when it is next filled.
    _recents.record(emoji);
}

void EmojiPickerWidget::openTones(int index)
{
    closeTones();
    if (index < 0 || index >= _shown.size() || _shown[index].variants.isEmpty())
        return;
    // The choices start from the entry the catalog returns, whose emoji can differ from the shown
    // one after a toned pick; without such an entry the shown one serves.
    const EmojiEntry entry = _catalog->find(_shown[index].emoji).value_or(_shown[index]);
    _toneChoices = QStringList{entry.emoji} + entry.variants;
    // Two-person emoji have 25 tone pairs: they wrap into rows of at most six.
    const int perRow = std::min(static_cast<int>(_toneChoices.size()), 6);
    // One plain emoji plus 25 tone pairs makes 26 choices, and (26 + 5) / 6 = 5 rows.
    const int rows = static_cast<int>((_toneChoices.size() + perRow - 1) / perRow);
    _tones = new QWidget(this);
    _tones->setObjectName(QStringLiteral("emojiToneChooser"));
    // A plain QWidget draws a stylesheet background only with this attribute. The selector below
    // goes by the object name, which keeps the style off the grid inside.
    _tones->setAttribute(Qt::WA_StyledBackground);
    const QColor ground = _dark ? QColor::fromRgba(0xFF2A3942) : DesktopTheme::current().scheme.surface;
    _tones->setStyleSheet(QStringLiteral("#emojiToneChooser { background: %1; border-radius: 8px; border-bottom: 2px solid %2; }")
                              .arg(ground.name(QColor::HexArgb), primary().name()));
    auto *grid = new EmojiGridView({perRow, 0, kEmojiSize, 6, _dark ? QColor(255, 255, 255, 25) : QColor(0, 0, 0, 18)}, _tones);
    grid->setObjectName(QStringLiteral("emojiToneGrid"));
    grid->setEmoji(_toneChoices);
    grid->setGeometry(0, 0, perRow * kToneCell, rows * kToneCell);
    // The 2 px extra leave the coloured bottom border uncovered by the grid.
    _tones->resize(perRow * kToneCell, rows * kToneCell + 2);
    connect(grid, &EmojiGridView::emojiClicked, this, &EmojiPickerWidget::chooseTone);
    const QRect cell = _grid->cellRect(index);
    // Mapping through the scrolled grid gives the cell's place as currently seen.
    const QPoint cellTop = _grid->mapTo(this, cell.topLeft());
    // Centres the chooser on the cell, then keeps it 4 px inside. For a 42 px cell at the left
    // edge and a 240 px chooser, 21 - 120 = -99 becomes 4. std::clamp needs its lower bound not
    // above the upper one, so the picker must be at least 8 px wider than the chooser.
    const int x = std::clamp(cellTop.x() + cell.width() / 2 - _tones->width() / 2, 4, width() - _tones->width() - 4);
    // Goes above the cell with a 4 px gap; near the top it stops at 4 and may cover the cell.
    const int y = std::max(cellTop.y() - _tones->height() - 4, 4);
    _tones->move(x, y);
    _tones->show();
    _tones->raise();
}

void EmojiPickerWidget::chooseTone(int index)
{
    if (index < 0 || index >= _toneChoices.size())
        return;
    pick(_toneChoices[index]);
}

void EmojiPickerWidget::closeTones()
{
    if (_tones) {
        // A click inside the chooser can lead here while its grid is still emitting the signal, so
        // deletion waits for the event loop.
        _tones->deleteLater();
        _tones = nullptr;
    }
    _toneChoices.clear();
}

void EmojiPickerWidget::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), background(_dark));
}

void EmojiPickerWidget::mousePressEvent(QMouseEvent *event)
{
    // Presses that the children leave unaccepted, such as those on the tab bar, travel up to here.
    closeTones();
    QWidget::mousePressEvent(event);
}

void EmojiPickerWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    _empty->setGeometry(_scroll->viewport()->rect());
}
