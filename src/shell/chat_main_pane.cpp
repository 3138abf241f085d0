/*
 * Fills the main area with one view at a time: a section's screen, a channel, a chat or a
 * placeholder. showContent turns the section and selection into a key and a maker, keeps the view
 * if the key is unchanged, and otherwise hands the new one to replace. That swaps at once, except
 * between two contents of the chat pane: there swapIn follows in a later pass of the event loop
 * and fades a picture of the old view over the new. While `_swapPending` is set, `_current` is
 * already the new view, though `_outgoing` is the one on screen.
 */
#include "shell/chat_main_pane.h"

#include "features/chats/ui/chat_pane_views.h"
#include "features/shortcuts/ui/desktop_shortcuts_hint.h"
#include "shell/section_screens.h"
#include "widgets/corvessa_doodle_background.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/flat_hover_button.h"
#include "widgets/packaged_pictures.h"
#include "widgets/shell_glyphs.h"

#include <QPainter>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <utility>

namespace {

constexpr int kLogoSize = 96;
constexpr int kActionCircle = 52;

// The colour goes into the palette's WindowText role, the one a label draws its plain text with.
void styleLabel(QLabel *label, const TextStyle &style)
{
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
}

// One circular action with its label under it.
QToolButton *paneAction(ShellGlyph glyph, const QString &label, bool dark)
{
    const QColor ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x3B, 0x4A, 0x54);
    auto *button = new FlatHoverButton({.ink = ink, .hoverFill = dark ? QColor(0x1F, 0x2C, 0x33) : QColor(0xE9, 0xED, 0xEF), .radius = 12, .padding = {4, 4, 4, 4}});
    button->setText(label);
    button->setAccessibleName(label);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    // The glyph sits in a filled circle of 52.
    QPixmap circle(kActionCircle * 2, kActionCircle * 2);
    circle.setDevicePixelRatio(2.0);
    circle.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is copied into the icon.
        QPainter painter(&circle);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dark ? QColor(0x20, 0x2C, 0x33) : QColor(0xFF, 0xFF, 0xFF));
        painter.drawEllipse(QRectF(0, 0, kActionCircle, kActionCircle));
        ShellGlyphs::paint(painter, glyph, QRectF(14, 14, 24, 24), QColor::fromRgba(DesktopShellColors::accent));
    }
    button->setIcon(QIcon(circle));
    button->setIconSize(QSize(kActionCircle, kActionCircle));
    button->setFont(DesktopTypography::_sans(ink, 500, 13).font);
    button->setFixedSize(96, 90);
    return button;
}

// The outgoing view's picture, drawn at the fade's opacity straight onto the pane: no picture of
// the pane's size made again for every frame of the fade, as an opacity effect would.
class FadingPicture final : public QWidget {
public:
    FadingPicture(QImage picture, QWidget *parent) : QWidget(parent), _picture(std::move(picture))
    {
        // Clicks go through to the incoming view, which can be used while the picture still fades.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setOpacity(double opacity)
    {
        _opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(_opacity);
        painter.drawImage(0, 0, _picture);
    }

private:
    QImage _picture;
    double _opacity = 1.0;
};

} // namespace

