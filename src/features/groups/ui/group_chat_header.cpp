/*
 * Lays out a chat's title bar: avatar, name and subtitle in one clickable area, then the call
 * buttons and the menu. It holds no chat logic: the owner pushes in texts through the setters, and
 * clicks leave as signals. The clickable area is a plain widget, so its clicks are caught by an
 * event filter on this header.
 */
#include "features/groups/ui/group_chat_header.h"

#include "utils/text_cap.h"
#include "widgets/clamped_label.h"
#include "widgets/colored_avatar.h"
#include "widgets/desktop_glass_context_menu.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/header_glyph_button.h"
#include "widgets/shell_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void setGroupHeaderInk(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

} // namespace

// Each pair is the label shown and the value menuChosen sends; the menu lists them in this order.
// Receivers depend on the second text, so a label can be reworded without touching them.
const QList<std::pair<QString, QString>> GroupChatHeader::kMenuEntries{
    {QStringLiteral("Search"), QStringLiteral("search")},
    {QStringLiteral("Media"), QStringLiteral("media")},
    {QStringLiteral("Group Info"), QStringLiteral("group_info")},
    {QStringLiteral("Mute Notifications"), QStringLiteral("mute")},
    {QStringLiteral("Archive"), QStringLiteral("archive")},
};

GroupChatHeader::GroupChatHeader(bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark), _groupArea(new QWidget), _groupRow(new QHBoxLayout(_groupArea)), _title(new ClampedLabel(QString(), 1)),
      _subtitle(new QLabel), _voice(new HeaderGlyphButton(ShellGlyph::phone, QStringLiteral("Voice call"), dark)),
      _video(new HeaderGlyphButton(ShellGlyph::videoCamera, QStringLiteral("Video call"), dark)),
      _menu(new HeaderGlyphButton(ShellGlyph::moreVertical, QStringLiteral("More options"), dark))
{
    setObjectName(QStringLiteral("GroupChatHeader"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 13);
    row->setSpacing(4);
    _groupArea->setCursor(Qt::PointingHandCursor);
    // Routes the area's mouse events through eventFilter below.
    _groupArea->installEventFilter(this);
    _groupRow->setContentsMargins(0, 0, 0, 0);
    _groupRow->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    const TextStyle titleStyle = DesktopTypography::_sans(dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21), 600, 16);
    _title->setFont(titleStyle.font);
    setGroupHeaderInk(_title, titleStyle.color);
    // Names are user text: as plain text, "<b>Team</b>" shows literally instead of being rendered
    // as markup.
    _title->setTextFormat(Qt::PlainText);
    // Only the font is used from this style; setSubtitle sets the colour.
    _subtitle->setFont(DesktopTypography::_sans(Qt::gray, 400, 12).font);
    _subtitle->setTextFormat(Qt::PlainText);
    texts->addStretch(1);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    texts->addStretch(1);
    _groupRow->addLayout(texts, 1);
    row->addWidget(_groupArea, 1);
    row->addWidget(_voice);
    row->addWidget(_video);
    row->addWidget(_menu);
    // The same 12 and 13 as the row's margins, so the avatar fits exactly. Change both together.
    setFixedHeight(12 + kAvatarSize + 13);

    connect(_voice, &QToolButton::clicked, this, [this] { Q_EMIT callRequested(QStringLiteral("voice")); });
    connect(_video, &QToolButton::clicked, this, [this] { Q_EMIT callRequested(QStringLiteral("video")); });
    connect(_menu, &QToolButton::clicked, this, [this] {
        QList<DesktopGlassMenuItem> items;
        for (const std::pair<QString, QString> &entry : kMenuEntries) {
            DesktopGlassMenuItem item;
            item.label = entry.first;
            // The entry holds a guarded pointer and its own copy of the value, so a tap after the
            // header is gone does nothing.
            item.onTap = [self = QPointer<GroupChatHeader>(this), value = entry.second] {
                if (self)
                    Q_EMIT self->menuChosen(value);
            };
            items.append(std::move(item));
        }
        // Opens at the button's lower left corner, in screen coordinates.
        DesktopGlassContextMenu::open(this, _menu->mapToGlobal(QPoint(0, _menu->height())), items);
    });
}

// The title is set on each call, but the avatar is rebuilt only when the name or address differs,
// so repeated updates with the same values keep the existing one.
void GroupChatHeader::setGroup(const QString &wholeName, const QString &avatarUrl)
{
    // A name can be megabytes long: the header measures and keys one line of it.
    const QString name = capLineText(wholeName);
    _title->setText(name);
    // The name is part of the key because the avatar is built from it too. The newline separates
    // the two parts and keeps the key from being empty even when both are.
    const QString key = name + u'\n' + avatarUrl;
    if (key == _avatarKey)
        return;
    _avatarKey = key;
    // Deleting the widget also takes it out of the row, so the new one can go in at position 0. On
    // the first call there may be none, and deleting null does nothing.
    delete _avatar;
    _avatar = new ColoredAvatar(name, kAvatarSize / 2.0, avatarUrl.isEmpty() ? QUrl() : QUrl(avatarUrl));
    _avatar->setFixedSize(kAvatarSize, kAvatarSize);
    // Clicks pass through to the area behind, so the avatar opens the info like the texts do.
    _avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    _groupRow->insertWidget(0, _avatar);
}

void GroupChatHeader::setSubtitle(const QString &text, bool accent)
{
    _accent = accent;
    setGroupHeaderInk(_subtitle, accent ? QColor::fromRgba(DesktopShellColors::accent) : (_dark ? QColor(0x8D, 0x99, 0xA0) : QColor(0x66, 0x77, 0x81)));
    _subtitle->setText(text);
}

void GroupChatHeader::setCallsShown(bool shown)
{
    _voice->setVisible(shown);
    _video->setVisible(shown);
}

QString GroupChatHeader::title() const
{
    return _title->text();
}

QString GroupChatHeader::subtitleText() const
{
    return _subtitle->text();
}

// Asks whether the button would show if this header did, so the answer holds before the window is
// visible. One button is enough, as setCallsShown switches both together.
bool GroupChatHeader::showsCalls() const
{
    return _voice->isVisibleTo(this);
}

bool GroupChatHeader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _groupArea && event->type() == QEvent::MouseButtonPress)
        return true; // so that the release comes here too
    // The type is tested before the cast, which is valid only for a mouse event. Releases of other
    // buttons go on to the base class.
    if (watched == _groupArea && event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        Q_EMIT infoRequested();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void GroupChatHeader::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), _dark ? QColor(0x20, 0x2C, 0x33) : QColor(0xF0, 0xF2, 0xF5));
    // Drawn after the ground, on the last row of pixels, which lies inside the bottom margin and
    // so clear of the avatar.
    painter.fillRect(QRect(0, height() - 1, width(), 1), _dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xE9, 0xED, 0xEF));
}
