/*
 * Fills a stack with two lasting pages, an empty page with three action buttons and a page with a
 * title and subtitle, and adds at most one chat view beside them. The constructor builds both
 * pages, then calls showContent for "/chats" with no title, so the pane starts on the empty page.
 * From then on showContent picks what is on top, and on each change of content it sets the key,
 * the title and the current page together. A chat view is built on demand and dropped through
 * dropChatView before other content takes its place.
 */
#include "features/chats/ui/chat_main_pane.h"

#include "features/shortcuts/ui/desktop_shortcuts_hint.h"
#include "widgets/corvessa_doodle_background.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QLabel>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// `prefix` is compared with the start of a section path; `title` is the heading shown for a match.
struct SectionTitle {
    const char *prefix;
    const char *title;
};
// Searched in order and the first prefix that fits wins, so "/settings/privacy" shows "Settings".
// A path matched here also never gets a chat view, since showContent tests the same table before
// it builds one.
constexpr SectionTitle kSections[] = {{"/settings", "Settings"}, {"/world", "World"},   {"/mail", "Mail"},
                                      {"/ai", "AI"},             {"/calls", "Calls"},   {"/live-broadcast", "Live broadcast"},
                                      {"/status", "Status"}};

// The colour goes in through a copy of the label's palette, so its other colour roles keep their
// values.
void styleLabel(QLabel *label, const TextStyle &style)
{
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
}

// The button has no parent yet; it gets one when its layout is installed on the pane.
QToolButton *paneAction(ShellGlyph glyph, const QString &label, bool dark)
{
    auto *button = new QToolButton;
    button->setText(label);
    button->setAccessibleName(label);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    const QColor ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x3B, 0x4A, 0x54);
    button->setIcon(QIcon(ShellGlyphs::pixmap(glyph, 26, ink, 2.0)));
    button->setIconSize(QSize(26, 26));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(DesktopTypography::_sans(ink, 500, 13).font);
    // The style sheet colours the text and the hover background. The icon is a pixmap already
    // drawn in the same ink, so both must be given the colour.
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 6px; border-radius: 12px; }"
                                         "QToolButton:hover { background: %2; }")
                              .arg(ink.name(), dark ? QStringLiteral("#1F2C33") : QStringLiteral("#E9EDEF")));
    button->setFixedSize(96, 84);
    return button;
}

} // namespace

