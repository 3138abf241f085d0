#include "features/quick_replies/ui/quick_replies_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/quick_replies/quick_replies_repository.h"
#include "features/quick_replies/ui/quick_reply_dialogs.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

namespace {

constexpr QRgb kDeleteRed = 0xFFE53935;
constexpr int kMessageLines = 2;

QLabel *textLabel(const QString &text, const TextStyle &style, Qt::Alignment alignment = Qt::AlignCenter)
{
    auto *label = new QLabel(text);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setAlignment(alignment);
    return label;
}

QLabel *iconLabel(ShellGlyph glyph, int size, const QColor &color)
{
    auto *label = new QLabel;
    label->setPixmap(ShellGlyphs::pixmap(glyph, size, color, 2.0));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton *toolButton(ShellGlyph glyph, const QString &name, const QColor &color)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setAccessibleName(name);
    button->setIcon(QIcon(ShellGlyphs::pixmap(glyph, 20, color, 2.0)));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QWidget *centredPage(std::initializer_list<QWidget *> parts)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    for (QWidget *part : parts)
        column->addWidget(part, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

// The message cut to two lines of `width`, the second ending in an ellipsis when more follows.
QString twoLines(const QString &message, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString rest = message.simplified();
    while (!rest.isEmpty() && lines.size() < kMessageLines) {
        if (lines.size() == kMessageLines - 1 || metrics.horizontalAdvance(rest) <= width) {
            lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            break;
        }
        // The longest start of the rest that fits, broken at a space where there is one.
        int fit = static_cast<int>(rest.size());
        while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > width)
            --fit;
        const int space = static_cast<int>(rest.left(fit + 1).lastIndexOf(u' '));
        const int cut = space > 0 ? space : fit;
        lines.append(rest.left(cut));
        rest = rest.mid(cut).trimmed();
    }
    return lines.join(u'\n');
}

} // namespace

QuickRepliesScreen::QuickRepliesScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), _container(container), _dark(DesktopTheme::isDark()), _stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("QuickRepliesScreen"));
    const QColor muted = _dark ? QColor(0xAE, 0xBA, 0xC1) : QColor(0x54, 0x65, 0x6F);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    content->setMaximumWidth(kMaxContentWidth);
    outer->addWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 10, 0);
    QLabel *title = textLabel(QStringLiteral("Quick Replies"), DesktopTypography::sectionTitle(_dark), Qt::AlignLeft | Qt::AlignVCenter);
    _add = toolButton(ShellGlyph::plus, QStringLiteral("Add"), muted);
    _add->setObjectName(QStringLiteral("quickRepliesAdd"));
    header->addWidget(title, 1);
    header->addWidget(_add);
    column->addLayout(header);
    connect(_add, &QToolButton::clicked, this, [this] { showAddEditDialog(); });

    _loading = centredPage({new ProgressRing(32)});
    auto *retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("quickRepliesRetry"));
    connect(retry, &QPushButton::clicked, this, &QuickRepliesScreen::loadQuickReplies);
    const TextStyle body = DesktopTypography::listSubtitle(false, _dark);
    _failure = textLabel(QString(), body);
    _failure->setObjectName(QStringLiteral("quickRepliesError"));
    _failure->setWordWrap(true);
    _failed = centredPage({_failure, retry});
    _empty = centredPage({iconLabel(ShellGlyph::reply, 56, muted), textLabel(QStringLiteral("No quick replies yet"), DesktopTypography::listTitle(false, _dark)),
                          textLabel(QStringLiteral("Tap + to add one"), body)});
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *cards = new QWidget;
    _cards = new QVBoxLayout(cards);
    _cards->setContentsMargins(12, 4, 12, 12);
    _cards->setSpacing(8);
    scroll->setWidget(cards);
    cards->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    _list = scroll;
    for (QWidget *page : {_loading, _failed, _empty, _list})
        _stack->addWidget(page);
    column->addWidget(_stack, 1);
    loadQuickReplies();
}

QString QuickRepliesScreen::errorText() const
{
    return _failure->text();
}

void QuickRepliesScreen::show(View view)
{
    _view = view;
    _stack->setCurrentWidget(view == View::loading ? _loading : view == View::failed ? _failed : view == View::empty ? _empty : _list);
}

void QuickRepliesScreen::loadQuickReplies()
{
    show(View::loading);
    launchGuarded(load(), QStringLiteral("Load quick replies"));
}

