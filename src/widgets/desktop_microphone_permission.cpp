/*
 * Finds out whether the microphone can be used and tells the user what to do when it cannot. The
 * ensure functions for calls and recordings share one coroutine, which asks for the status, shows
 * a dialog, requests access and may show a second dialog before it answers. The dialog only emits
 * closeRequested; the function that shows it places it in a CentredModal, finishes that modal on
 * the signal and waits for closed. A wait can outlast the view or the permission object, so the
 * shared coroutine holds both as QPointer and tests them before using them again.
 */
#include "widgets/desktop_microphone_permission.h"

#include "core/session/next_emission.h"
#include "platform/microphone/sound_system_microphone_permission.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/styled_label.h"
#include "widgets/theme_brightness.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

constexpr int kMaxWidth = 420;
constexpr int kCornerRadius = 12;

QLabel *textLabel(const QString &text, const TextStyle &style, QWidget *parent)
{
    QLabel *label = styledLabel(text, style, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The style's height is turned into a percentage of the font's line spacing. At 14 px and
    // height 1.45 a line should take 20.3 px; if the font's own spacing were 19 px, that is 106.8,
    // rounded to 107 percent.
    if (style.height) {
        // Line height as a multiple of the size; rich text counts it against the font's own spacing.
        const double percent = 100.0 * *style.height * style.font.pixelSize() / QFontMetricsF(style.font).lineSpacing();
        label->setTextFormat(Qt::RichText);
        // The percentage goes in first and the text last, so a percent marker inside the text is
        // not taken for a placeholder. Escaping keeps angle brackets and ampersands in the text
        // from being read as markup.
        label->setText(QStringLiteral("<div style=\"line-height:%1%\">%2</div>").arg(qRound(percent)).arg(text.toHtmlEscaped()));
    }
    return label;
}

// "OK, got it": a filled pill with white text.
class PillButton : public QAbstractButton {
public:
    PillButton(const QString &label, bool dark, QWidget *parent) : QAbstractButton(parent), _dark(dark)
    {
        setText(label);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(style().font);
        // Leaves 20 px on the left and right of the text and 10 px above and below it.
        return {metrics.horizontalAdvance(text()) + 40, metrics.height() + 20};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(_dark ? DesktopShellColors::accent : 0xFF111B21));
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.setFont(style().font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // Hides QWidget::style() inside this class, so measuring and painting both get their font from
    // here.
    static TextStyle style() { return DesktopTypography::_sans(Qt::white, 600, 14); }
    bool _dark;
};

// The 52 px circle with the microphone glyph.
class MicrophoneBadge : public QWidget {
public:
    MicrophoneBadge(bool crossed, bool dark, QWidget *parent) : QWidget(parent), _crossed(crossed), _dark(dark) { setFixedSize(52, 52); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(_dark ? 0x14FFFFFF : 0xFFF0F2F5));
        p.drawEllipse(QRectF(rect()));
        ShellGlyphs::paint(p, _crossed ? ShellGlyph::microphoneOff : ShellGlyph::microphone, QRectF(12, 12, 28, 28),
                           QColor::fromRgba(_dark ? 0xB3FFFFFF : 0xFF54656F));
    }

private:
    bool _crossed;
    bool _dark;
};

// The pointers are taken by value so that they live in the coroutine frame across the waits; a
// QPointer reads null once its object is destroyed.
QCoro::Task<bool> ensureDesktopMicrophone(QPointer<QWidget> context, QPointer<MicrophonePermission> permission,
                                          DesktopMicrophonePurpose purpose)
{
    auto shown = [&context] { return context && context->isVisible(); };
    if (!permission)
        co_return false;
    const MicrophonePermissionStatus current = co_await permission->status();
    // This answer needs no dialog, so it comes before the test of the view.
    if (current == MicrophonePermissionStatus::granted)
        co_return true;
    if (!shown())
        co_return false;
    if (current == MicrophonePermissionStatus::noDevice) {
        // Without a device there is nothing to ask the system for, so request() is not reached.
        co_await showDesktopMicrophoneNotFoundDialog(context, purpose);
        co_return false;
    }
    co_await showDesktopMicrophonePermissionDialog(context, DesktopMicrophoneDialogKind::allowAccess, purpose);
    // The view or the permission object may have gone while the dialog was open, so both are
    // tested again before request().
    if (!shown() || !permission)
        co_return false;
    const MicrophonePermissionStatus answer = co_await permission->request();
    if (answer == MicrophonePermissionStatus::granted)
        co_return true;
    if (shown()) {
        // permanentlyDenied leads to the text about system settings, noDevice to the one about a
        // missing microphone, and another refusal repeats the request to allow access. The result
        // is false in each case, even if the user changes the setting while this dialog is open.
        const DesktopMicrophoneDialogKind kind = answer == MicrophonePermissionStatus::permanentlyDenied ? DesktopMicrophoneDialogKind::denied
                                                 : answer == MicrophonePermissionStatus::noDevice       ? DesktopMicrophoneDialogKind::notFound
                                                                                                        : DesktopMicrophoneDialogKind::allowAccess;
        co_await showDesktopMicrophonePermissionDialog(context, kind, purpose);
    }
    co_return false;
}

} // namespace

