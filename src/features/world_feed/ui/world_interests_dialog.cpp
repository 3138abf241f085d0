/*
 * Asks which topics the user wants and hands the picks to a save callback. The chip widget takes
 * painting, hit testing and height from one layout function and keeps no selection of its own: it
 * reads the dialog's list through a pointer and reports clicks by signal. The dialog changes that
 * list and then calls sync(), which derives the state of the buttons, chips and error label from
 * the fields. Submitting runs as a coroutine that either emits saved() or puts the form back for
 * another try. The free coroutine at the end fetches the question, shows the dialog in a modal and
 * turns its end into a bool.
 */
#include "features/world_feed/ui/world_interests_dialog.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/world_feed/ui/world_feed_glyphs.h"
#include "widgets/centred_modal_result.h"
#include "features/world_feed/world_feed_log.h"
#include "features/world_feed/world_feed_repository.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_typography.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kInterestChipHeight = 36;
constexpr int kInterestChipGap = 8;
constexpr int kInterestIcon = 18;
const QColor kInterestAccent(0x00, 0xa8, 0x84);

QFont interestChipFont()
{
    return DesktopTypography::sansFont(QFont::Medium, 14);
}

// The topic's glyph: the feed's own where one fits, a "#" tag for the rest.
void paintInterestIcon(QPainter &painter, const QString &id, const QRectF &box, const QColor &color)
{
    if (id == QLatin1String("faith"))
        WorldFeedGlyphs::heart(painter, box, color, false);
    else if (id == QLatin1String("travel"))
        WorldFeedGlyphs::paperPlane(painter, box, color);
    else if (id == QLatin1String("news"))
        WorldFeedGlyphs::copy(painter, box, color);
    else if (id == QLatin1String("comedy") || id == QLatin1String("lifestyle"))
        WorldFeedGlyphs::people(painter, box, color);
    else if (id == QLatin1String("tech") || id == QLatin1String("gaming"))
        WorldFeedGlyphs::explore(painter, box, color);
    else {
        // save() and restore() matter here: paintEvent() sets the chip font once before its loop,
        // so without them every label from this chip on would be drawn in the bold font of the
        // tag.
        painter.save();
        painter.setPen(color);
        painter.setFont(DesktopTypography::sansFont(QFont::Bold, 15));
        painter.drawText(box, Qt::AlignCenter, QStringLiteral("#"));
        painter.restore();
    }
}

} // namespace