QCoro::Task<> QuickRepliesScreen::load()
{
    QPointer<QuickRepliesScreen> self(this);
    const quint64 generation = ++_generation;
    std::optional<QList<QuickReply>> replies;
    QString failure;
    try {
        replies = co_await _container.read(quickRepliesRepositoryProvider).getQuickReplies();
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    if (!stillAlive(self) || generation != _generation)
        co_return;
    if (!replies) {
        _failure->setText(QStringLiteral("Error: ") + failure);
        show(View::failed);
        co_return;
    }
    _replies = *replies;
    rebuildList();
    show(_replies.isEmpty() ? View::empty : View::list);
}

void QuickRepliesScreen::rebuildList()
{
    while (QLayoutItem *item = _cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor muted = _dark ? QColor(0xAE, 0xBA, 0xC1) : QColor(0x54, 0x65, 0x6F);
    const TextStyle messageStyle = DesktopTypography::listSubtitle(false, _dark);
    const int messageWidth = std::max(160, std::min(width(), kMaxContentWidth) - 200);
    for (const QuickReply &reply : std::as_const(_replies)) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("quickReplyCard-") + QString::number(reply.id));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 12px; }")
                                .arg(card->objectName(), _dark ? QStringLiteral("#202C33") : QStringLiteral("#FFFFFF")));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(16, 10, 8, 10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(reply.title, DesktopTypography::listTitle(false, _dark), Qt::AlignLeft | Qt::AlignVCenter));
        QLabel *message = textLabel(twoLines(reply.message, QFontMetrics(messageStyle.font), messageWidth), messageStyle, Qt::AlignLeft | Qt::AlignTop);
        message->setObjectName(QStringLiteral("quickReplyMessage"));
        message->setToolTip(QString());
        texts->addWidget(message);
        row->addLayout(texts, 1);
        if (reply.useCount > 0) {
            QLabel *uses = textLabel(QString::number(reply.useCount) + u'x', messageStyle);
            uses->setObjectName(QStringLiteral("quickReplyUses"));
            row->addWidget(uses);
        }
        QToolButton *edit = toolButton(ShellGlyph::edit, QStringLiteral("Edit"), muted);
        edit->setObjectName(QStringLiteral("quickReplyEdit"));
        QToolButton *remove = toolButton(ShellGlyph::trash, QStringLiteral("Delete"), QColor::fromRgba(kDeleteRed));
        remove->setObjectName(QStringLiteral("quickReplyDelete"));
        row->addWidget(edit);
        row->addWidget(remove);
        connect(edit, &QToolButton::clicked, this, [this, reply] { showAddEditDialog(reply); });
        connect(remove, &QToolButton::clicked, this, [this, reply] { deleteQuickReply(reply); });
        _cards->addWidget(card);
    }
    _cards->addStretch(1);
}

void QuickRepliesScreen::showAddEditDialog(std::optional<QuickReply> reply)
{
    launchGuarded(addOrEdit(std::move(reply)), QStringLiteral("Quick reply dialog"));
}

void QuickRepliesScreen::deleteQuickReply(QuickReply reply)
{
    launchGuarded(remove(std::move(reply)), QStringLiteral("Delete quick reply"));
}

QCoro::Task<> QuickRepliesScreen::addOrEdit(std::optional<QuickReply> reply)
{
    QPointer<QuickRepliesScreen> self(this);
    QuickRepliesRepository &repository = _container.read(quickRepliesRepositoryProvider);
    // Plain locals: a conditional's temporaries inside a co_await expression are not safe here.
    const QString heading = reply ? QStringLiteral("Edit Quick Reply") : QStringLiteral("Add Quick Reply");
    const QuickReplyDraft initial = reply ? QuickReplyDraft{reply->title, reply->message} : QuickReplyDraft{};
    const std::optional<QuickReplyDraft> draft = co_await QuickReplyDialogs::askQuickReply(this, heading, initial);
    if (!draft || !stillAlive(self))
        co_return;
    try {
        if (reply)
            (void)co_await repository.updateQuickReply(reply->id, draft->title, draft->message);
        else
            (void)co_await repository.createQuickReply(draft->title, draft->message);
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(self, QStringLiteral("Failed: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    loadQuickReplies();
    SnackbarHelper::showSuccess(self, reply ? QStringLiteral("Quick reply updated") : QStringLiteral("Quick reply added"));
}

QCoro::Task<> QuickRepliesScreen::remove(QuickReply reply)
{
    QPointer<QuickRepliesScreen> self(this);
    QuickRepliesRepository &repository = _container.read(quickRepliesRepositoryProvider);
    const bool confirmed = co_await showDesktopConfirmDialog(this, QStringLiteral("Delete Quick Reply"),
                                                             QStringLiteral("Are you sure you want to delete this quick reply?"), QStringLiteral("Delete"), true);
    if (!confirmed || !stillAlive(self))
        co_return;
    try {
        co_await repository.deleteQuickReply(reply.id);
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(self, QStringLiteral("Failed to delete: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    loadQuickReplies();
    SnackbarHelper::showSuccess(self, QStringLiteral("Quick reply deleted"));
}