// A first view is put in at once and without a fade, since there is no earlier one to fade from.
ChatMainPane::ChatMainPane(SectionScreens &sections, ChatPaneViews &views, Preferences &prefs, bool dark, QWidget *parent)
    : QWidget(parent), _sections(sections), _views(views), _prefs(prefs), _dark(dark)
{
    setObjectName(QStringLiteral("ChatMainPane"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    showContent(QStringLiteral("/chats"), {});
}

ChatMainPane::~ChatMainPane() = default;

// Readies the canvas for the pane's present size and pixel ratio; swapIn later takes the outgoing
// view's picture with this same canvas.
bool ChatMainPane::prepareCrossFade()
{
    return _canvas.prepareBand(size(), devicePixelRatio());
}

// Covers both halves of a cross-fade: the wait for swapIn and the time the picture lies over the
// new view.
bool ChatMainPane::isCrossFading() const
{
    return _swapPending || !_fading.isNull();
}

// A section with a screen key comes first, then the channels, and whatever is left is the chat
// pane. Within the chat pane a selected conversation goes before a selected group.
void ChatMainPane::showContent(const QString &section, const ChatPaneSelection &selection)
{
    QString key;
    QString headline;
    // Making the view is put off until the key is known to differ, so asking for the same content
    // again builds nothing.
    std::function<QWidget *()> make;
    bool chatPane = false;
    if (const QString screen = SectionScreens::screenKey(section); !screen.isEmpty()) {
        key = screen;
        make = [this, section] { return _sections.create(section, _dark); };
    } else if (section.startsWith(QLatin1String("/channels"))) {
        if (selection.group) {
            const GroupSummary group = *selection.group;
            // The prefix keeps equal ids apart: channel 7, group 7 and conversation 7 have three
            // different keys.
            key = QStringLiteral("channel-") + QString::number(group.id);
            headline = group.name;
            make = [this, group, target = selection.groupScrollTarget] {
                return _views.groupView({group.id, group.name, group.avatarUrl, group.memberCount, target, [this] { Q_EMIT groupScrollHandled(); },
                                         group.type.value_or(QString()) == u"channel"},
                                        _dark, this);
            };
        } else {
            key = QStringLiteral("channel-placeholder");
            headline = QStringLiteral("Select a channel to view");
            make = [this] { return channelPlaceholder(); };
        }
    } else {
        chatPane = true;
        if (selection.conversation) {
            const ConversationSummary &c = *selection.conversation;
            key = QStringLiteral("conv-") + QString::number(c.id);
            headline = c.isSavedMessages ? QStringLiteral("Saved Messages") : c.otherUser.name;
            const ConversationViewInputs chat{c.id,           headline, c.otherUser.avatarUrl, c.otherUser, c.isSavedMessages, selection.conversationScrollTarget,
                                            [this] { Q_EMIT conversationScrollHandled(); }, [this, id = c.id] { Q_EMIT conversationDeleted(id); }};
            if (key == _key && _current) {
                // The same chat stays; only a new scroll target reaches it.
                _views.updateConversationView(_current, chat);
                return;
            }
            // `chat` is captured by value, as `c` only refers into the caller's selection.
            make = [this, chat] { return _views.conversationView(chat, _dark, this); };
        } else if (selection.group) {
            const GroupSummary group = *selection.group;
            key = QStringLiteral("group-") + QString::number(group.id);
            headline = group.name;
            make = [this, group, target = selection.groupScrollTarget] {
                return _views.groupView({group.id, group.name, group.avatarUrl, group.memberCount, target, [this] { Q_EMIT groupScrollHandled(); },
                                         group.type.value_or(QString()) == u"channel"},
                                        _dark, this);
            };
        } else {
            key = kEmptyKey;
            headline = QStringLiteral("Select a conversation to start chatting");
            make = [this] { return emptyPane(); };
        }
    }
    if (key == _key && _current)
        return;
    // Read before `_inChatPane` is overwritten below. Going from "conv-7" to "group-3" fades,
    // while coming from a channel or a section's screen swaps at once.
    const bool crossFade = chatPane && _inChatPane && _current;
    _key = key;
    _inChatPane = chatPane;
    QWidget *view = make();
    if (auto *standIn = qobject_cast<PaneStandIn *>(view); standIn && headline.isEmpty())
        headline = standIn->title();
    _headline = headline.isEmpty() ? key : headline;
    replace(view, crossFade);
}

// Takes over `view` as the current one and deletes the view it displaces, at once or in swapIn.
void ChatMainPane::replace(QWidget *view, bool crossFade)
{
    if (!crossFade || !_current) {
        // An immediate swap also ends a fade that is still running.
        delete _fading;
        // Clearing the flag makes the swapIn already queued return without doing anything. The
        // outgoing view is deleted here because swapIn will no longer do it.
        if (std::exchange(_swapPending, false))
            delete _outgoing;
        delete _current;
        _current = view;
        layout()->addWidget(view);
        return;
    }
    // Made at the size it will show at, so nothing in it is laid out for another first.
    view->resize(size());
    // If B and then C are chosen while A is on screen, B is deleted, A stays the outgoing view,
    // and the one queued swapIn brings in C.
    if (_swapPending) {
        // The view still waiting to come in was never shown: this one takes its turn.
        delete _current;
    } else {
        // The picture of the outgoing view is taken in the next pass of the loop, so that the
        // click's pass holds the new view's making and not that picture as well.
        _outgoing = _current;
        _swapPending = true;
        // The pane is the timer's context, so the call is dropped if the pane is destroyed first.
        QTimer::singleShot(0, this, &ChatMainPane::swapIn);
    }
    _current = view;
}

void ChatMainPane::swapIn()
{
    // The flag may have been cleared by an immediate swap after this call was queued. Taking it
    // here also means that of two queued calls only the first acts.
    if (!std::exchange(_swapPending, false))
        return;
    // The picture before goes first: it shares the canvas, which would otherwise be copied.
    delete _fading;
    QImage outgoing;
    if (_outgoing)
        outgoing = _canvas.pictureOf(*_outgoing);
    delete _outgoing;
    // Joining the layout is what shows the new view; a child added to a visible parent otherwise
    // stays hidden.
    layout()->addWidget(_current);
    // Without a picture the swap is already complete, just without a fade.
    if (outgoing.isNull())
        return;
    // The outgoing view's picture lies over the incoming one and fades out.
    auto *picture = new FadingPicture(std::move(outgoing), this);
    picture->setGeometry(rect());
    picture->show();
    picture->raise();
    _fading = picture;
    // The picture owns the animation, so deleting the picture early, as the next swap does, stops
    // the fade too.
    auto *fade = new QVariantAnimation(picture);
    fade->setDuration(kCrossFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // The curve is slow at first: halfway through, progress is 0.5 cubed = 0.125 and the opacity
    // still 0.875.
    fade->setEasingCurve(QEasingCurve::InCubic);
    connect(fade, &QVariantAnimation::valueChanged, picture, [picture](const QVariant &value) { picture->setOpacity(value.toDouble()); });
    connect(fade, &QVariantAnimation::finished, picture, &QObject::deleteLater);
    fade->start();
}

QWidget *ChatMainPane::channelPlaceholder()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("ChannelPlaceholder"));
    // Made before the labels, so it lies beneath them.
    new CorvessaDoodleBackground(_dark, pane);
    auto *column = new QVBoxLayout(pane);
    column->addStretch(1);
    auto *icon = new QLabel;
    icon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::megaphone, 72, QColor(0x8696A0), 2.0));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *text = new QLabel(QStringLiteral("Select a channel to view"));
    styleLabel(text, DesktopTypography::sectionTitle(_dark));
    column->addWidget(text);
    column->addStretch(1);
    return pane;
}