WorldInterestChips::WorldInterestChips(QList<WorldInterestsAsk::Topic> topics, bool dark, QWidget *parent)
    : QWidget(parent), _topics(std::move(topics)), _dark(dark)
{
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Rows wrap, so the height follows from the width; the flag makes the surrounding layout code
    // ask heightForWidth().
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Lays the chips out left to right and starts a new row when the next one would cross the right
// edge. At width 420, three chips of 150 land at x 0 and 158, then at x 0, y 44, because 316 + 150
// is more than 420. Index i in the result is topic i, which painting and clicking rely on.
QList<QRect> WorldInterestChips::chipRects(int width) const
{
    const QFontMetrics metrics(interestChipFont());
    QList<QRect> rects;
    int x = 0;
    int y = 0;
    for (const WorldInterestsAsk::Topic &topic : _topics) {
        // Padding, icon and gap add 56 to the label, so a 60 pixel label gives a chip of 116. The
        // cap keeps a very long label inside the widget.
        const int w = std::min(width, 14 + kInterestIcon + 8 + metrics.horizontalAdvance(topic.label) + 16);
        // A chip that ends exactly on the right edge still fits: x 158 with w 262 makes 420 and
        // stays in the row.
        if (x > 0 && x + w > width) {
            x = 0;
            y += kInterestChipHeight + kInterestChipGap;
        }
        rects.append(QRect(x, y, w, kInterestChipHeight));
        x += w + kInterestChipGap;
    }
    return rects;
}

int WorldInterestChips::heightForWidth(int width) const
{
    const QList<QRect> rects = chipRects(width);
    // y never falls along the list, so the last chip is in the lowest row. QRect::bottom() is one
    // less than top plus height, hence the + 1: two rows end at bottom 79 and need 80.
    return rects.isEmpty() ? 0 : rects.last().bottom() + 1;
}

void WorldInterestChips::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = _dark ? QColor(0xe9, 0xed, 0xef) : QColor(0x11, 0x1b, 0x21);
    const QColor line = _dark ? QColor(0x3b, 0x4a, 0x54) : QColor(0xd1, 0xd7, 0xdb);
    const QList<QRect> rects = chipRects(width());
    painter.setFont(interestChipFont());
    for (int i = 0; i < _topics.size(); ++i) {
        const WorldInterestsAsk::Topic &topic = _topics.at(i);
        const bool on = _selected && _selected->contains(topic.id);
        // Moved in by half a pixel so that the one pixel outline falls on whole pixels and stays
        // inside the chip's rectangle.
        const QRectF chip = QRectF(rects.at(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor fill = kInterestAccent;
        // An unselected chip gets a fully transparent fill, so only its outline shows; a selected
        // one gets a light tint of the accent.
        fill.setAlphaF(on ? 0.18 : 0.0);
        painter.setPen(QPen(on ? kInterestAccent : line, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(chip, 8, 8);
        const QColor colour = on ? kInterestAccent : ink;
        paintInterestIcon(painter, topic.id, QRectF(chip.left() + 12, chip.center().y() - kInterestIcon / 2.0, kInterestIcon, kInterestIcon), colour);
        painter.setPen(colour);
        painter.drawText(chip.adjusted(12 + kInterestIcon + 8, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter, topic.label);
    }
}

void WorldInterestChips::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    // Uses the same width as paintEvent(), so the rectangles tested are the ones on screen. A
    // release in the gap between chips matches none and emits nothing.
    const QList<QRect> rects = chipRects(width());
    for (int i = 0; i < rects.size(); ++i)
        if (rects.at(i).contains(event->position().toPoint())) {
            Q_EMIT toggled(_topics.at(i).id);
            return;
        }
}

// Members are initialised in the order the class declares them, so _ask is filled before _selected
// and _chips read from it. Keep that order when adding fields.
WorldInterestsDialog::WorldInterestsDialog(WorldInterestsAsk ask, Save save, bool dark, QWidget *parent)
    : QWidget(parent), _ask(std::move(ask)), _save(std::move(save)), _selected(_ask.selected), _chips(new WorldInterestChips(_ask.catalog, dark, this)),
      _error(new QLabel(this)), _continue(new QPushButton(this)), _skip(new QPushButton(QStringLiteral("Skip for now"), this))
{
    setObjectName(QStringLiteral("WorldInterestsDialog"));
    const QColor page = dark ? QColor(0x1f, 0x2c, 0x34) : QColor(Qt::white);
    const QColor ink = dark ? QColor(0xe9, 0xed, 0xef) : QColor(0x11, 0x1b, 0x21);
    const QColor muted = dark ? QColor(0x86, 0x96, 0xa0) : QColor(0x66, 0x77, 0x81);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, page);
    palette.setColor(QPalette::WindowText, ink);
    setPalette(palette);
    // The 420 is the width the chips are measured for, in their sizeHint() and in the scroll
    // area's minimum height below; the 48 is the left and right margin of 24 each.
    setFixedWidth(420 + 48);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 20);
    layout->setSpacing(14);
    auto *title = new QLabel(QStringLiteral("What would you like to watch?"), this);
    title->setFont(DesktopTypography::sansFont(QFont::Bold, 20));
    title->setWordWrap(true);
    layout->addWidget(title);
    auto *lead = new QLabel(QStringLiteral("Pick at least %1 topics so World Feed matches your style.").arg(_ask.minRequired), this);
    lead->setWordWrap(true);
    lead->setStyleSheet(QStringLiteral("color:%1;").arg(muted.name()));
    layout->addWidget(lead);
    auto *scroll = new QScrollArea(this);
    // The scroll area takes over ownership of the chips, which were created with the dialog as
    // parent.
    scroll->setWidget(_chips);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget{background:transparent;}"));
    scroll->viewport()->setAutoFillBackground(false);
    // Six rows need 6 * 36 + 5 * 8 = 256 pixels and fit; seven need 300 and scroll.
    scroll->setMaximumHeight(280);
    // Tall enough for every chip when they fit, so that no scroll bar shows without need.
    scroll->setMinimumHeight(std::min(280, _chips->heightForWidth(420) + 2));
    layout->addWidget(scroll);
    _error->setObjectName(QStringLiteral("WorldInterestsError"));
    _error->setStyleSheet(QStringLiteral("color:#e53935;"));
    _error->setWordWrap(true);
    layout->addWidget(_error);
    _continue->setObjectName(QStringLiteral("WorldInterestsContinue"));
    _continue->setMinimumHeight(42);
    _continue->setCursor(Qt::PointingHandCursor);
    _continue->setFont(DesktopTypography::sansFont(QFont::DemiBold, 14));
    _continue->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:21px;}"
                                            "QPushButton:disabled{background:%2;color:%3;}")
                                 .arg(kInterestAccent.name(), dark ? QStringLiteral("#2a3942") : QStringLiteral("#e0e4e7"), muted.name()));
    layout->addWidget(_continue);
    _skip->setObjectName(QStringLiteral("WorldInterestsSkip"));
    _skip->setCursor(Qt::PointingHandCursor);
    _skip->setFlat(true);
    _skip->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;padding:8px;}QPushButton:disabled{color:%2;}").arg(kInterestAccent.name(), muted.name()));
    layout->addWidget(_skip);

    // The chips keep this pointer and not a copy, so a changed list shows only after a repaint,
    // which sync() asks for.
    _chips->setSelected(&_selected);
    connect(_chips, &WorldInterestChips::toggled, this, &WorldInterestsDialog::toggle);
    connect(_continue, &QPushButton::clicked, this, [this] { submit(false); });
    connect(_skip, &QPushButton::clicked, this, [this] { submit(true); });
    sync();
}

