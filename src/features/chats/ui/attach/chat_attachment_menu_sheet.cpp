/*
 * Opens a grid of attachment actions in a popup over the calling window and runs the action of the
 * tile that was clicked. The static show() waits for the feature flags, builds the sheet, works
 * out its box with placement() and hands both to the popup, then waits for the popup to close. A
 * tile click travels as the sheet's chosen signal to the popup's choose(), which closes first and
 * then calls the action. While the popup fades, it paints a snapshot scaled by the shared progress
 * value and keeps the live widgets hidden. The closing flag tells the end of a fade out from the
 * end of a fade in.
 */
#include "features/chats/ui/attach/chat_attachment_menu_sheet.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "core/session/next_emission.h"
#include "widgets/desktop_glass_panel.h"
#include "widgets/desktop_typography.h"
#include "widgets/ink_ripple.h"
#include "widgets/theme_brightness.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr int kInsetSides = 10;
constexpr int kInsetTop = 10;
constexpr int kInsetBottom = 12;
constexpr int kColumnGap = 4;
constexpr int kRowGap = 6;
constexpr double kCellAspect = 0.95;
constexpr int kCircle = 42;
constexpr int kIcon = 21;
// Used twice by placement(): as the gap between panel and anchor, and as the least distance from
// the left and right sides of the bounds.
constexpr int kEdge = 8;
constexpr double kPanelRadius = 14;
constexpr double kStartScale = 0.96;
constexpr QRgb kAccent = 0xFF008069;

// The width left after the side insets and the gaps between columns, shared by the columns: (300 -
// 20 - 3 * 4) / 4 = 67. The division is exact with these constants; other values would leave a few
// pixels unused at the right.
int cellWidth()
{
    return (ChatAttachmentMenuSheet::kWidth - 2 * kInsetSides - (ChatAttachmentMenuSheet::kColumns - 1) * kColumnGap) / ChatAttachmentMenuSheet::kColumns;
}

int cellHeight()
{
    // 67 * 0.95 = 63.65, rounded to 64.
    return qRound(cellWidth() * kCellAspect);
}

} // namespace

ChatAttachmentTile::ChatAttachmentTile(AttachGlyph glyph, const QString &label, QColor color, bool dark, QWidget *parent)
    : QAbstractButton(parent), _glyph(glyph), _color(color), _dark(dark), _ripple(new InkRipple(this))
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the tile when the pointer enters or leaves, which keeps the underMouse()
    // test in paintEvent() up to date.
    setAttribute(Qt::WA_Hover);
    connect(_ripple, &InkRipple::changed, this, qOverload<>(&QWidget::update));
}

void ChatAttachmentTile::mousePressEvent(QMouseEvent *event)
{
    // The ripple is given the same rounded shape as the hover fill, so it does not spill over the
    // corners.
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    _ripple->start(event->position(), shape, InkRipple::pressColor(_dark));
    // The base class must still see the press: it sets the button down, and without that no
    // clicked signal would follow.
    QAbstractButton::mousePressEvent(event);
}

void ChatAttachmentTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(_dark ? QColor(255, 255, 255, 14) : QColor(0, 0, 0, 10));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    // Drawn over the hover fill but under the circle, icon and label, which stay readable while it
    // spreads.
    _ripple->paint(p);
    QFont font(DesktopTypography::fontFamily());
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    const QFontMetricsF metrics(font);
    const double lineHeight = 10 * 1.1;
    // Circle, gap and label are centred as one block: 42 + 4 + 11 = 57, so a tile 64 high starts
    // the circle at 3.5.
    const double block = kCircle + 4 + lineHeight;
    const double top = (height() - block) / 2;
    const QRectF circle((width() - kCircle) / 2.0, top, kCircle, kCircle);
    QColor fill = _color;
    fill.setAlphaF(_dark ? 0.22f : 0.12f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(circle);
    AttachGlyphs::paint(p, _glyph, QRectF(circle.center() - QPointF(kIcon / 2.0, kIcon / 2.0), QSizeF(kIcon, kIcon)), _color);
    p.setFont(font);
    p.setPen(_dark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 222));
    p.drawText(QRectF(0, circle.bottom() + 4, width(), lineHeight), Qt::AlignHCenter | Qt::AlignVCenter,
               metrics.elidedText(text(), Qt::ElideRight, width()));
}

