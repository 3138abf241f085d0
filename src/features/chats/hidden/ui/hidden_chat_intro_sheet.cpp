/*
 * Builds a fixed-width sheet that introduces locked chats and asks whether to go on. Its two
 * buttons both end in `answered`, true for Continue and false for the close button; the sheet does
 * not close itself, so whoever shows it has to act on the signal.
 */
#include "features/chats/hidden/ui/hidden_chat_intro_sheet.h"

#include "widgets/account_page.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

HiddenChatIntroSheet::HiddenChatIntroSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("HiddenChatIntroSheet"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    // Set before the style sheet, since Qt does not restyle a widget by itself when a dynamic
    // property changes later.
    setProperty("accountPage", true);
    // The added rule names this class, so the rounded corners do not spread to the child widgets.
    setStyleSheet(AccountPage::styleSheet() + QStringLiteral("HiddenChatIntroSheet { border-radius: 16px; }"));
    setFixedWidth(420);
    auto *column = new QVBoxLayout(this);
    // The right margin is half the left one so that the close button sits nearer the corner. The
    // inner column adds the other 12, which leaves the text 24 from both sides and 420 - 48 = 372
    // wide.
    column->setContentsMargins(24, 12, 12, 24);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeIntro"));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    close->setIcon(ShellGlyphs::pixmap(ShellGlyph::close, 22, DesktopTheme::current().colors.icon, 2.0));
    close->setIconSize(QSize(22, 22));
    connect(close, &QToolButton::clicked, this, [this] { Q_EMIT answered(false); });
    top->addWidget(close);
    column->addLayout(top);
    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(0, 0, 12, 0);
    inner->setSpacing(12);
    inner->addWidget(AccountPage::icon(ShellGlyph::lock, 64, QColor::fromRgba(DesktopShellColors::accent), this), 0, Qt::AlignHCenter);
    QLabel *title = AccountPage::label(QStringLiteral("Keep this chat locked and hidden"), "heading", this);
    title->setAlignment(Qt::AlignCenter);
    inner->addWidget(title);
    QLabel *text = AccountPage::label(
        QStringLiteral("Use a secret code on this device to open locked chats. Locked chats stay separate from your main inbox."), "secondary", this);
    text->setAlignment(Qt::AlignCenter);
    inner->addWidget(text);
    inner->addSpacing(8);
    auto *go = new QPushButton(QStringLiteral("Continue"), this);
    go->setObjectName(QStringLiteral("primaryButton"));
    connect(go, &QPushButton::clicked, this, [this] { Q_EMIT answered(true); });
    inner->addWidget(go);
    column->addLayout(inner);
}