// Must run after every change to _saving, _selected or the error text, since nothing else
// refreshes the widgets.
void WorldInterestsDialog::sync()
{
    // With two picks and a minimum of three this reads "Continue (2/3)"; the first number may pass
    // the second, as in "Continue (5/3)".
    _continue->setText(_saving ? QStringLiteral("Saving…") : QStringLiteral("Continue (%1/%2)").arg(_selected.size()).arg(_ask.minRequired));
    _continue->setEnabled(!_saving && _selected.size() >= _ask.minRequired);
    _skip->setEnabled(!_saving);
    _chips->setEnabled(!_saving);
    _error->setVisible(!_error->text().isEmpty());
    _chips->update();
}

void WorldInterestsDialog::toggle(const QString &id)
{
    if (_saving)
        return;
    // removeOne() returns false when the id was not in the list, and only then is it added. So an
    // id is never added twice, and the list keeps the order of picking.
    if (!_selected.removeOne(id))
        _selected.append(id);
    _error->clear();
    sync();
}

// The minimum is held by the button's enabled state in sync(), not here, so code that calls this
// directly has to check it first.
void WorldInterestsDialog::submit(bool skip)
{
    if (_saving)
        return;
    launchGuarded(runSubmit(skip), QStringLiteral("World interests"));
}

QCoro::Task<> WorldInterestsDialog::runSubmit(bool skip)
{
    // The dialog can be destroyed while the save is awaited. The pointer then turns null, and no
    // member may be touched after the wait without testing it.
    QPointer<WorldInterestsDialog> self(this);
    // Set before the first wait, so that a second submit() or a toggle() during the save returns
    // at once.
    _saving = true;
    _error->clear();
    sync();
    try {
        co_await _save(_selected, skip);
        // _saving stays true after a success, so the form remains locked until its owner closes
        // it.
        if (self)
            Q_EMIT saved();
    } catch (...) {
        if (self) {
            _saving = false;
            // The text has to be in place before sync(), which shows the label only when it is not
            // empty.
            _error->setText(QStringLiteral("Could not save interests. Try again."));
            sync();
        }
    }
}

// The repository is held by reference across the waits and in the save callback, so it must
// outlive both this coroutine and the dialog.
QCoro::Task<bool> maybeShowWorldFeedInterestsDialog(QWidget *context, WorldFeedRepository &repository, bool dark)
{
    QPointer<QWidget> alive(context);
    try {
        const std::optional<WorldInterestsAsk> ask = WorldInterestsAsk::fromAnswer(co_await repository.getInterests());
        if (!ask || !alive)
            co_return false;
        auto *dialog = new WorldInterestsDialog(
            *ask, [&repository](QStringList ids, bool skip) { return repository.saveInterests(std::move(ids), skip); }, dark);
        CentredModal *modal = CentredModal::open(context, dialog, false);
        // Only saved() finishes the modal with 1; any other end gives an invalid or different
        // result and so false below.
        QObject::connect(dialog, &WorldInterestsDialog::saved, modal, [modal] { modal->finish(1); });
        const QVariant result = co_await centredModalResult(modal);
        co_return result.isValid() && result.toInt() == 1;
    } catch (...) {
        qCDebug(lcWorldFeed).noquote() << QStringLiteral("Interests not asked: ") + describeException(std::current_exception());
        co_return false;
    }
}