ChatAttachmentMenuSheet::ChatAttachmentMenuSheet(const ChatAttachmentMenuCallbacks &callbacks, const ChatAttachmentMenuFlags &flags, bool dark,
                                                 QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chatAttachmentMenuSheet"));
    // One row of the table the tiles are built from. The order of the list is the order on screen,
    // filled from left to right and then down.
    struct Item {
        AttachGlyph glyph;
        QString label;
        QColor color;
        std::function<void()> action;
        bool afterNextFrame = false;
    };
    QList<Item> items{
        {AttachGlyph::photoLibrary, QStringLiteral("Gallery"), QColor(0xFF9C27B0), callbacks.onGallery},
        {AttachGlyph::camera, QStringLiteral("Camera"), QColor(0xFF2196F3), callbacks.onCamera},
        {AttachGlyph::document, QStringLiteral("Document"), QColor(0xFF1976D2), callbacks.onDocument},
        {AttachGlyph::audioTrack, QStringLiteral("Audio"), QColor(0xFF5C6BC0), callbacks.onAudio},
        {AttachGlyph::locationPin, QStringLiteral("Location"), QColor(0xFF4CAF50), callbacks.onLocation},
        // The contact picker opens once the menu is off the screen, not closed along with it.
        {AttachGlyph::contactCard, QStringLiteral("Contact"), QColor(0xFFFF7043), callbacks.onContact, true},
    };
    // An empty callback leaves the tile out altogether. It is added here, before the next append,
    // so that "Poll" comes right after "Contact".
    if (callbacks.onPoll)
        items.append({AttachGlyph::pollChart, QStringLiteral("Poll"), QColor::fromRgba(kAccent), callbacks.onPoll});
    items.append({AttachGlyph::taskDone, QStringLiteral("Tarnvik"), QColor(0xFF2196F3), callbacks.onTaskApp});
    // A missing enabled function counts as the feature being off. The flag is read once, so a
    // later change does not alter an open menu.
    if (flags.enabled && flags.enabled(QStringLiteral("veko_wallet")))
        items.append({AttachGlyph::wallet, QStringLiteral("Veko"), QColor(0xFFFFB300), callbacks.onWallet});

    const int cw = cellWidth();
    const int ch = cellHeight();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const Item &item = items.at(i);
        auto *tile = new ChatAttachmentTile(item.glyph, item.label, item.color, dark, this);
        // Index 5 gives column 1 and row 1, so that tile sits at x = 10 + 1 * (67 + 4) = 81 and y
        // = 10 + 1 * (64 + 6) = 80.
        const int column = int(i % kColumns);
        const int row = int(i / kColumns);
        tile->setGeometry(kInsetSides + column * (cw + kColumnGap), kInsetTop + row * (ch + kRowGap), cw, ch);
        // The action is captured by copy because the list of items ends with this constructor,
        // while clicks come later.
        connect(tile, &QAbstractButton::clicked, this, [this, action = item.action, later = item.afterNextFrame] { Q_EMIT chosen(action, later); });
        _tiles.append(tile);
    }
    // Rounds up so that a part-filled row counts: 7 or 8 tiles give 2 rows, 9 give 3.
    _rows = int((items.size() + kColumns - 1) / kColumns);
    // Must come after the row count is set, since sizeHint() uses it. The height fixed here is the
    // one show() passes to placement().
    setFixedSize(sizeHint());
}

QSize ChatAttachmentMenuSheet::sizeHint() const
{
    // Two rows need 10 + 2 * 64 + 6 + 12 = 156. The qMax keeps the gap term from going negative
    // while there are no rows.
    return {kWidth, kInsetTop + _rows * cellHeight() + qMax(0, _rows - 1) * kRowGap + kInsetBottom};
}

QStringList ChatAttachmentMenuSheet::labels() const
{
    QStringList list;
    for (const ChatAttachmentTile *tile : _tiles)
        list.append(tile->text());
    return list;
}

