/*
 * Carries out what the user picks for a post: sharing it, copying its link, opening its creator's
 * profile or reporting the creator. sharePost() fetches the link, lets the share dialog return a
 * key and passes that key to carryOut(), which takes the matching road and records the share.
 * openMenu() offers the same methods as menu entries. The context widget can vanish during any
 * wait, so the coroutines hold it in a QPointer and test it before showing anything afterwards.
 * They also use the members after resuming, so the WorldPostActions object must outlive every
 * action it started.
 */
#include "features/world_feed/ui/world_post_actions.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/world_feed/ui/world_feed_glyphs.h"
#include "widgets/centred_modal_result.h"
#include "features/world_feed/world_feed_log.h"
#include "features/world_feed/world_feed_repository.h"
#include "features/world_feed/world_post.h"
#include "platform/share/share_service.h"
#include "utils/external_share.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_glass_context_menu.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/snackbar_helper.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// An outside road: its opener, and the toast when nothing could open it.
struct OutsideShare {
    // Compared with the key from the share dialog. openOutsideShare() tests the same strings, so a
    // new road needs an entry here and a branch there.
    const char *key;
    const char *failure;
};
constexpr OutsideShare kOutsideShares[] = {{"whatsapp", "Could not open WhatsApp"}, {"telegram", "Could not open Telegram"},
                                           {"twitter", "Could not open X"},         {"facebook", "Could not open Facebook"},
                                           {"email", "Could not open email app"}};

// The roads take different parts: Telegram gets text and link, Facebook the link alone, the rest
// only the text.
bool openOutsideShare(UrlOpener &urls, const QString &key, const QString &text, const QString &link)
{
    if (key == QLatin1String("whatsapp"))
        return shareViaWhatsApp(urls, text);
    if (key == QLatin1String("telegram"))
        return shareViaTelegram(urls, text, link);
    if (key == QLatin1String("twitter"))
        return shareViaTwitter(urls, text);
    if (key == QLatin1String("facebook"))
        return shareViaFacebook(urls, link);
    // Reached by every key not named above. carryOut() passes only keys from kOutsideShares, which
    // leaves "email".
    return shareViaEmail(urls, text);
}

QPixmap worldMenuIcon(void (*glyph)(QPainter &, const QRectF &, const QColor &), const QColor &color)
{
    QPixmap pixmap(40, 40);
    // With a ratio of 2 the 40 pixel image measures 20 by 20 in painter units, which is why the
    // glyph's box is 20 wide.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    glyph(painter, QRectF(0, 0, 20, 20), color);
    return pixmap;
}

