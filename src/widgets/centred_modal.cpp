#include "widgets/centred_modal.h"

#include "widgets/desktop_glass_panel.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/theme_brightness.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Room kept between the card and the window's edges.
constexpr int kWindowMargin = 24;
constexpr QRgb kScrim = 0x8A000000;
constexpr QRgb kCenterModalScrim = 0x73000000;
// The card's shadow: dropped a little below it and blurred well past its edges.
constexpr int kShadowReach = 40;
constexpr int kShadowDrop = 12;
constexpr double kShadowSigma = 16;
constexpr double kCardRadius = 12;

} // namespace

CentredModal *CentredModal::open(QWidget *context, QWidget *content, bool dismissible)
{
    auto *modal = new CentredModal(context->window(), content, dismissible);
    modal->show();
    modal->raise();
    content->setFocus(Qt::PopupFocusReason);
    if (!content->hasFocus())
        modal->setFocus(Qt::PopupFocusReason);
    return modal;
}

CentredModal *CentredModal::topOf(QWidget *window)
{
    const QList<NavigatorSurface *> open = RootNavigator::stack(window);
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        if (auto *modal = qobject_cast<CentredModal *>(*it))
            return modal;
    return nullptr;
}

CentredModal *CentredModal::enclosing(const QWidget *content)
{
    for (QObject *up = content ? content->parent() : nullptr; up; up = up->parent())
        if (auto *modal = qobject_cast<CentredModal *>(up))
            return modal;
    return nullptr;
}

CentredModal::CentredModal(QWidget *window, QWidget *content, bool dismissible)
    : NavigatorSurface(window), _content(content), _dismissible(dismissible), _scrim(QColor::fromRgba(kScrim)),
      _windowMargins(kWindowMargin, kWindowMargin)
{
    setFocusPolicy(Qt::StrongFocus);
    content->setParent(this);
    window->installEventFilter(this);
    content->installEventFilter(this);
    layoutContent();
}

void CentredModal::finishWith(const QVariant &result)
{
    if (isClosed())
        return;
    Q_EMIT finished(result.isValid() ? result.toInt() : kNoAnswer);
    Q_EMIT answered(result);
    markClosed();
}

void CentredModal::setScrim(const QColor &color)
{
    _scrim = color;
    update();
}

void CentredModal::setWindowMargins(QSize margins)
{
    _windowMargins = margins;
    layoutContent();
}

void CentredModal::setAnchoredToBottom(bool bottom)
{
    _bottom = bottom;
    layoutContent();
}

void CentredModal::layoutContent()
{
    setGeometry(parentWidget()->rect());
    if (!_content)
        return;
    const QSize room = size() - 2 * _windowMargins;
    const QSize wanted = _content->sizeHint().expandedTo(_content->minimumSizeHint());
    const QSize fitted = wanted.boundedTo(_content->maximumSize()).boundedTo(room).expandedTo(QSize(0, 0));
    const int top = _bottom ? height() - fitted.height() : (height() - fitted.height()) / 2;
    _content->setGeometry(QRect(QPoint(0, 0), fitted).translated((width() - fitted.width()) / 2, top));
    makeShadow();
}

void CentredModal::makeShadow()
{
    const QRect card = _content ? _content->geometry() : QRect();
    if (card.isEmpty()) {
        _shadow = QImage();
        return;
    }
    const QPoint at = card.topLeft() - QPoint(kShadowReach, kShadowReach);
    if (_shadow.size() == card.size() + 2 * QSize(kShadowReach, kShadowReach)) {
        _shadowAt = at;
        return;
    }
    _shadow = QImage(card.size() + 2 * QSize(kShadowReach, kShadowReach), QImage::Format_ARGB32_Premultiplied);
    _shadow.fill(Qt::transparent);
    {
        QPainter p(&_shadow);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 110));
        p.drawRoundedRect(QRectF(QPointF(kShadowReach, kShadowReach + kShadowDrop), QSizeF(card.size())), kCardRadius, kCardRadius);
    }
    blurImage(_shadow, kShadowSigma);
    _shadowAt = at;
}

bool CentredModal::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        layoutContent();
    if (event->type() == QEvent::LayoutRequest && watched == _content)
        layoutContent();
    return QWidget::eventFilter(watched, event);
}

void CentredModal::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), _scrim);
    if (!_shadow.isNull())
        p.drawImage(_shadowAt, _shadow);
}

void CentredModal::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (_dismissible && _content && !_content->geometry().contains(event->position().toPoint()))
        dismiss();
}

void CentredModal::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && _dismissible) {
        dismiss();
        return;
    }
    event->ignore();
}

namespace {

// Holds a modal's screen at its full width and at least the height its rows need, and scrolls
// it where the window leaves less (a short window, a large scale factor): squeezed, the rows
// would be drawn over each other. A screen that fits fills the card as before, and one that
// scrolls a list of its own keeps that list as its only scroll bar.
class ModalScreenScroll : public QScrollArea {
public:
    ModalScreenScroll(QWidget *screen, QWidget *parent) : QScrollArea(parent)
    {
        setObjectName(QStringLiteral("modalScreenScroll"));
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus); // no tab stop of its own in front of the screen's fields
        viewport()->setAutoFillBackground(false);
        const bool fillsItsBackground = screen->autoFillBackground();
        setWidget(screen);
        screen->setAutoFillBackground(fillsItsBackground); // setWidget turns it on; the card paints behind the screen
    }