ChatMainPane::ChatMainPane(Preferences &prefs, bool dark, QWidget *parent)
    : QWidget(parent), _stack(new QStackedWidget(this)), _titled(new QWidget), _title(new QLabel), _subtitle(new QLabel)
{
    setObjectName(QStringLiteral("ChatMainPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);
    _empty = emptyPane(prefs, dark);
    // Parented to the page but not put in its column, so it takes no space from the labels.
    new CorvessaDoodleBackground(dark, _titled);
    auto *column = new QVBoxLayout(_titled);
    // Equal stretches above and below the labels keep them vertically centred.
    column->addStretch(1);
    styleLabel(_title, DesktopTypography::sectionTitle(dark));
    styleLabel(_subtitle, DesktopTypography::listSubtitle(false, dark));
    column->addWidget(_title);
    column->addWidget(_subtitle);
    column->addStretch(1);
    _stack->addWidget(_empty);
    _stack->addWidget(_titled);
    // Comes last because showContent needs `_empty` set and already in the stack to make it
    // current.
    showContent(QStringLiteral("/chats"), {});
}

// Returns the page without a parent, since the stack takes it over in the constructor. Also sets
// `_newChat`, which newChatAction() hands out.
QWidget *ChatMainPane::emptyPane(Preferences &prefs, bool dark)
{
    auto *pane = new QWidget;
    new CorvessaDoodleBackground(dark, pane);
    auto *column = new QVBoxLayout(pane);
    column->addStretch(1);
    auto *logo = new QLabel;
    logo->setPixmap(ShellGlyphs::pixmap(ShellGlyph::chatBubble, 96, QColor::fromRgba(DesktopShellColors::accent), devicePixelRatioF()));
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);
    auto *text = new QLabel(QStringLiteral("Select a conversation to start chatting"));
    // A local copy, so the smaller size and weight apply to this text alone.
    TextStyle style = DesktopTypography::sectionTitle(dark);
    style.font.setPixelSize(15);
    style.font.setWeight(QFont::Medium);
    styleLabel(text, style);
    column->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    _newChat = paneAction(ShellGlyph::personAdd, QStringLiteral("New chat"), dark);
    auto *newGroup = paneAction(ShellGlyph::groupAdd, QStringLiteral("New group"), dark);
    auto *archived = paneAction(ShellGlyph::archive, QStringLiteral("Archived"), dark);
    for (QToolButton *action : {_newChat, newGroup, archived})
        actions->addWidget(action);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addStretch(1);
    // Passes the button itself along, so that the receiver has a widget to anchor to; the other
    // two actions forward the click as a plain signal.
    connect(_newChat, &QToolButton::clicked, this, [this] { Q_EMIT newChatRequested(_newChat); });
    connect(newGroup, &QToolButton::clicked, this, &ChatMainPane::newGroupRequested);
    connect(archived, &QToolButton::clicked, this, &ChatMainPane::archivedRequested);
    new DesktopShortcutsHint(prefs, pane);
    return pane;
}

// The empty page's label is not kept in a member, so its text is repeated here and must match the
// one in emptyPane. Under a chat view `_title` is not visible but still holds the chat's title, so
// this works there too.
QString ChatMainPane::headline() const
{
    return _stack->currentWidget() == _empty ? QStringLiteral("Select a conversation to start chatting") : _title->text();
}

// removeWidget only takes the view out of the stack and does not delete it. deleteLater waits for
// the event loop, so a view whose own signal led here is not destroyed in the middle of its call.
// The pointer is cleared at once, and the caller then chooses the next page.
void ChatMainPane::dropChatView()
{
    if (!_chatView)
        return;
    _stack->removeWidget(_chatView);
    _chatView->deleteLater();
    _chatView = nullptr;
}

void ChatMainPane::showContent(const QString &section, const QString &chatTitle, const std::function<QWidget *()> &makeChatView,
                               const QString &chatKey)
{
    // The chat's own view needs a title, a factory and a section that is neither channels nor in
    // the table; otherwise the cases below decide.
    if (!chatTitle.isEmpty() && makeChatView && !section.startsWith(QLatin1String("/channels"))
        && std::none_of(std::begin(kSections), std::end(kSections), [&](const SectionTitle &entry) { return section.startsWith(QLatin1String(entry.prefix)); })) {
        // Set before the early return, so a renamed chat updates headline() while its view stays.
        _title->setText(chatTitle);
        // No page switch is needed: a view that still exists is the current page, because the
        // other paths drop it first.
        if (_chatView && _key == chatKey)
            return;
        dropChatView();
        _key = chatKey;
        _chatView = makeChatView();
        _stack->addWidget(_chatView);
        _stack->setCurrentWidget(_chatView);
        return;
    }
    dropChatView();
    // Sections come before the look at `chatTitle`, so "/calls" with a chat still selected shows
    // "Calls".
    for (const SectionTitle &entry : kSections) {
        if (section.startsWith(QLatin1String(entry.prefix))) {
            _key = QString::fromLatin1(entry.prefix);
            _title->setText(QString::fromLatin1(entry.title));
            _subtitle->clear();
            _stack->setCurrentWidget(_titled);
            return;
        }
    }
    if (section.startsWith(QLatin1String("/channels"))) {
        // The key tells only whether a channel is selected, not which one: two different channels
        // both give "channel".
        _key = chatTitle.isEmpty() ? QStringLiteral("channel-none") : QStringLiteral("channel");
        _title->setText(chatTitle.isEmpty() ? QStringLiteral("Select a channel to view") : chatTitle);
        _subtitle->clear();
        _stack->setCurrentWidget(_titled);
        return;
    }
    if (chatTitle.isEmpty()) {
        _key = QStringLiteral("empty-chat-pane");
        _stack->setCurrentWidget(_empty);
        return;
    }
    // Reached with a title but no factory: the title stands alone on the titled page, and
    // `chatKey` plays no part.
    _key = QStringLiteral("chat");
    _title->setText(chatTitle);
    _subtitle->clear();
    _stack->setCurrentWidget(_titled);
}
