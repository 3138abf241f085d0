/*
 * Builds the bar above a one-to-one chat: avatar, name with online dot, subtitle, call buttons and
 * menu. The view pushes state in through the setters, and the bar reports clicks only as signals,
 * taking no action of its own. The avatar does not exist until `setPeer` makes it, and is replaced
 * only when the title or picture address changes.
 */
#include "features/chats/ui/chat_view/chat_peer_header.h"

#include "utils/text_cap.h"
#include "widgets/clamped_label.h"
#include "widgets/colored_avatar.h"
#include "widgets/desktop_glass_context_menu.h"
#include "widgets/desktop_glass_popup.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/header_glyph_button.h"
#include "widgets/shell_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr QRgb kOnlineGreen = 0xFF25D366;

QColor greyText(bool dark)
{
    return dark ? QColor(0x8D, 0x99, 0xA0) : QColor(0x66, 0x77, 0x81);
}

// Changes one role in a copy of the label's palette and leaves its other colours alone;
// `WindowText` is the role a label draws its text with.
void setInk(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}


} // namespace

ChatPeerHeader::ChatPeerHeader(bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark), _peerArea(new QWidget), _peerRow(new QHBoxLayout(_peerArea)), _title(new ClampedLabel(QString(), 1)), _dot(new QWidget),
      _subtitleIcon(new QLabel), _subtitle(new QLabel), _voice(new HeaderGlyphButton(ShellGlyph::phone, QStringLiteral("Voice call"), dark)),
      _video(new HeaderGlyphButton(ShellGlyph::videoCamera, QStringLiteral("Video call"), dark)),
      _menu(new HeaderGlyphButton(ShellGlyph::moreVertical, QStringLiteral("More options"), dark))
{
    setObjectName(QStringLiteral("ChatPeerHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 13);
    row->setSpacing(4);

    _peerArea->setCursor(Qt::PointingHandCursor);
    // A plain widget has no click signal, so `eventFilter` makes one out of its mouse events.
    _peerArea->installEventFilter(this);
    _peerRow->setContentsMargins(0, 0, 0, 0);
    _peerRow->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    const TextStyle titleStyle = DesktopTypography::_sans(dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21), 600, 16);
    _title->setFont(titleStyle.font);
    setInk(_title, titleStyle.color);
    // The name is chosen by the peer: markup in it must show as typed and not be rendered.
    _title->setTextFormat(Qt::PlainText);
    _dot->setFixedSize(8, 8);
    _dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(QColor::fromRgba(kOnlineGreen).name()));
    _dot->hide();
    titleRow->addWidget(_title);
    titleRow->addWidget(_dot, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    auto *subtitleRow = new QHBoxLayout;
    subtitleRow->setSpacing(4);
    _subtitleIcon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::microphone, 14, QColor::fromRgba(kOnlineGreen), 2.0));
    _subtitleIcon->hide();
    _subtitle->setFont(DesktopTypography::_sans(Qt::gray, 400, 12).font);
    _subtitle->setTextFormat(Qt::PlainText);
    subtitleRow->addWidget(_subtitleIcon);
    subtitleRow->addWidget(_subtitle);
    subtitleRow->addStretch(1);
    // This stretch and the equal one at the end keep the two lines vertically centred beside the
    // avatar.
    texts->addStretch(1);
    texts->addLayout(titleRow);
    texts->addLayout(subtitleRow);
    texts->addStretch(1);
    _peerRow->addLayout(texts, 1);
    row->addWidget(_peerArea, 1);
    row->addWidget(_voice);
    row->addWidget(_video);
    row->addWidget(_menu);
    // The same 12 and 13 as the row's margins above; change them together, or the avatar no longer
    // fits exactly.
    setFixedHeight(12 + kAvatarSize + 13);

    connect(_voice, &QToolButton::clicked, this, [this] { Q_EMIT callRequested(QStringLiteral("voice")); });
    connect(_video, &QToolButton::clicked, this, [this] { Q_EMIT callRequested(QStringLiteral("video")); });
    connect(_menu, &QToolButton::clicked, this, [this] {
        QList<DesktopGlassMenuItem> items;
        for (const QString &entry : kMenuEntries) {
            DesktopGlassMenuItem item;
            item.label = entry;
            // Matched by its label, so rewording this entry in `kMenuEntries` alone would lose its
            // destructive look.
            item.isDestructive = entry == u"Delete chat";
            // The guard covers a header destroyed while the menu is still open; `entry` is copied
            // because the loop's reference does not outlive the click handler.
            item.onTap = [self = QPointer<ChatPeerHeader>(this), entry] {
                if (self)
                    Q_EMIT self->menuEntryChosen(entry);
            };
            items.append(std::move(item));
        }
        DesktopGlassContextMenu::open(this, _menu->mapToGlobal(QPoint(0, _menu->height())), items);
    });
}