DesktopMicrophoneDialog::DesktopMicrophoneDialog(DesktopMicrophoneDialogKind kind, DesktopMicrophonePurpose purpose, bool dark, QWidget *parent)
    : QWidget(parent), _kind(kind), _dark(dark), _ok(new PillButton(QStringLiteral("OK, got it"), dark, this))
{
    setObjectName(QStringLiteral("desktopMicrophoneDialog"));
    setMaximumWidth(kMaxWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *upper = new QHBoxLayout;
    upper->setContentsMargins(24, 28, 24, 0);
    upper->setSpacing(16);
    // Only notFound gets the crossed glyph; denied shows the plain microphone.
    upper->addWidget(new MicrophoneBadge(kind == DesktopMicrophoneDialogKind::notFound, dark, this), 0, Qt::AlignTop);
    auto *words = new QVBoxLayout;
    words->setSpacing(10);
    words->addWidget(textLabel(title(kind), DesktopTypography::_sans(QColor::fromRgba(dark ? 0xFFFFFFFF : 0xDD000000), 600, 17), this));
    // The height of 1.45 sends this label through the rich text branch of textLabel(); the title
    // has no height and skips it.
    words->addWidget(textLabel(text(kind, purpose), DesktopTypography::_sans(QColor::fromRgba(dark ? 0xB3FFFFFF : 0xFF54656F), 400, 14, 1.45), this));
    upper->addLayout(words, 1);
    column->addLayout(upper);

    auto *lower = new QHBoxLayout;
    lower->setContentsMargins(16, 20, 16, 16);
    // The stretch takes the spare width and pushes the button to the right edge.
    lower->addStretch(1);
    lower->addWidget(_ok);
    column->addLayout(lower);
    // The dialog does not close itself: whoever shows it has to act on closeRequested.
    connect(_ok, &QAbstractButton::clicked, this, &DesktopMicrophoneDialog::closeRequested);
}

QString DesktopMicrophoneDialog::title(DesktopMicrophoneDialogKind kind)
{
    switch (kind) {
    case DesktopMicrophoneDialogKind::allowAccess:
        return QStringLiteral("Allow microphone");
    case DesktopMicrophoneDialogKind::notFound:
        return QStringLiteral("Microphone not found");
    case DesktopMicrophoneDialogKind::denied:
        return QStringLiteral("Microphone access needed");
    }
    // Reached only with a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new kind is left out.
    return {};
}

QString DesktopMicrophoneDialog::text(DesktopMicrophoneDialogKind kind, DesktopMicrophonePurpose purpose)
{
    const bool call = purpose == DesktopMicrophonePurpose::call;
    switch (kind) {
    case DesktopMicrophoneDialogKind::allowAccess:
        return call ? QStringLiteral("To join calls, allow Corvessa access to your microphone when your system asks.")
                    : QStringLiteral("To record voice messages, allow Corvessa access to your microphone when your system asks.");
    case DesktopMicrophoneDialogKind::notFound:
        return call ? QStringLiteral("You can't join this call because it looks like your computer doesn't have a microphone. Try connecting "
                                     "one, or restart the app after plugging it in.")
                    : QStringLiteral("You can't record a voice message because it looks like your computer doesn't have a microphone. Try "
                                     "connecting one, or restart the app after plugging it in.");
    // The purpose makes no difference here: calls and voice messages get the same text.
    case DesktopMicrophoneDialogKind::denied:
        return QStringLiteral("Microphone access is turned off for Corvessa. Allow microphone access for this app in your system's sound or "
                              "privacy settings.");
    }
    return {};
}

QSize DesktopMicrophoneDialog::sizeHint() const
{
    // Wrapped labels make the height depend on the width, so it is asked for at the full 420 px.
    // heightForWidth() gives -1 when the layout has no such dependence, and the ordinary hint
    // supplies the height then.
    return {kMaxWidth, heightForWidth(kMaxWidth) > 0 ? heightForWidth(kMaxWidth) : QWidget::sizeHint().height()};
}

void DesktopMicrophoneDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(_dark ? 0xFF233138 : 0xFFFFFFFF));
    p.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
}

