/*
 * Shows one of five prebuilt pages, chosen from the user's profile and a feature flag. The
 * constructor builds every page once, subscribes to both sources and calls rebuild(), which from
 * then on is the single place that picks the page and fills in its changing text. The copy button
 * works from the address that rebuild() stored, not from the label.
 */
#include "features/mail/ui/mail_screen.h"

#include "core/async/exceptions.h"
#include "core/logging/log_categories.h"
#include "features/mail/mail_address.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/section_state_page.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

constexpr int kMailStateIcon = SectionStatePage::kIconSize;
const QColor kErrorRed(0xEA, 0x00, 0x38);

QPixmap glyph(ShellGlyph which, const QColor &color)
{
    return ShellGlyphs::pixmap(which, kMailStateIcon, color, 2.0);
}

// The envelope with a padlock on a disc at its lower right.
QPixmap lockedMailIcon(const QColor &color, const QColor &background)
{
    QPixmap picture = glyph(ShellGlyph::envelope, color);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // The badge starts at 52 % of the icon's side and spans 46 %, which leaves a margin of 2 % at
    // the right and bottom.
    const QRectF badge(kMailStateIcon * 0.52, kMailStateIcon * 0.52, kMailStateIcon * 0.46, kMailStateIcon * 0.46);
    painter.setPen(Qt::NoPen);
    // Filling the disc with the page's own colour cuts a gap into the envelope, so the two
    // outlines don't run into each other. The caller must therefore pass the colour the icon will
    // stand on.
    painter.setBrush(background);
    painter.drawEllipse(badge);
    ShellGlyphs::paint(painter, ShellGlyph::lock, badge.adjusted(5, 5, -5, -5), color);
    return picture;
}

} // namespace

