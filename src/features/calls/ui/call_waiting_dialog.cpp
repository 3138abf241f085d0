/*
 * Shows a second incoming call during a running one and lets the user decline it or end the
 * current call and answer. CallWaitingDialog::open builds the dialog, puts it in a modal and ties
 * each button to closing that modal and then running the caller's action. The dialog itself takes
 * no decision about the calls. Its constructor first draws the caller's initial and then, given an
 * image loader and a picture address, has showPicture replace it, either at once from the cache or
 * when loading ends.
 */
#include "features/calls/ui/call_waiting_dialog.h"

#include "core/media/image_loader.h"
#include "utils/avatar_utils.h"
#include "widgets/centred_modal.h"
#include "widgets/circular_picture.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

namespace {

constexpr int kWaitingAvatar = 80;
constexpr int kWaitingWidth = 360;
const QColor kWaitingGreen(0x25, 0xA2, 0x44);
const QColor kWaitingRed(0xE5, 0x39, 0x35);
constexpr double kWaitingPixelRatio = 2.0;

QLabel *waitingLabel(const QString &text, const QFont &font, const QColor &colour)
{
    auto *label = new QLabel(text);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// The caller's picture stand-in: the initial on the name's colour, in a circle.
QPixmap waitingAvatar(const QString &name)
{
    // 160 x 160 device pixels, painted in 80 x 80 logical units because of the pixel ratio set
    // next.
    QPixmap picture(QSize(kWaitingAvatar, kWaitingAvatar) * kWaitingPixelRatio);
    picture.setDevicePixelRatio(kWaitingPixelRatio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AvatarUtils::getColorForName(name));
    p.drawEllipse(QRectF(0, 0, kWaitingAvatar, kWaitingAvatar));
    p.setPen(Qt::white);
    p.setFont(DesktopTypography::sansFont(QFont::DemiBold, 32));
    p.drawText(QRectF(0, 0, kWaitingAvatar, kWaitingAvatar), Qt::AlignCenter, CallWaitingDialog::initial(name));
    return picture;
}

// The filled form has a white icon and text on `colour`; the other uses `colour` for icon, text
// and border. Its border of 1 plus padding of 9 equals the filled button's padding of 10, so the
// two line up side by side.
QPushButton *waitingButton(const QString &text, ShellGlyph glyph, const QColor &colour, bool filled)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setIcon(QIcon(ShellGlyphs::pixmap(glyph, 18, filled ? QColor(Qt::white) : colour, 2.0)));
    button->setStyleSheet(filled ? QStringLiteral("QPushButton { border: none; border-radius: 20px; padding: 10px; color: white; background: %1; font-weight: 600; }")
                                       .arg(colour.name())
                                 : QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 20px; padding: 9px; color: %1; background: transparent; font-weight: 600; }")
                                       .arg(colour.name()));
    return button;
}

} // namespace