QCoro::Task<> showDesktopMicrophonePermissionDialog(QWidget *context, DesktopMicrophoneDialogKind kind, DesktopMicrophonePurpose purpose)
{
    // A raw context is enough because it is used only before the wait, and a QCoro task runs up to
    // its first wait as soon as it is called.
    auto *dialog = new DesktopMicrophoneDialog(kind, purpose, isDarkContext(context));
    CentredModal *modal = CentredModal::open(context, dialog);
    // An alpha of 115 out of 255 dims the window by about 45 percent.
    modal->setScrim(QColor(0, 0, 0, 115));
    modal->setWindowMargins(QSize(40, 24));
    // The modal is also the connection's context object, so the lambda cannot run once the modal
    // is destroyed.
    QObject::connect(dialog, &DesktopMicrophoneDialog::closeRequested, modal, [modal] { modal->finish(CentredModal::kNoAnswer); });
    co_await NextEmission(modal, &NavigatorSurface::closed);
}

QCoro::Task<> showDesktopMicrophoneNotFoundDialog(QWidget *context, DesktopMicrophonePurpose purpose)
{
    // Hands on the other function's task without being a coroutine itself.
    return showDesktopMicrophonePermissionDialog(context, DesktopMicrophoneDialogKind::notFound, purpose);
}

QCoro::Task<bool> ensureDesktopMicrophoneForCall(QPointer<QWidget> context, QPointer<MicrophonePermission> permission)
{
    return ensureDesktopMicrophone(std::move(context), std::move(permission), DesktopMicrophonePurpose::call);
}

QCoro::Task<bool> ensureDesktopMicrophoneForRecording(QPointer<QWidget> context, QPointer<MicrophonePermission> permission)
{
    return ensureDesktopMicrophone(std::move(context), std::move(permission), DesktopMicrophonePurpose::voiceNote);
}

bool desktopMicrophoneNotFoundError(const QString &error)
{
    const QString text = error.toLower();
    // The phrases match anywhere in the lowered text, so they must be written in lower case: "No
    // Device available" contains "no device" and gives true. An empty error gives false.
    for (const char *phrase : {"not found", "no device", "no microphone", "input device"})
        if (text.contains(QLatin1String(phrase)))
            return true;
    return false;
}

// The extern declaration in the header gives this const object external linkage; a const at
// namespace scope would otherwise be private to this file.
const Provider<MicrophonePermission> microphonePermissionProvider("microphonePermissionProvider", [](ProviderContainer &) {
    return std::make_unique<SoundSystemMicrophonePermission>();
});
