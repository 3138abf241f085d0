#include "features/ai/ui/ai_chat_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/logging/log_categories.h"
#include "features/ai/ai_conversation.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/progress_ring.h"
#include "widgets/section_state_page.h"
#include "widgets/side_nav_buttons.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kDefaultTitle = QStringLiteral("Corvessa AI");
const QString kNoErrorText = QStringLiteral("Failed to start AI chat");

QPixmap assistantIcon(int size)
{
    QPixmap picture(size * 2, size * 2);
    picture.setDevicePixelRatio(2.0);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset so that the sparkle past the corner stays inside the picture.
    CorvessaAiIcon::paint(painter, QRectF(size * 0.1, size * 0.1, size * 0.8, size * 0.8), false);
    return picture;
}

} // namespace

AiChatScreen::AiChatScreen(Deps deps, bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _dark(dark), _stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("AiChatScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, DesktopShellColors::chatThreadBackground(this, dark));
    setPalette(palette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_stack);

    const QColor muted = SectionStatePage::mutedColor(dark);
    _unavailablePage = SectionStatePage::make(
        {SectionStatePage::infoIcon(SectionStatePage::kIconSize, muted), QStringLiteral("AI Assistant is unavailable"), QStringLiteral("This feature is not available at the moment."), {}},
        dark);
    _loadingPage = ProgressRing::centredPage();
    QPushButton *retryButton = SectionStatePage::accentButton(QStringLiteral("Retry"));
    retryButton->setObjectName(QStringLiteral("aiChatRetry"));
    connect(retryButton, &QPushButton::clicked, this, &AiChatScreen::retry);
    SectionStateParts error{assistantIcon(SectionStatePage::kIconSize), kNoErrorText, QString(), {retryButton}};
    error.titleSize = 16;
    _errorPage = SectionStatePage::make(error, dark);
    _errorLabel = _errorPage->findChild<QLabel *>(QStringLiteral("sectionStateTitle"));
    for (QWidget *page : {_unavailablePage, _loadingPage, _errorPage})
        _stack->addWidget(page);

    _deps.watchFlags(this, [this] { onFlagsChanged(); });
    showState();
    // The lookup waits for the first frame.
    QTimer::singleShot(0, this, &AiChatScreen::retry);
}

QString AiChatScreen::errorText() const
{
    return _errorLabel->text();
}

void AiChatScreen::retry()
{
    launchGuarded(initializeAiChat(), QStringLiteral("AI chat"));
}

void AiChatScreen::onFlagsChanged()
{
    // Flags that arrive after a lookup gave up on them start the lookup; nothing failed.
    if (_stoppedOnFlag && _deps.flagEnabled(kFeatureFlag)) {
        retry();
        return;
    }
    showState();
}

QCoro::Task<> AiChatScreen::initializeAiChat()
{
    QPointer<AiChatScreen> self(this);
    if (!_deps.flagEnabled(kFeatureFlag)) {
        _stoppedOnFlag = true;
        _loading = false;
        showState();
        co_return;
    }
    _stoppedOnFlag = false;
    _loading = true;
    _errorMessage.reset();
    showState();
    // Copied: the pane may close while the lookup runs.
    const Deps deps = _deps;
    try {
        const qint64 id = co_await fetchAiConversationId(deps.api);
        if (!stillAlive(self))
            co_return;
        ConversationSummary conversation = co_await deps.conversation(id);
        if (!stillAlive(self))
            co_return;
        // The main screen follows the shared selection; it may replace this pane at once.
        deps.select(id);
        if (!stillAlive(self))
            co_return;
        _conversation = std::move(conversation);
        _loading = false;
        showState();
        co_return;
    } catch (...) {
        qCDebug(lcChats).noquote() << QStringLiteral("Error initializing AI chat: ") + describeException(std::current_exception());
    }
    if (!stillAlive(self))
        co_return;
    _loading = false;
    _errorMessage = kFailureText;
    showState();
    SnackbarHelper::showError(this, kFailureText);
}

void AiChatScreen::showState()
{
    if (!_deps.flagEnabled(kFeatureFlag)) {
        _view = View::unavailable;
        _stack->setCurrentWidget(_unavailablePage);
    } else if (_loading) {
        _view = View::loading;
        _stack->setCurrentWidget(_loadingPage);
    } else if (!_conversation) {
        _view = View::error;
        _errorLabel->setText(_errorMessage.value_or(kNoErrorText));
        _stack->setCurrentWidget(_errorPage);
    } else {
        _view = View::chat;
        showChat();
    }
}

void AiChatScreen::showChat()
{
    const QString key = QStringLiteral("ai-chat-") + QString::number(_conversation->id);
    if (!_chatView || _chatKey != key) {
        delete _chatView;
        const User &peer = _conversation->otherUser;
        // "Unknown" is what the user record makes of a peer with no name at all.
        const QString title = peer.name.isEmpty() || peer.name == u"Unknown" ? kDefaultTitle : peer.name;
        _chatView = _deps.chatView(*_conversation, title, _dark, _stack);
        _chatKey = key;
        _stack->addWidget(_chatView);
    }
    _stack->setCurrentWidget(_chatView);
}