ChatAttachmentTile *ChatAttachmentMenuSheet::tile(const QString &label) const
{
    // Compares the whole label, including case, and gives null when no tile has it, which is
    // normal for the conditional tiles.
    for (ChatAttachmentTile *tile : _tiles)
        if (tile->text() == label)
            return tile;
    return nullptr;
}

QRect ChatAttachmentMenuSheet::placement(const std::optional<QRect> &anchorInWindow, QRect bounds, int panelHeight)
{
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With bounds 800 high
    // from 0 and a panel of 156, the top is 799 + 1 - 76 - 156 = 568.
    if (!anchorInWindow || anchorInWindow->isEmpty())
        return {bounds.left() + 12, bounds.bottom() + 1 - 76 - panelHeight, kWidth, panelHeight};
    const int wanted = anchorInWindow->left() + anchorInWindow->width() / 2 - kWidth / 2;
    // With bounds from 400 to 1200, an anchor at 500 that is 40 wide wants 370 and is moved to
    // 408, while the right-hand limit is 892. The outer qMax has the last word, so in bounds too
    // narrow for the panel and both margins the left margin is the one kept.
    const int left = qMax(bounds.left() + kEdge, qMin(wanted, bounds.right() + 1 - kWidth - kEdge));
    const int bottom = anchorInWindow->top() - kEdge;
    return {left, bottom - panelHeight, kWidth, panelHeight};
}

// The flags and callbacks are taken by value because this coroutine is suspended twice, and
// references could dangle by the time it resumes.
QCoro::Task<> ChatAttachmentMenuSheet::show(QWidget *context, ChatAttachmentMenuFlags flags, ChatAttachmentMenuCallbacks callbacks, QWidget *anchor)
{
    // Either widget may be destroyed during the refresh; these pointers then turn null and are
    // tested again after the wait.
    QPointer<QWidget> view(context);
    QPointer<QWidget> button(anchor);
    try {
        if (flags.refresh)
            (void)co_await flags.refresh();
    } catch (...) {
        qCDebug(lcConfig).noquote() << QStringLiteral("Feature flags refresh failed: ") + describeException(std::current_exception());
    }
    if (!view || !view->isVisible())
        co_return;
    QWidget *window = view->window();
    const bool dark = isDarkContext(view);
    auto *sheet = new ChatAttachmentMenuSheet(callbacks, flags, dark);
    std::optional<QRect> anchorBox;
    // An anchor that is gone, hidden or without a size leaves the box empty, and placement() uses
    // its corner position. The anchor must be a descendant of this window, as mapTo() requires.
    if (button && button->isVisible() && !button->size().isEmpty())
        anchorBox = QRect(button->mapTo(window, QPoint(0, 0)), button->size());
    // The calling view's box: the menu stays over the chat, never over the list beside it.
    const QRect viewBox(view->mapTo(window, QPoint(0, 0)), view->size());
    auto *popup = new ChatAttachmentMenuPopup(window, sheet, placement(anchorBox, viewBox, sheet->height()), dark);
    popup->open();
    // Resumes inside the close itself: a resumption queued to the popup would be dropped when the
    // window goes before the event loop turns again, and this frame would never end.
    co_await NextEmission(popup, &NavigatorSurface::closed);
}

ChatAttachmentMenuPopup::ChatAttachmentMenuPopup(QWidget *window, ChatAttachmentMenuSheet *sheet, QRect box, bool dark)
    : NavigatorSurface(window), _sheet(sheet), _panel(nullptr), _content(new QWidget(this)), _box(box), _transition(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("chatAttachmentMenu"));
    setAccessibleName(QStringLiteral("Dismiss"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(window->rect());
    window->installEventFilter(this);
    const int margin = DesktopGlassPanel::kShadowMargin;
    // The content widget is larger than the panel's box by the shadow margin on each side, so the
    // shadow is not cut off and is part of the snapshot. The panel's offset by the same margin
    // puts it back exactly on the box.
    _content->setGeometry(box.adjusted(-margin, -margin, margin, margin));
    _panel = new DesktopGlassPanel(dark, kPanelRadius, false, false, _content);
    _panel->setGeometry(margin, margin, box.width(), box.height());
    // The sheet was created without a parent; from here the panel owns it.
    sheet->setParent(_panel);
    sheet->move(0, 0);
    connect(sheet, &ChatAttachmentMenuSheet::chosen, this, &ChatAttachmentMenuPopup::choose);
    _transition->setDuration(kTransitionMs);
    connect(_transition, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        _progress = value.toDouble();
        update();
    });
    connect(_transition, &QVariantAnimation::finished, this, [this] {
        // One animation serves both directions. After a fade out the popup is closed for good;
        // after a fade in the snapshot is dropped and the live tiles take over.
        if (_closing) {
            markClosed();
            return;
        }
        _progress = 1.0;
        _snapshot = QPixmap();
        _content->show();
        update();
    });
}