QString CallWaitingDialog::initial(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("?");
    // A whole character: an emoji or a letter with its accent is never cut in half.
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // toNextBoundary gives the end of the first grapheme in UTF-16 units, so an emoji made of two
    // units is taken with left(2), not left(1). Should no boundary be found, a single unit is
    // used.
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

// Any call type other than exactly "video" counts as voice; the icon beside this text is chosen by
// the same test, so the two must change together.
QString CallWaitingDialog::kindText() const
{
    return _in.callType == u"video" ? QStringLiteral("Video call") : QStringLiteral("Voice call");
}

CallWaitingDialog::CallWaitingDialog(Inputs inputs, bool dark, ImageLoader *images, QWidget *parent)
    : QWidget(parent), _in(std::move(inputs)), _dark(dark), _decline(waitingButton(QStringLiteral("Decline"), ShellGlyph::close, kWaitingRed, false)),
      _answer(waitingButton(QStringLiteral("End && Answer"), ShellGlyph::swap, kWaitingGreen, true)), // "&&": a plain "&", not a shortcut
      _avatar(new QLabel)
{
    setObjectName(QStringLiteral("CallWaitingDialog"));
    setFixedWidth(kWaitingWidth);
    const QColor ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
    const QColor muted = dark ? QColor(0x8696A0) : QColor(0x667781);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 20, 24, 20);
    column->setSpacing(10);
    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    auto *titleIcon = new QLabel;
    titleIcon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::phone, 22, kWaitingGreen, 2.0));
    title->addWidget(titleIcon);
    QLabel *titleText = waitingLabel(QStringLiteral("Incoming Call"), DesktopTypography::sansFont(QFont::DemiBold, 18), ink);
    // waitingLabel centres its text; the title is set back to the left so that it stands next to
    // the phone icon.
    titleText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->addWidget(titleText, 1);
    column->addLayout(title);
    column->addSpacing(6);

    _avatar->setObjectName(QStringLiteral("callWaitingAvatar"));
    // Set before any picture is looked up, so the dialog is complete without an image loader,
    // without an address and while loading.
    _avatar->setPixmap(waitingAvatar(_in.callerName));
    column->addWidget(_avatar, 0, Qt::AlignHCenter);
    QLabel *name = waitingLabel(_in.callerName, DesktopTypography::sansFont(QFont::DemiBold, 17), ink);
    name->setObjectName(QStringLiteral("callWaitingName"));
    column->addWidget(name);
    auto *kind = new QHBoxLayout;
    kind->addStretch(1);
    auto *kindIcon = new QLabel;
    kindIcon->setPixmap(ShellGlyphs::pixmap(_in.callType == u"video" ? ShellGlyph::videoCamera : ShellGlyph::phone, 16, muted, 2.0));
    kind->addWidget(kindIcon);
    QLabel *kindLabel = waitingLabel(kindText(), DesktopTypography::sansFont(QFont::Normal, 14), ink);
    kindLabel->setObjectName(QStringLiteral("callWaitingKind"));
    kind->addWidget(kindLabel);
    kind->addStretch(1);
    column->addLayout(kind);
    column->addWidget(waitingLabel(QStringLiteral("You have another call waiting"), DesktopTypography::sansFont(QFont::Normal, 13), muted));
    column->addSpacing(8);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _decline->setObjectName(QStringLiteral("callWaitingDecline"));
    _answer->setObjectName(QStringLiteral("callWaitingAnswer"));
    buttons->addWidget(_decline, 1);
    buttons->addWidget(_answer, 1);
    column->addLayout(buttons);

    // The initial shows until the picture is decoded; a picture that fails leaves it.
    if (images && _in.avatarUrl && !_in.avatarUrl->isEmpty()) {
        // In device pixels, 160 x 160, to match what showPicture needs for an 80-wide circle at
        // ratio 2. The cache lookup and the load use the same size.
        const QSize size = QSize(kWaitingAvatar, kWaitingAvatar) * kWaitingPixelRatio;
        // A cached picture is shown within the constructor, so the initial never appears first.
        // Otherwise the load finishes later, and passing `this` as context keeps the callback from
        // running on a dialog that has been destroyed in the meantime.
        if (const QImage cached = images->cached(*_in.avatarUrl, size); !cached.isNull())
            showPicture(cached);
        else
            QCoro::connect(images->load(*_in.avatarUrl, size), this, [this](const QImage &picture) { showPicture(picture); });
    }
}

// A null image returns early, so the initial stays and _showsPicture keeps its value; the flag is
// raised only once a real picture is on the label.
void CallWaitingDialog::showPicture(const QImage &picture)
{
    if (picture.isNull())
        return;
    _avatar->setPixmap(QPixmap::fromImage(circularPicture(picture, kWaitingAvatar, kWaitingPixelRatio)));
    _showsPicture = true;
}

// Only the rounded rectangle is painted, so whatever lies behind the dialog shows at its corners.
void CallWaitingDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_dark ? QColor(0x23, 0x2D, 0x36) : QColor(Qt::white));
    p.drawRoundedRect(QRectF(rect()), 16, 16);
}

// Either action may be empty, in which case its button just closes the dialog. The light or dark
// look is read once here and does not follow a later theme change.
CentredModal *CallWaitingDialog::open(QWidget *context, Inputs inputs, ImageLoader *images, std::function<void()> decline, std::function<void()> answer)
{
    auto *dialog = new CallWaitingDialog(std::move(inputs), DesktopTheme::isDark(), images);
    CentredModal *modal = CentredModal::open(context, dialog, false);
    // The dialog closes first, so an action that opens a screen is not covered by it.
    const auto closeThen = [modal](const std::function<void()> &action) {
        // `action` refers to a parameter of open(), which is gone when a button is clicked, so the
        // inner lambda has to capture its own copy.
        return [modal, action] {
            // Both buttons finish the modal with the same value, so the result does not tell them
            // apart; the choice travels only through the action that runs next.
            modal->finish(CentredModal::kNoAnswer);
            if (action)
                action();
        };
    };
    // The modal is the context of both connections, so they end with it and the captured pointer
    // is not used after its destruction.
    QObject::connect(dialog->declineButton(), &QPushButton::clicked, modal, closeThen(decline));
    QObject::connect(dialog->answerButton(), &QPushButton::clicked, modal, closeThen(answer));
    return modal;
}