MailScreen::MailScreen(Deps deps, bool dark, QWidget *parent) : QWidget(parent), _deps(std::move(deps)), _stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("MailScreen"));
    setAutoFillBackground(true);
    const QColor background = DesktopShellColors::chatThreadBackground(this, dark);
    QPalette palette = this->palette();
    // The fill comes from the palette's Window role, which auto-fill paints; the locked icon below
    // uses the same colour for its disc.
    palette.setColor(QPalette::Window, background);
    setPalette(palette);
    const QColor muted = SectionStatePage::mutedColor(dark);
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *titleBar = new QLabel(QStringLiteral("Mail"));
    titleBar->setObjectName(QStringLiteral("mailTitle"));
    const TextStyle title = DesktopTypography::sectionTitle(dark);
    titleBar->setFont(title.font);
    QPalette titlePalette = titleBar->palette();
    titlePalette.setColor(QPalette::WindowText, title.color);
    titleBar->setPalette(titlePalette);
    titleBar->setContentsMargins(18, 12, 18, 12);
    column->addWidget(titleBar);
    column->addWidget(_stack, 1);

    // The single blank is a placeholder that rebuild() replaces with the profile's error.
    QWidget *failed = SectionStatePage::make({glyph(ShellGlyph::errorOutline, kErrorRed), QStringLiteral("Error loading Mail"), QStringLiteral(" "), {}}, dark);
    // The lookup relies on the state page naming its text label "sectionStateText". The label is
    // renamed afterwards, and rebuild() writes through this pointer without a check.
    _errorText = failed->findChild<QLabel *>(QStringLiteral("sectionStateText"));
    _errorText->setObjectName(QStringLiteral("mailErrorText"));

    QPushButton *setUsername = SectionStatePage::accentButton(QStringLiteral("Set Username"), 600);
    setUsername->setObjectName(QStringLiteral("mailSetUsername"));
    connect(setUsername, &QPushButton::clicked, this, [this] {
        // Qt doesn't support exceptions that leave a slot, so a failed navigation is caught and
        // logged, and the screen stays as it is.
        try {
            _deps.go(QStringLiteral("/profile"));
        } catch (...) {
            qCDebug(lcShell).noquote() << QStringLiteral("❌ Cannot open the screen: ") + describeException(std::current_exception());
        }
    });
    QWidget *locked = SectionStatePage::make({lockedMailIcon(muted, background), QStringLiteral("Mail is locked"),
                                              QStringLiteral("Set a username to receive and reply to emails in chat."), {setUsername}},
                                             dark);

    // The address in a rounded box with the copy button under it.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("mailAddressBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the fill and the rounded corners off the label and the button
    // inside the box.
    box->setStyleSheet(QStringLiteral("#mailAddressBox { background: %1; border-radius: 12px; }").arg(dark ? QStringLiteral("#202C33") : QStringLiteral("#FFFFFF")));
    auto *boxColumn = new QVBoxLayout(box);
    boxColumn->setContentsMargins(24, 18, 24, 18);
    boxColumn->setSpacing(14);
    const QColor ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
    // Starts out empty; rebuild() writes the address once the address state is reached.
    _addressLabel = SectionStatePage::label(QString(), DesktopTypography::_sans(ink, 500, 16).font, ink);
    _addressLabel->setObjectName(QStringLiteral("mailAddress"));
    _addressLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    boxColumn->addWidget(_addressLabel);
    QPushButton *copy = SectionStatePage::accentButton(QStringLiteral("Copy Email Address"));
    copy->setObjectName(QStringLiteral("mailCopyAddress"));
    copy->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::copy, 18, Qt::white, 2.0)));
    connect(copy, &QPushButton::clicked, this, &MailScreen::copyAddress);
    boxColumn->addWidget(copy, 0, Qt::AlignHCenter);
    QWidget *address = SectionStatePage::make({glyph(ShellGlyph::envelope, accent), QStringLiteral("No emails yet"),
                                               QStringLiteral("Share your email address to receive messages here."), {box}},
                                              dark);

    QWidget *unavailable = SectionStatePage::make({SectionStatePage::infoIcon(kMailStateIcon, muted), QStringLiteral("Mail is unavailable right now"),
                                                   QStringLiteral("This feature is limited based on server capacity."), {}},
                                                  dark);

    // In the order of View.
    QWidget *pages[] = {ProgressRing::centredPage(), failed, locked, address, unavailable};
    // The count must match the enum View, the array above and _pages in the header; a new state
    // has to be added to all of them at the same position.
    for (int i = 0; i < 5; ++i) {
        _pages[i] = pages[i];
        // The stack becomes the page's parent and owns it; _pages merely points to it.
        _stack->addWidget(pages[i]);
    }

    // Neither callback carries a value: rebuild() reads the current state itself, so it makes no
    // difference which source reports or how often.
    watchCell(_deps.profile, this, [this] { rebuild(); });
    _deps.watchFlags(this, [this] { rebuild(); });
    // Picks the first page from the state at hand, without waiting for a change.
    rebuild();
}

// The first matching case wins, so the order is the rule: a settled error, then no value yet, then
// a missing username, and the flag last.
void MailScreen::rebuild()
{
    const AsyncValue<UserProfile> &profile = _deps.profile.current().value();
    // An error counts only while no new load is running. During a retry the later cases decide:
    // the spinner when there is no value, or the page for the value still held.
    if (profile.hasError() && !profile.isLoading()) {
        _view = View::failed;
        _errorText->setText(*profile.error);
    } else if (!profile.hasValue()) {
        _view = View::loading;
    } else if (!profile.data->hasUsername()) {
        _view = View::locked;
    } else if (_deps.flagEnabled(kFeatureFlag)) {
        _view = View::address;
        // The username is dereferenced without a check of its own, relying on hasUsername() above.
        // _address is set in this branch alone and isn't cleared by the others, so it has meaning
        // only while the view is address.
        _address = mailAddress(*profile.data->username, _deps.domain);
        _addressLabel->setText(_address);
    } else {
        _view = View::unavailable;
    }
    // The enum's value is the index: View::locked is 2 and shows _pages[2].
    _stack->setCurrentWidget(_pages[static_cast<int>(_view)]);
}

void MailScreen::copyAddress()
{
    QGuiApplication::clipboard()->setText(_address);
    SnackbarHelper::showSuccess(this, QStringLiteral("Email address copied to clipboard"));
}