QWidget *ChatMainPane::emptyPane()
{
    auto *pane = new QWidget(this);
    pane->setObjectName(QStringLiteral("EmptyChatPane"));
    new CorvessaDoodleBackground(_dark, pane);
    auto *column = new QVBoxLayout(pane);
    column->addStretch(1);
    auto *logo = new QLabel;
    // The logo's height is held while it is read off the UI thread, so nothing below it moves.
    logo->setFixedHeight(kLogoSize);
    // Serves both the logo that is at hand now and the one that comes later. A null image falls
    // back to a drawn glyph of the same size.
    const auto showLogo = [logo](const QImage &image) {
        if (!image.isNull()) {
            QPixmap picture = QPixmap::fromImage(image);
            // The logo is asked for at 192 pixels, and the ratio of 2 shows it at 96.
            picture.setDevicePixelRatio(2.0);
            logo->setPixmap(picture);
        } else {
            logo->setPixmap(ShellGlyphs::pixmap(ShellGlyph::chatBubble, kLogoSize, QColor::fromRgba(DesktopShellColors::accent), 2.0));
        }
    };
    const auto makeLogo = [] { return PackagedPictures::scaledLogo(kLogoSize * 2); };
    // A logo already made is returned and shown right away; otherwise the label keeps its reserved
    // height until showLogo gets the image.
    if (const std::optional<QImage> made = PackagedPictures::picture(QStringLiteral("empty-pane-logo"), makeLogo, logo, showLogo))
        showLogo(*made);
    logo->setAlignment(Qt::AlignCenter);
    column->addWidget(logo);
    column->addSpacing(12);
    auto *text = new QLabel(QStringLiteral("Select a conversation to start chatting"));
    TextStyle style = DesktopTypography::sectionTitle(_dark);
    style.font.setPixelSize(15);
    style.font.setWeight(QFont::Medium);
    styleLabel(text, style);
    column->addWidget(text);
    column->addSpacing(16);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *newChat = paneAction(ShellGlyph::personAdd, QStringLiteral("New chat"), _dark);
    auto *newGroup = paneAction(ShellGlyph::groupAdd, QStringLiteral("New group"), _dark);
    auto *archived = paneAction(ShellGlyph::archive, QStringLiteral("Archived"), _dark);
    for (QToolButton *action : {newChat, newGroup, archived})
        actions->addWidget(action);
    actions->addStretch(1);
    column->addLayout(actions);
    column->addStretch(1);
    // The button belongs to this pane and goes when replace or swapIn deletes it.
    _newChat = newChat;
    connect(newChat, &QToolButton::clicked, this, [this, newChat] { Q_EMIT newChatRequested(newChat); });
    connect(newGroup, &QToolButton::clicked, this, &ChatMainPane::newGroupRequested);
    connect(archived, &QToolButton::clicked, this, &ChatMainPane::archivedRequested);
    // Not part of the column: the hint is a child of the pane and is deleted with it.
    new DesktopShortcutsHint(_prefs, pane);
    return pane;
}