// The report form over the feed.
class WorldReportDialog : public QWidget {
public:
    WorldReportDialog(const QString &name, bool dark)
    {
        setObjectName(QStringLiteral("WorldReportDialog"));
        const QColor page = dark ? QColor(0x1f, 0x2c, 0x34) : QColor(Qt::white);
        const QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
        setAutoFillBackground(true);
        QPalette palette = this->palette();
        palette.setColor(QPalette::Window, page);
        palette.setColor(QPalette::WindowText, ink);
        palette.setColor(QPalette::Base, dark ? QColor(0x2a, 0x39, 0x42) : QColor(Qt::white));
        palette.setColor(QPalette::Text, ink);
        palette.setColor(QPalette::Button, page);
        palette.setColor(QPalette::ButtonText, ink);
        setPalette(palette);
        setFixedWidth(420);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 20, 24, 16);
        layout->setSpacing(12);
        auto *title = new QLabel(QStringLiteral("Report User"), this);
        title->setFont(DesktopTypography::sansFont(QFont::DemiBold, 20));
        layout->addWidget(title);
        auto *why = new QLabel(QStringLiteral("Why are you reporting ") + name + u'?', this);
        why->setWordWrap(true);
        layout->addWidget(why);
        layout->addWidget(new QLabel(QStringLiteral("Reason"), this));
        reason = new QComboBox(this);
        reason->setObjectName(QStringLiteral("WorldReportReason"));
        reason->setPlaceholderText(QStringLiteral("Reason"));
        // The first string is stored as the item's data and becomes the reason in the report; the
        // second is only shown.
        for (const auto &[value, label] : {std::pair{"spam", "Spam"}, std::pair{"harassment", "Harassment"},
                                           std::pair{"inappropriate", "Inappropriate content"}, std::pair{"other", "Other"}})
            reason->addItem(QString::fromLatin1(label), QString::fromLatin1(value));
        // No reason is chosen in advance, so the placeholder shows and the user has to pick one.
        reason->setCurrentIndex(-1);
        layout->addWidget(reason);
        details = new QPlainTextEdit(this);
        details->setObjectName(QStringLiteral("WorldReportDetails"));
        details->setPlaceholderText(QStringLiteral("Additional details (optional)"));
        // Room for three lines plus 16 pixels: a line spacing of 18 gives 70.
        details->setFixedHeight(QFontMetrics(details->font()).lineSpacing() * 3 + 16);
        layout->addWidget(details);
        block = new QCheckBox(QStringLiteral("Block ") + name, this);
        block->setObjectName(QStringLiteral("WorldReportBlock"));
        layout->addWidget(block);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        cancel = new QPushButton(QStringLiteral("Cancel"), this);
        report = new QPushButton(QStringLiteral("Report"), this);
        // Set by hand because the connection below is made after the index went to -1, so no
        // signal reports the starting state.
        report->setEnabled(false);
        buttons->addWidget(cancel);
        buttons->addWidget(report);
        layout->addLayout(buttons);
        connect(reason, &QComboBox::currentIndexChanged, report, [this](int index) { report->setEnabled(index >= 0); });
    }

    // Open to showWorldReportDialog(), which connects the buttons and reads the inputs. All are
    // children of the dialog and go when it goes.
    QComboBox *reason;
    QPlainTextEdit *details;
    QCheckBox *block;
    QPushButton *cancel;
    QPushButton *report;
};

} // namespace

// Asked anew at each use and not stored, so a theme change shows in the next dialog or menu. The
// callback in the deps wins over the global theme when it is set.
bool WorldPostActions::dark() const
{
    return _d.dark ? _d.dark() : DesktopTheme::isDark();
}