void ChatAttachmentMenuPopup::open()
{
    // The backdrop is what lies under the panel before the popup covers it; grabbing it leaves
    // the panel hidden, so it is shown again.
    _panel->captureBackdrop();
    _panel->show();
    show();
    raise();
    // Without the focus, Escape would not reach keyPressEvent().
    setFocus(Qt::PopupFocusReason);
    _content->ensurePolished();
    // Taken after the panel is shown again, because grab() leaves out children that are explicitly
    // hidden.
    _snapshot = _content->grab();
    // With the live content hidden, paintEvent() draws the snapshot instead, and tiles cannot be
    // clicked until the fade in has finished.
    _content->hide();
    animate(0.0, 1.0);
}

void ChatAttachmentMenuPopup::animate(double from, double to)
{
    // Stopping before the end does not emit finished, so an interrupted fade in does not bring the
    // content back.
    _transition->stop();
    _progress = from;
    _transition->setStartValue(from);
    _transition->setEndValue(to);
    _transition->start();
}

void ChatAttachmentMenuPopup::dismiss()
{
    // A second call during the fade out is ignored, otherwise each click on the barrier would
    // start it again.
    if (isClosed() || _closing)
        return;
    _closing = true;
    // Dismissed halfway through opening, the popup still has its snapshot and fades back from the
    // current progress. Once fully open the snapshot has been dropped and a new one is needed.
    if (_snapshot.isNull())
        _snapshot = _content->grab();
    _content->hide();
    animate(_progress, 0.0);
}

void ChatAttachmentMenuPopup::choose(const std::function<void()> &action, bool afterNextFrame)
{
    if (isClosed())
        return;
    // Held weakly because code that reacts to the close runs before the pointer is tested below.
    QPointer<QWidget> window(parentWidget());
    // A choice skips the fade out: the popup is hidden and marked closed before the action runs,
    // so whatever the action opens does not compete with it.
    hide();
    markClosed();
    if (!action)
        return;
    // The timer runs the action from the event loop, after this call has returned. With the window
    // as its context, the action is dropped if the window is destroyed first.
    if (afterNextFrame && window)
        QTimer::singleShot(0, window, [action] { action(); });
    else
        action();
}

void ChatAttachmentMenuPopup::mousePressEvent(QMouseEvent *event)
{
    // Accepted even inside the panel's box, so that a click does not go on to the window beneath.
    event->accept();
    if (!_box.contains(event->position().toPoint()))
        dismiss();
}

bool ChatAttachmentMenuPopup::eventFilter(QObject *watched, QEvent *event)
{
    // The barrier has to cover the window at its new size; the panel keeps the box it was given.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return NavigatorSurface::eventFilter(watched, event);
}

void ChatAttachmentMenuPopup::paintEvent(QPaintEvent *)
{
    if (_snapshot.isNull() || _content->isVisible())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The animation itself runs linearly and the curves are applied here. At progress 0.5 the
    // opacity is 0.75 and the scale is 0.96 + 0.04 * 0.875 = 0.995.
    p.setOpacity(QEasingCurve(QEasingCurve::OutQuad).valueForProgress(_progress));
    const double scale = kStartScale + (1.0 - kStartScale) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(_progress);
    const QPointF origin(_box.center().x(), _box.bottom());
    // Moving the origin to the bottom centre, scaling and moving back keeps that point still, so
    // the panel grows upwards from the anchor's side.
    p.translate(origin);
    p.scale(scale, scale);
    p.translate(-origin);
    p.drawPixmap(_content->geometry().topLeft(), _snapshot);
}

void ChatAttachmentMenuPopup::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    NavigatorSurface::keyPressEvent(event);
}