    // The screen's own wish, not QScrollArea's capped guess, so the card opens at the screen's size.
    [[nodiscard]] QSize sizeHint() const override { return widget()->sizeHint(); }

protected:
    // Receives the viewport's resizes, including the one a scroll bar coming or going causes.
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        fitScreen();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            fitScreen();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // The bar is decided here rather than left to QScrollArea, whose own decision lags by an
    // event and briefly shows an empty bar over a screen that fits.
    void fitScreen()
    {
        QWidget *screen = widget();
        // Judged at the width the screen has without the bar: a screen that only needs the bar
        // because the bar narrows it (wrapping rows) must not keep it.
        const int barWidth = verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn ? verticalScrollBar()->width() : 0;
        const bool scrolls = neededHeight(viewport()->width() + barWidth) > viewport()->height();
        setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        const int width = viewport()->width();
        screen->resize(width, std::max(viewport()->height(), neededHeight(width)));
    }

    [[nodiscard]] int neededHeight(int width) const
    {
        const QWidget *screen = widget();
        int needed = std::max(screen->minimumSizeHint().height(), screen->minimumHeight());
        if (const QLayout *layout = screen->layout(); layout && layout->hasHeightForWidth())
            needed = std::max(needed, layout->totalMinimumHeightForWidth(width)); // wrapped text grows as the card narrows
        return needed;
    }
};

// The modal header's close button: a cross glyph with the tooltip "Close".
class ModalCloseButton : public QAbstractButton {
public:
    ModalCloseButton(bool dark, QWidget *parent) : QAbstractButton(parent), _dark(dark)
    {
        setObjectName(QStringLiteral("modalCloseButton"));
        setToolTip(QStringLiteral("Close"));
        setAccessibleName(QStringLiteral("Close"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        ShellGlyphs::paint(p, ShellGlyph::close, QRectF(8, 8, 24, 24), QColor::fromRgba(_dark ? 0xB3FFFFFF : 0xFF54656F));
    }

private:
    bool _dark;
};

} // namespace

DesktopCenterModalPanel::DesktopCenterModalPanel(const QString &title, QWidget *screen, int maxWidth, double maxHeightFraction,
                                                 const QList<QWidget *> &headerActions, bool dark, QWidget *window)
    : _screen(screen), _close(new ModalCloseButton(dark, this)), _maxWidth(maxWidth), _maxHeightFraction(maxHeightFraction), _dark(dark),
      _window(window)
{
    setObjectName(QStringLiteral("desktopCenterModal"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 14, 8, 12);
    header->setSpacing(4);
    auto *titleLabel = new QLabel(title, this);
    titleLabel->setObjectName(QStringLiteral("modalTitle"));
    const TextStyle style = DesktopTypography::_sans(QColor::fromRgba(dark ? 0xFFFFFFFF : 0xDD000000), 600, 17);
    titleLabel->setFont(style.font);
    QPalette pal = titleLabel->palette();
    pal.setColor(QPalette::WindowText, style.color);
    titleLabel->setPalette(pal);
    header->addWidget(titleLabel, 1);
    for (QWidget *action : headerActions) {
        action->setParent(this);
        header->addWidget(action);
    }
    header->addWidget(_close);
    column->addLayout(header);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, QColor::fromRgba(dark ? 0x14FFFFFF : 0xFFE9EDEF));
    divider->setPalette(line);
    column->addWidget(divider);
    column->addWidget(new ModalScreenScroll(screen, this), 1);
    connect(_close, &QAbstractButton::clicked, this, [this] {
        if (CentredModal *modal = CentredModal::enclosing(this))
            modal->dismiss();
    });
    if (_window)
        _window->installEventFilter(this);
    fitToWindow();
}

QSize DesktopCenterModalPanel::sizeHint() const
{
    return {_maxWidth, QWidget::sizeHint().height()};
}

void DesktopCenterModalPanel::fitToWindow()
{
    const int windowHeight = _window ? _window->height() : 0;
    setMaximumSize(_maxWidth, static_cast<int>(windowHeight * _maxHeightFraction));
}

bool DesktopCenterModalPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The height limit follows the window before the modal lays the card out again.
    if (watched == _window && event->type() == QEvent::Resize)
        fitToWindow();
    return QWidget::eventFilter(watched, event);
}

void DesktopCenterModalPanel::resizeEvent(QResizeEvent *)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void DesktopCenterModalPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(_dark ? 0xFF111B21 : 0xFFFFFFFF));
    p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
}

CentredModal *openDesktopCenterModal(QWidget *context, const QString &title, QWidget *screen, int maxWidth, double maxHeightFraction,
                                     const QList<QWidget *> &headerActions)
{
    QWidget *window = context->window();
    auto *panel = new DesktopCenterModalPanel(title, screen, maxWidth, maxHeightFraction, headerActions, isDarkContext(context), window);
    CentredModal *modal = CentredModal::open(window, panel);
    modal->setScrim(QColor::fromRgba(kCenterModalScrim));
    modal->setWindowMargins(QSize(32, 24));
    return modal;
}

QCoro::Task<std::optional<QVariant>> showSettingsDetailModal(QWidget *context, QWidget *screen, QString title, int maxWidth)
{
    return showDesktopCenterModal<QVariant>(context, std::move(title), screen, maxWidth, 0.88);
}