void ChatPeerHeader::setPeer(const QString &wholeTitle, const QString &avatarUrl, bool online)
{
    // A peer's name can be megabytes long: the header measures and keys one line of it.
    const QString title = capLineText(wholeTitle);
    _title->setText(title);
    _dot->setVisible(online);
    // A call that changes only `online` yields the same key, so it updates the dot and keeps the
    // avatar as it is.
    const QString key = title + u'\n' + avatarUrl;
    if (key == _avatarKey)
        return;
    _avatarKey = key;
    // Deleting the widget also takes it out of the row's layout.
    delete _avatar;
    _avatar = new ColoredAvatar(title, kAvatarSize / 2.0, avatarUrl.isEmpty() ? QUrl() : QUrl(avatarUrl));
    _avatar->setFixedSize(kAvatarSize, kAvatarSize);
    // Lets clicks on the picture pass through to `_peerArea`, the only widget the event filter
    // watches.
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Index 0 puts the new avatar back to the left of the texts, which are in the row already.
    _peerRow->insertWidget(0, _avatar);
}

// Recording, typing and online show in green, other kinds in grey. `None` hides the label, and
// only recording shows the microphone.
void ChatPeerHeader::setSubtitle(const PeerPresence::Subtitle &subtitle)
{
    using Kind = PeerPresence::Subtitle::Kind;
    const bool green = subtitle.kind == Kind::Recording || subtitle.kind == Kind::Typing || subtitle.kind == Kind::Online;
    setInk(_subtitle, green ? QColor::fromRgba(kOnlineGreen) : greyText(_dark));
    _subtitle->setText(subtitle.text);
    _subtitle->setVisible(subtitle.kind != Kind::None);
    _subtitleIcon->setVisible(subtitle.kind == Kind::Recording);
}

void ChatPeerHeader::setCallsShown(bool shown)
{
    _voice->setVisible(shown);
    _video->setVisible(shown);
}

QString ChatPeerHeader::title() const
{
    return _title->text();
}

QString ChatPeerHeader::subtitleText() const
{
    // `isVisibleTo` asks whether the label would show if the header did, so the answer holds even
    // before the window is on screen.
    return _subtitle->isVisibleTo(this) ? _subtitle->text() : QString();
}

bool ChatPeerHeader::showsOnlineDot() const
{
    return _dot->isVisibleTo(this);
}

bool ChatPeerHeader::showsCalls() const
{
    // One button answers for both, as `setCallsShown` switches them together.
    return _voice->isVisibleTo(this);
}

bool ChatPeerHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _peerArea && event->type() == QEvent::MouseButtonPress)
        return true; // so that the release comes here too
    // Only the left button counts as a click; releases of other buttons go on to the base class.
    if (watched == _peerArea && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Q_EMIT peerAreaClicked();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ChatPeerHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), _dark ? QColor(0x20, 0x2C, 0x33) : QColor(0xF0, 0xF2, 0xF5));
    // The separating line takes the bottom pixel row, inside the 13-pixel margin and so clear of
    // the content.
    painter.fillRect(QRect(0, height() - 1, width(), 1), _dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE9, 0xED, 0xEF));
}
