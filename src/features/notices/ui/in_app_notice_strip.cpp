/*
 * Shows notices as cards: a single one by itself, several as pages with a row of dots below.
 * setNotices() stores the list, keeps the page number in range and rebuilds the widgets, while
 * swipes and setCurrentPage() only move between existing pages. _pages and _dots are set just when
 * there are two or more notices, and setCurrentPage() relies on that. The close button merely
 * emits dismissRequested(), so a card stays until setNotices() brings a list without it.
 */
#include "features/notices/ui/in_app_notice_strip.h"

#include "core/logging/log_categories.h"
#include "platform/files/url_opener.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

constexpr int kDotHeight = 6;
constexpr int kDotWide = 14;
constexpr int kDotGap = 3;
constexpr int kDotsAnimationMs = 180;
// How far, in pixels, a drag must go sideways to turn the page.
constexpr int kTurnDistance = 40;

struct CardLook {
    QColor background;
    QColor border;
};

// Any other style, "info" included, falls through to the primary colours, so an unknown style
// still gets a card. The colours are read when the card is built and kept until the next rebuild.
CardLook lookOf(const QString &style)
{
    const ColorScheme &scheme = DesktopTheme::current().scheme;
    const auto alpha = [](QColor colour, double opacity) {
        colour.setAlphaF(static_cast<float>(opacity));
        return colour;
    };
    if (style == QLatin1String("warning"))
        return {alpha(scheme.secondaryContainer, 0.85), alpha(scheme.secondary, 0.45)};
    if (style == QLatin1String("promo"))
        return {alpha(scheme.tertiaryContainer, 0.9), alpha(scheme.tertiary, 0.45)};
    return {alpha(scheme.primaryContainer, 0.55), alpha(scheme.primary, 0.35)};
}

// The rounded, edged surface of one card.
class NoticeCard : public QWidget {
public:
    explicit NoticeCard(CardLook look) : _look(look) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(_look.border, 1));
        painter.setBrush(_look.background);
        // The half pixels centre the 1-pixel pen on a pixel row, which keeps the edge sharp: at a
        // width of 300 the sides run at 8.5 and 291.5. The insets of 8 at the sides and 4 at the
        // top reappear in the margins set by card().
        painter.drawRoundedRect(QRectF(rect()).adjusted(8.5, 4.5, -8.5, -0.5), 12, 12);
    }

private:
    CardLook _look;
};

} // namespace

// One pill per page, the current one wide and in the primary colour; changes glide.
class PageDots : public QWidget {
public:
    PageDots(int count, QWidget *parent) : QWidget(parent), _count(count), _animation(new QVariantAnimation(this))
    {
        setFixedHeight(kDotHeight);
        _animation->setDuration(kDotsAnimationMs);
        connect(_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            // Holds fractions during a glide; paintEvent() derives widths and colours from it.
            _position = value.toDouble();
            update();
        });
    }
    void setCurrent(int page)
    {
        _animation->stop();
        // Starts from where the pills are now, not from the last target, so a change during a
        // glide goes on without a jump: at 0.4 with page 2 requested, it runs from 0.4 to 2.
        _animation->setStartValue(_position);
        _animation->setEndValue(static_cast<double>(page));
        _animation->start();
    }
    // Room for narrow pills with a gap on both sides, plus the extra width of one wide pill. Three
    // pages need 3 * (6 + 6) + 8 = 44 pixels.
    [[nodiscard]] QSize sizeHint() const override { return {_count * (kDotHeight + 2 * kDotGap) + (kDotWide - kDotHeight), kDotHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const ColorScheme &scheme = DesktopTheme::current().scheme;
        double x = (width() - sizeHint().width()) / 2.0;
        for (int i = 0; i < _count; ++i) {
            // 1 for the current page, 0 one page or more away.
            const double nearness = std::max(0.0, 1.0 - std::abs(_position - i));
            // Neighbours share the extra width during a glide. At position 0.25 page 0 has
            // nearness 0.75 and is 12 wide, page 1 has 0.25 and is 8 wide; together they keep the
            // 20 of one wide and one narrow pill, so the row does not shift.
            const double w = kDotHeight + (kDotWide - kDotHeight) * nearness;
            QColor colour = scheme.outlineVariant;
            const QColor primary = scheme.primary;
            // Each channel moves from the outline colour towards the primary one by the same share
            // as the width.
            colour.setRgbF(colour.redF() + (primary.redF() - colour.redF()) * static_cast<float>(nearness),
                           colour.greenF() + (primary.greenF() - colour.greenF()) * static_cast<float>(nearness),
                           colour.blueF() + (primary.blueF() - colour.blueF()) * static_cast<float>(nearness));
            painter.setBrush(colour);
            painter.drawRoundedRect(QRectF(x + kDotGap, 0, w, kDotHeight), kDotHeight / 2.0, kDotHeight / 2.0);
            x += w + 2 * kDotGap;
        }
    }

private:
    int _count;
    double _position = 0;
    QVariantAnimation *_animation;
};

