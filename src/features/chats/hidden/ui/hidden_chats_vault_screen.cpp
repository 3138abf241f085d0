/*
 * Shows the locked chats as a list whose content widget is rebuilt as a whole from two fields, the
 * loading flag and the list. reload() raises the flag, draws the progress indicator, waits for the
 * hidden ids and the conversations, and draws again with what lockedOnly() picks from them.
 * Clicking a row leads to open(), which passes the id on and asks to be closed; the row's button
 * leads to unlock(), which ends in another reload(). Both coroutines hold a QPointer to the
 * screen, because it may be closed while they wait.
 */
#include "features/chats/hidden/ui/hidden_chats_vault_screen.h"

#include "core/async/launch.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/chats/hidden/hidden_chat_vault_source.h"
#include "widgets/account_page.h"
#include "widgets/clickable_frame.h"
#include "widgets/colored_avatar.h"
#include "widgets/desktop_theme.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

HiddenChatsVaultScreen::HiddenChatsVaultScreen(HiddenChatsDeps deps, QWidget *parent) : QWidget(parent), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("HiddenChatsVaultScreen"));
    auto *page = new AccountPage(_deps.theme, QStringLiteral("vaultPage"), QStringLiteral("Locked chats"), this);
    // The screen doesn't close itself: the back button and open() both emit closeRequested, and
    // whoever shows the screen acts on it.
    connect(page, &AccountPage::backRequested, this, &HiddenChatsVaultScreen::closeRequested);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
    auto *body = new QWidget;
    _body = new QVBoxLayout(body);
    _body->setContentsMargins(0, 0, 0, 0);
    page->setContent(body);
    // `_loading` starts as true, so this first drawing gives the progress indicator and not the
    // empty-list message.
    render();
    launchGuarded(reload(), QStringLiteral("Vault load"));
}

QCoro::Task<> HiddenChatsVaultScreen::reload()
{
    QPointer<HiddenChatsVaultScreen> self(this);
    _loading = true;
    render();
    // Both references are taken before the first wait. There is no check between the two waits
    // below that the screen still exists, so `_deps` must not be read there.
    HiddenChatService &service = _deps.service;
    HiddenChatVaultSource &source = _deps.vaultSource;
    std::optional<QString> failure;
    QList<ConversationSummary> locked;
    try {
        const QList<qint64> hidden = co_await service.hiddenConversationIds();
        const QList<ConversationSummary> all = co_await source.conversations();
        locked = HiddenChatVaultSource::lockedOnly(all, hidden);
    } catch (...) {
        // Only noted here and shown further down, after the check that there is still a screen to
        // show it on.
        failure = describeException(std::current_exception());
    }
    if (!stillAlive(self))
        co_return;
    _loading = false;
    _locked = locked;
    render();
    if (failure)
        SnackbarHelper::showError(this, QStringLiteral("Failed to load hidden chats: ") + *failure);
}

void HiddenChatsVaultScreen::open(qint64 conversationId)
{
    // The callback may be unset, and calling an empty std::function throws.
    if (_deps.openConversation)
        _deps.openConversation(conversationId);
    Q_EMIT closeRequested();
}

QCoro::Task<> HiddenChatsVaultScreen::unlock(qint64 conversationId)
{
    QPointer<HiddenChatsVaultScreen> self(this);
    // If this throws, neither the message nor the reload follows, and the row stays in the list.
    co_await _deps.service.unhideConversation(conversationId);
    if (!stillAlive(self))
        co_return;
    SnackbarHelper::showInfo(this, QStringLiteral("Chat moved back to inbox"));
    co_await reload();
}

void HiddenChatsVaultScreen::render()
{
    if (_content) {
        _body->removeWidget(_content);
        // Deletion waits for the event loop, so hide() takes the old content off the screen at
        // once. Deleting it directly would be risky, since unlock() starts from a click on a
        // button inside it.
        _content->hide();
        _content->deleteLater();
    }
    // Loading is tested first, so a reload shows the indicator even while `_locked` still holds
    // the earlier rows.
    if (_loading) {
        _content = AccountPage::progressIndicator(this);
    } else if (_locked.isEmpty()) {
        _content = AccountPage::centredMessage({}, {QStringLiteral("No locked chats")}, this);
    } else {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 8, 0, 8);
        rows->setSpacing(0);
        for (qsizetype i = 0; i < _locked.size(); ++i) {
            // Dividers stand only between rows: three chats get two of them.
            if (i > 0) {
                auto *divider = new QFrame(list);
                divider->setObjectName(QStringLiteral("rowDivider"));
                rows->addWidget(divider);
            }
            rows->addWidget(row(_locked.at(i), list));
        }
        // Takes up the spare height, so a short list stays at the top.
        rows->addStretch(1);
        _content = AccountPage::scrolling(list, this);
    }
    _body->addWidget(_content);
}

QWidget *HiddenChatsVaultScreen::row(const ConversationSummary &conversation, QWidget *parent)
{
    auto *frame = new ClickableFrame(parent);
    frame->setObjectName(QStringLiteral("lockedChat"));
    const QString name = conversation.otherUser.name;
    frame->setAccessibleName(name);
    frame->setCursor(Qt::PointingHandCursor);
    auto *line = new QHBoxLayout(frame);
    line->setContentsMargins(16, 10, 8, 10);
    line->setSpacing(12);
    // A letter avatar: the first letter of the name, "?" for none.
    const QString initial = name.trimmed().isEmpty() ? QStringLiteral("?") : name.trimmed().left(1).toUpper();
    line->addWidget(new ColoredAvatar(initial, 22, QUrl(), frame));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(AccountPage::label(name, "body", frame));
    QLabel *preview = AccountPage::label(QString(), "small", frame);
    // The label is created empty first because the cut needs its font: a preview wider than 360
    // pixels in that font ends in an ellipsis, and a missing one gives an empty line.
    preview->setText(preview->fontMetrics().elidedText(conversation.lastMessagePreview.value_or(QString()), Qt::ElideRight, 360));
    texts->addWidget(preview);
    line->addLayout(texts, 1);
    auto *unlockButton = new QToolButton(frame);
    unlockButton->setObjectName(QStringLiteral("unlockChat"));
    unlockButton->setToolTip(QStringLiteral("Unlock chat"));
    unlockButton->setAutoRaise(true);
    unlockButton->setIcon(ShellGlyphs::pixmap(ShellGlyph::lockOpen, 22, DesktopTheme::current().colors.icon, 2.0));
    unlockButton->setIconSize(QSize(22, 22));
    line->addWidget(unlockButton);
    // Copied for the two handlers, which outlive this call; `conversation` refers to an entry of
    // `_locked`, which a reload replaces.
    const qint64 id = conversation.id;
    connect(unlockButton, &QToolButton::clicked, this, [this, id] { launchGuarded(unlock(id), QStringLiteral("Vault unlock")); });
    connect(frame, &ClickableFrame::clicked, this, [this, id] { open(id); });
    return frame;
}