QCoro::Task<> WorldPostActions::sharePost(QWidget *context, QVariantMap post)
{
    QPointer<QWidget> alive(context);
    // Two tests with different ends: a post without an id is dropped silently here, while one that
    // has an id but no strict id throws below and ends in a toast.
    const std::optional<qint64> postId = WorldPost::id(post);
    if (!postId)
        co_return;
    try {
        const std::optional<qint64> strict = WorldPost::strictId(post);
        if (!strict)
            throw CorvessaException(QStringLiteral("This post cannot be shared"));
        // The link has to come first, since the share text is built from it and the dialog is
        // given that text.
        const QString link = co_await _d.repository->getShareUrl(*strict);
        if (!alive)
            co_return;
        const QString text = WorldPost::shareText(post, link);
        WorldFeedShareDialog::Deps share = _d.share;
        const QString key = co_await showWorldFeedShareDialog(context, new WorldFeedShareDialog(std::move(share), text, dark()));
        // An empty key means that no road was chosen, so nothing is sent or counted.
        if (!alive || key.isEmpty())
            co_return;
        // Awaited inside the try, so whatever carryOut() throws reaches the toast below.
        co_await carryOut(context, key, *strict, text, link);
    } catch (...) {
        if (alive)
            SnackbarHelper::showError(alive, QStringLiteral("Failed to share: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<> WorldPostActions::carryOut(QWidget *context, QString key, qint64 postId, QString text, QString link)
{
    QPointer<QWidget> alive(context);
    // Starts the count without waiting for it, so a slow or failing count neither delays the toast
    // nor turns a finished share into an error.
    const auto record = [this, postId] { launchGuarded(_d.repository->recordShare(postId), QStringLiteral("World share count")); };
    // The one road that waits for the count before its toast.
    if (key == QLatin1String("quick_sent")) {
        co_await _d.repository->recordShare(postId);
        if (alive)
            SnackbarHelper::showSuccess(alive, QStringLiteral("Link sent in chat"));
    } else if (key == QLatin1String("corvessa")) {
        // Without a picker the right side is not evaluated and sent is false, just as when the
        // picker answers false; in both cases nothing is counted.
        const bool sent = _d.shareToChats && co_await _d.shareToChats(context, text);
        if (sent && alive)
            record();
    } else if (key == QLatin1String("copy")) {
        // This branch has not waited since sharePost() tested the widget, so context can be used
        // directly. A wait added above would make a new test of alive necessary.
        QGuiApplication::clipboard()->setText(text);
        record();
        SnackbarHelper::showSuccess(context, QStringLiteral("Link copied to clipboard"));
    } else if (key == QLatin1String("more")) {
        // The throw ends in the catch of sharePost(), which shows the toast.
        if (!_d.shareSheet)
            throw CorvessaException(QStringLiteral("Sharing is unavailable"));
        _d.shareSheet->shareText(context, text, QString());
        record();
    } else {
        for (const OutsideShare &outside : kOutsideShares) {
            if (key != QLatin1String(outside.key))
                continue;
            // A missing opener is treated like a failed one: the road's own failure text is shown
            // and the share is not counted.
            if (_d.urls && openOutsideShare(*_d.urls, key, text, link))
                record();
            else
                SnackbarHelper::showError(context, QString::fromLatin1(outside.failure));
        }
    }
}

QCoro::Task<> WorldPostActions::copyLink(QWidget *context, QVariantMap post)
{
    QPointer<QWidget> alive(context);
    try {
        const std::optional<qint64> strict = WorldPost::strictId(post);
        if (!strict)
            throw CorvessaException(QStringLiteral("This post has no share link"));
        const QString link = co_await _d.repository->getShareUrl(*strict);
        if (!alive)
            co_return;
        // Puts the bare link on the clipboard, whereas the "copy" road of carryOut() puts the
        // whole share text there and counts a share. If the widget went away during the wait, the
        // clipboard is left as it was.
        QGuiApplication::clipboard()->setText(link);
        SnackbarHelper::showSuccess(alive, QStringLiteral("Link copied to clipboard"));
    } catch (...) {
        if (alive)
            SnackbarHelper::showError(alive, QStringLiteral("Failed to copy link: ") + describeException(std::current_exception()));
    }
}

void WorldPostActions::openProfile(QWidget *context, const QVariantMap &post)
{
    // The same two conditions decide in openMenu() whether "View Profile" is offered; change them
    // together.
    if (!_d.openProfile || !WorldPost::creatorId(post))
        return;
    try {
        _d.openProfile(context, WorldPost::creator(post));
    } catch (...) {
        const QString error = describeException(std::current_exception());
        qCWarning(lcWorldFeed).noquote() << QStringLiteral("Error navigating to profile: ") + error;
        SnackbarHelper::showError(context, QStringLiteral("Failed to open profile: ") + error);
    }
}

QCoro::Task<> WorldPostActions::reportCreator(QWidget *context, QVariantMap post)
{
    QPointer<QWidget> alive(context);
    // Checked before the form opens, so that nobody fills in a report that has no user to name.
    const std::optional<qint64> userId = WorldPost::creatorId(post);
    if (!userId) {
        SnackbarHelper::showError(context, QStringLiteral("Unable to report: user information not available"));
        co_return;
    }
    const std::optional<WorldReportChoice> choice = co_await showWorldReportDialog(context, WorldPost::creatorName(post, QStringLiteral("this user")), dark());
    // No choice means the form was cancelled or dismissed. If the widget is gone, the report is
    // not sent even when a choice was made.
    if (!choice || !alive)
        co_return;
    try {
        co_await _d.reportUser(*userId, choice->reason, choice->details, choice->block);
        if (alive)
            SnackbarHelper::showSuccess(alive, QStringLiteral("User reported successfully"));
    } catch (...) {
        if (alive)
            SnackbarHelper::showError(alive, QStringLiteral("Failed to report user: ") + describeException(std::current_exception()));
    }
}

void WorldPostActions::openMenu(QWidget *context, QPoint position, const QVariantMap &post)
{
    const QColor ink = dark() ? QColor(0xe9, 0xed, 0xef) : QColor(0x11, 0x1b, 0x21);
    const QColor red(0xff, 0x6b, 0x6b);
    QPointer<QWidget> alive(context);
    // The helper sees alive by reference, but onTap takes its own copy, because a tap can come
    // after openMenu() has returned. The copy is tested at the tap, so an entry does nothing once
    // the widget is gone.
    const auto entry = [&alive](QPixmap icon, const QString &label, std::function<void(QWidget *)> act, std::optional<QColor> color = std::nullopt) {
        DesktopGlassMenuItem item;
        item.iconImage = std::move(icon);
        item.label = label;
        item.onTap = [alive, act = std::move(act)] {
            if (alive)
                act(alive);
        };
        item.color = color;
        return item;
    };
    QList<DesktopGlassMenuItem> items;
    // The post is captured by value since the caller's map may not last until the tap; this is
    // captured as a plain pointer.
    items.append(entry(worldMenuIcon(WorldFeedGlyphs::paperPlane, ink), QStringLiteral("Share"),
                       [this, post](QWidget *at) { launchGuarded(sharePost(at, post), QStringLiteral("World share")); }));
    items.append(entry(worldMenuIcon(WorldFeedGlyphs::copy, ink), QStringLiteral("Copy Link"),
                       [this, post](QWidget *at) { launchGuarded(copyLink(at, post), QStringLiteral("World copy link")); }));
    if (WorldPost::creatorId(post) && _d.openProfile)
        items.append(entry(worldMenuIcon(WorldFeedGlyphs::people, ink), QStringLiteral("View Profile"), [this, post](QWidget *at) { openProfile(at, post); }));
    items.append(DesktopGlassMenuItem::divider());
    // Red is given twice: once to draw the icon, which is a finished pixmap, and once as the
    // colour of the menu item.
    items.append(entry(worldMenuIcon(WorldFeedGlyphs::flag, red), QStringLiteral("Report"),
                       [this, post](QWidget *at) { launchGuarded(reportCreator(at, post), QStringLiteral("World report")); }, red));
    DesktopGlassContextMenu::open(context, position, items);
}

QCoro::Task<std::optional<WorldReportChoice>> showWorldReportDialog(QWidget *context, QString name, bool dark)
{
    auto *dialog = new WorldReportDialog(name, dark);
    CentredModal *modal = CentredModal::open(context, dialog);
    // Shared between this coroutine and the click handler, so it lives as long as either needs it.
    // It starts empty and only "Report" fills it, so every other way of closing returns none.
    auto choice = std::make_shared<std::optional<WorldReportChoice>>();
    QObject::connect(dialog->cancel, &QPushButton::clicked, modal, &CentredModal::dismiss);
    QObject::connect(dialog->report, &QPushButton::clicked, modal, [dialog, modal, choice] {
        // Trimmed first, so details of nothing but spaces or line breaks count as not given.
        const QString details = dialog->details->toPlainText().trimmed();
        *choice = WorldReportChoice{dialog->reason->currentData().toString(), details.isEmpty() ? std::nullopt : std::optional<QString>(details),
                                    dialog->block->isChecked()};
        // Comes after the choice is stored, because finishing the modal lets the wait below end
        // and the choice be read.
        modal->finish(1);
    });
    co_await centredModalResult(modal);
    co_return *choice;
}