InAppNoticeStrip::InAppNoticeStrip(UrlOpener &opener, bool dark, QWidget *parent) : QWidget(parent), _opener(opener), _dark(dark)
{
    setObjectName(QStringLiteral("InAppNoticeStrip"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    // Stays hidden until rebuild() has a notice to show.
    hide();
}

void InAppNoticeStrip::openAction(UrlOpener &opener, const QString &actionUrl)
{
    // Strict parsing refuses malformed text instead of repairing it. A file link or a web link
    // without a host is then ignored, and the log line leaves out the link itself.
    const QUrl url(actionUrl, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A notice comes from the network: it may send the user to a web page, never run a local handler.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        qCDebug(lcChats).noquote() << QStringLiteral("In-app notice action ignored: not a web link");
        return;
    }
    if (!opener.openUrl(url))
        qCDebug(lcChats).noquote() << QStringLiteral("In-app notice action: no browser took the link");
}

void InAppNoticeStrip::setNotices(const QList<InAppNotice> &notices)
{
    _notices = notices;
    // Keeps the position, not the notice: page 3 with a new list of two becomes page 1. The inner
    // max gives an empty list an upper bound of 0, since std::clamp needs a bound that is not
    // below the lower one.
    _page = std::clamp(_page, 0, std::max(0, static_cast<int>(notices.size()) - 1));
    rebuild();
}

void InAppNoticeStrip::setCurrentPage(int page)
{
    // Out-of-range pages are ignored, not clamped, so a swipe past the first or last page does
    // nothing.
    if (!_pages || page < 0 || page >= _pages->count() || page == _page)
        return;
    _page = page;
    _pages->setCurrentIndex(page);
    _dots->setCurrent(page);
}

void InAppNoticeStrip::rebuild()
{
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are deleted. _pages and _dots may point at those widgets and are reset right after.
    while (QLayoutItem *item = layout()->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    _pages = nullptr;
    _dots = nullptr;
    setVisible(!_notices.isEmpty());
    if (_notices.isEmpty())
        return;
    if (_notices.size() == 1) {
        layout()->addWidget(card(_notices.first()));
        return;
    }
    _pages = new QStackedWidget;
    // One height for all pages keeps the strip from changing size as they turn.
    _pages->setFixedHeight(kPagerHeight);
    for (const InAppNotice &notice : std::as_const(_notices))
        _pages->addWidget(card(notice));
    // Must follow the loop above, since a QStackedWidget ignores an index it has no page for.
    _pages->setCurrentIndex(_page);
    layout()->addWidget(_pages);
    _dots = new PageDots(static_cast<int>(_notices.size()), this);
    _dots->setCurrent(_page);
    layout()->addWidget(_dots);
}

QWidget *InAppNoticeStrip::card(const InAppNotice &notice)
{
    auto *card = new NoticeCard(lookOf(notice.style));
    card->setObjectName(QStringLiteral("notice:") + notice.noticeKey);
    auto *row = new QHBoxLayout(card);
    // The first number in each sum is the inset of the surface painted by NoticeCard, the second
    // the padding inside it; the bottom has padding alone.
    row->setContentsMargins(8 + 12, 4 + 10, 8 + 8, 10);
    row->setSpacing(6);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    const QColor strong = _dark ? QColor(Qt::white) : QColor(0x11, 0x1B, 0x21);
    QColor soft = _dark ? QColor(Qt::white) : QColor(0x11, 0x1B, 0x21);
    if (_dark)
        soft.setAlphaF(0.7F);
    const auto text = [](const QString &value, const TextStyle &style) {
        auto *label = new QLabel(value);
        // The text comes from the service. By default QLabel detects rich text and would render
        // markup found in it.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(style.font);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, style.color);
        label->setPalette(palette);
        return label;
    };
    // A title of nothing but blanks is left out, so it does not take up an empty line.
    if (notice.title && !notice.title->trimmed().isEmpty())
        column->addWidget(text(*notice.title, DesktopTypography::_sans(strong, 600, 14)));
    column->addWidget(text(notice.body, DesktopTypography::_sans(soft, 400, 13, 1.25)));
    if (notice.hasAction()) {
        column->addSpacing(8);
        auto *action = new QPushButton(*notice.actionLabel);
        action->setObjectName(QStringLiteral("noticeAction"));
        action->setFlat(true);
        action->setCursor(Qt::PointingHandCursor);
        action->setStyleSheet(QStringLiteral("QPushButton { color: %1; font-weight: 600; text-align: left; padding: 2px 0; border: none; }")
                                  .arg(DesktopTheme::current().scheme.primary.name()));
        // The URL is copied into the handler because the notice belongs to a list that
        // setNotices() replaces; hasAction() has already ensured that it is set.
        connect(action, &QPushButton::clicked, this, [this, url = *notice.actionUrl] { openAction(_opener, url); });
        column->addWidget(action, 0, Qt::AlignLeft);
    }
    // Keeps the text at the top when the fixed page height leaves room below it.
    column->addStretch(1);
    row->addLayout(column, 1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("noticeDismiss"));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Dismiss"));
    close->setAccessibleName(QStringLiteral("Dismiss"));
    close->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::close, 20, soft, 2.0)));
    close->setIconSize(QSize(20, 20));
    close->setFixedSize(28, 28);
    connect(close, &QToolButton::clicked, this, [this, key = notice.noticeKey] { Q_EMIT dismissRequested(key); });
    row->addWidget(close, 0, Qt::AlignTop);
    return card;
}

// Cards and labels do not accept mouse presses, so those travel up to the strip and can begin a
// swipe; the buttons keep theirs.
void InAppNoticeStrip::mousePressEvent(QMouseEvent *event)
{
    _pressAt = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void InAppNoticeStrip::mouseReleaseEvent(QMouseEvent *event)
{
    const int dx = event->position().toPoint().x() - _pressAt.x();
    // Dragging left moves forward: a press at x 200 released at 150 gives -50, which reaches the
    // distance of 40, so the next page opens. A shorter drag leaves the page as it is.
    if (std::abs(dx) >= kTurnDistance)
        setCurrentPage(_page + (dx < 0 ? 1 : -1));
    QWidget::mouseReleaseEvent(event);
}
