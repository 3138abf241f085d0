#include "features/search/ui/desktop_sidebar_search_results.h"

#include "utils/text_cap.h"
#include "widgets/chat_avatar_images.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {
constexpr int kAvatar = 40;
}

SearchHitRow::SearchHitRow(SearchHit hit, bool dark, QWidget *parent) : QAbstractButton(parent), _hit(std::move(hit)), _dark(dark)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_hit.title);
    setFixedHeight(60);
}

void SearchHitRow::enterEvent(QEnterEvent *event)
{
    _hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void SearchHitRow::leaveEvent(QEvent *event)
{
    _hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SearchHitRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect body = rect().adjusted(8, 2, -8, -2);
    if (_hovered) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(_dark ? 0x0FFFFFFF : 0x0A000000));
        p.drawRoundedRect(body, 10, 10);
    }
    const QRect avatar(body.left() + 8, body.top() + (body.height() - kAvatar) / 2, kAvatar, kAvatar);
    p.drawImage(avatar, ChatAvatarImages::initials(capLineText(_hit.title), devicePixelRatioF()));
    const int x = avatar.right() + 12;
    const TextStyle title = DesktopTypography::listTitle(false, _dark);
    const TextStyle subtitle = DesktopTypography::listSubtitle(false, _dark);
    const int width = body.right() - 8 - x;
    p.setFont(title.font);
    p.setPen(title.color);
    const QRect titleBox(x, body.top() + 8, width, title.lineHeight());
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(title.font).elidedText(capLineText(_hit.title), Qt::ElideRight, width));
    p.setFont(subtitle.font);
    p.setPen(subtitle.color);
    const QRect subtitleBox(x, titleBox.bottom() + 3, width, subtitle.lineHeight());
    p.drawText(subtitleBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(subtitle.font).elidedText(capLineText(_hit.subtitle).simplified(), Qt::ElideRight, width));
}

DesktopSidebarSearchResults::DesktopSidebarSearchResults(bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark), _stack(new QStackedWidget(this)), _progress(new QWidget), _text(new QLabel), _hits(new QWidget)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);

    auto *progressLayout = new QVBoxLayout(_progress);
    auto *bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 4);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);

    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    _text->setMargin(24);
    const TextStyle style = DesktopTypography::listSubtitle(false, dark);
    _text->setFont(style.font);
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, style.color);
    _text->setPalette(palette);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(_hits);
    scroll->viewport()->setAutoFillBackground(false);
    _hits->setAutoFillBackground(false);
    _hitsLayout = new QVBoxLayout(_hits);
    _hitsLayout->setContentsMargins(0, 4, 0, 8);
    _hitsLayout->setSpacing(0);

    _stack->addWidget(_progress);
    _stack->addWidget(_text);
    _stack->addWidget(scroll);
    present(QString(), std::nullopt, false);
}

QString DesktopSidebarSearchResults::text() const
{
    return _text->text();
}

QList<SearchHitRow *> DesktopSidebarSearchResults::rows() const
{
    return _hits->findChildren<SearchHitRow *>();
}

QStringList DesktopSidebarSearchResults::sectionTitles() const
{
    QStringList titles;
    for (const QLabel *label : _hits->findChildren<QLabel *>())
        titles.append(label->text());
    return titles;
}

void DesktopSidebarSearchResults::present(const QString &trimmedQuery, const std::optional<SearchResults> &results, bool searching)
{
    if (searching) {
        _shown = Shown::progress;
        _stack->setCurrentWidget(_progress);
        return;
    }
    if (!results) {
        _shown = Shown::prompt;
        _text->setText(QStringLiteral("Type to search chats, contacts, and messages"));
        _stack->setCurrentWidget(_text);
        return;
    }
    if (results->isEmpty()) {
        _shown = Shown::none;
        _text->setText(QStringLiteral("No results for \u201C%1\u201D").arg(trimmedQuery));
        _stack->setCurrentWidget(_text);
        return;
    }
    _shown = Shown::hits;
    while (QLayoutItem *item = _hitsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    addSection(QStringLiteral("Chats"), results->chats);
    addSection(QStringLiteral("Contacts"), results->contacts);
    addSection(QStringLiteral("Groups"), results->groups);
    addSection(QStringLiteral("Messages"), results->messages);
    _hitsLayout->addStretch(1);
    _stack->setCurrentIndex(2);
}

void DesktopSidebarSearchResults::addSection(const QString &title, const QList<SearchHit> &hits)
{
    if (hits.isEmpty())
        return;
    auto *heading = new QLabel(title);
    const TextStyle style = DesktopTypography::_sans(QColor::fromRgba(DesktopShellColors::accent), 600, 13);
    heading->setFont(style.font);
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, style.color);
    heading->setPalette(palette);
    heading->setContentsMargins(18, 12, 18, 4);
    _hitsLayout->addWidget(heading);
    for (const SearchHit &hit : hits) {
        auto *row = new SearchHitRow(hit, _dark);
        connect(row, &QAbstractButton::clicked, this, [this, row] { choose(row->hit()); });
        _hitsLayout->addWidget(row);
    }
}

void DesktopSidebarSearchResults::choose(const SearchHit &hit)
{
    switch (hit.kind) {
    case SearchHit::Kind::chat:
        Q_EMIT conversationChosen(hit.id, std::nullopt);
        break;
    case SearchHit::Kind::message:
        if (hit.groupId)
            Q_EMIT groupChosen(*hit.groupId, hit.id);
        else if (hit.conversationId)
            Q_EMIT conversationChosen(*hit.conversationId, hit.id);
        break;
    case SearchHit::Kind::group:
        Q_EMIT groupChosen(hit.id, std::nullopt);
        break;
    case SearchHit::Kind::contact:
        Q_EMIT contactChosen(hit.id);
        break;
    }
}
