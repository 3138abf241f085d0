/*
 * Shows the user's contacts page by page, filters them by a search text and starts a chat with, or
 * invites, the one clicked. Loaded pages gather in _contacts; render() derives from it, _query,
 * _loading and _hasMore what the model holds and which of three faces is visible, so a change to
 * that state is followed by render(). The network steps are coroutines that can outlast the
 * widget: they check a QPointer to it after waiting, before touching members. The same widget
 * serves as a full page with its own bar or, through showModal, inside a modal.
 */
#include "features/contacts/ui/contacts_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/media/image_loader.h"
#include "data/chats/chat_repository.h"
#include "features/contacts/contacts_repository.h"
#include "features/contacts/ui/contact_list_model.h"
#include "platform/files/url_opener.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/shell_glyphs.h"
#include "widgets/skeleton_loader.h"
#include "widgets/snackbar_helper.h"
#include "widgets/theme_brightness.h"

#include <QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QRgb kContactsDarkPage = 0xFF111B21;
constexpr QRgb kContactsDarkField = 0xFF202C33;
constexpr QRgb kContactsLightField = 0xFFF0F2F5;
constexpr int kEmptyIconSize = 80;

QFont contactsFont(double px, int weight = QFont::Normal)
{
    QFont f(DesktopTypography::fontFamily());
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QColor contactsMuted(bool dark)
{
    return dark ? QColor(0xFF8696A0) : QColor(0, 0, 0, 138);
}

// The same values as title in ContactRowStyle::forTheme, as contactsMuted has those of muted;
// change them together to keep the header and the rows alike.
QColor contactsText(bool dark)
{
    return dark ? QColor(0xFFE9EDEF) : QColor(0, 0, 0, 222);
}

// The icon is drawn at the parent's pixel ratio, so it stays sharp on scaled displays. Mirroring
// flips it left to right, which lets the right-pointing chevron serve as the back arrow.
QToolButton *barButton(ShellGlyph glyph, const QString &tip, bool dark, QWidget *parent, bool mirrored = false)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(22, 22));
    const QImage picture = ShellGlyphs::pixmap(glyph, 22, contactsText(dark), parent->devicePixelRatioF()).toImage();
    button->setIcon(QPixmap::fromImage(mirrored ? picture.mirrored(true, false) : picture));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 6px; }"));
    return button;
}

// The user id a conversation is started with: the entry's, else its user object's.
std::optional<qint64> conversationUserId(const VaskContact &contact)
{
    // The entry's own id wins even if the user object carries another; without either there is no
    // result, and startConversation reports that.
    if (contact.contactUserId)
        return contact.contactUserId;
    if (contact.contactUser)
        return VaskContact::parseInt(contact.contactUser->value(QStringLiteral("id")));
    return std::nullopt;
}

} // namespace

// The order matters: buildLayout creates the widgets that the delegate and render() need, and
// render() must have them before loading begins. The theme is settled before all that, as
// buildLayout writes its colours into stylesheets and icons.
ContactsScreen::ContactsScreen(ContactsScreenDeps deps, bool inModal, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _inModal(inModal), _dark(parent ? isDarkContext(parent) : DesktopTheme::isDark()), _model(new ContactListModel(this))
{
    setObjectName(QStringLiteral("ContactsScreen"));
    if (!_inModal) {
        // The page fills the window; in the modal the panel draws the card.
        QPalette page = palette();
        page.setColor(QPalette::Window, _dark ? QColor::fromRgba(kContactsDarkPage) : QColor(Qt::white));
        setPalette(page);
        setAutoFillBackground(true);
    }
    buildLayout();
    auto *delegate = new ContactRowDelegate(_dark, _deps.images, _list);
    _list->setItemDelegate(delegate);
    // The delegate draws an initial and requests a picture that isn't cached yet; without this
    // repaint the picture would stay unseen until something else redrew the row. The overload
    // without arguments is picked to repaint the whole viewport.
    if (_deps.images)
        connect(_deps.images, &ImageLoader::ready, _list->viewport(), qOverload<>(&QWidget::update));
    render();
    // loadContacts sets _loading and renders before its first wait, so the skeleton replaces the
    // empty face that the render above has chosen.
    launchGuarded(loadContacts(false), QStringLiteral("Load contacts"));
}

QString ContactsScreen::inviteText(const QString &publicWebUrl)
{
    return QStringLiteral("Hi! Join me on Corvessa - a secure messaging app. Download it here: ") + publicWebUrl;
}

// "+" is left as it is because it belongs to an international number: "+12 34" becomes
// "sms:+12%2034?body=Hi%21%20Join...". The parts are already encoded, hence fromEncoded, which
// keeps the escapes.
QUrl ContactsScreen::inviteLink(const QString &phone, const QString &text)
{
    // The number is encoded too: a "?", "&" or blank in it must not end the address or start
    // the body early.
    return QUrl::fromEncoded("sms:" + QUrl::toPercentEncoding(phone, "+") + "?body=" + QUrl::toPercentEncoding(text));
}

void ContactsScreen::buildLayout()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // In the modal there is no bar, so _refresh is not created there; code that uses it must allow
    // for that.
    if (!_inModal) {
        auto *bar = new QWidget(this);
        bar->setObjectName(QStringLiteral("contactsAppBar"));
        auto *barRow = new QHBoxLayout(bar);
        barRow->setContentsMargins(8, 8, 8, 8);
        QToolButton *back = barButton(ShellGlyph::chevronRight, QStringLiteral("Back"), _dark, bar, true);
        back->setObjectName(QStringLiteral("contactsBack"));
        connect(back, &QToolButton::clicked, this, [this] {
            // The callback is optional, and calling an empty std::function throws.
            if (_deps.leavePage)
                _deps.leavePage();
        });
        auto *title = new QLabel(QStringLiteral("Contacts"), bar);
        title->setFont(contactsFont(20, QFont::Medium));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(contactsText(_dark).name(QColor::HexArgb)));
        _refresh = barButton(ShellGlyph::swap, QStringLiteral("Refresh"), _dark, bar);
        _refresh->setObjectName(QStringLiteral("contactsRefresh"));
        connect(_refresh, &QToolButton::clicked, this, &ContactsScreen::refresh);
        barRow->addWidget(back);
        barRow->addSpacing(8);
        barRow->addWidget(title, 1);
        barRow->addWidget(_refresh);
        column->addWidget(bar);
    }

    auto *field = new QWidget(this);
    field->setObjectName(QStringLiteral("contactsSearchBox"));
    // Makes a plain QWidget paint its stylesheet background. The selector below names the object,
    // so the box's colour and corners don't spread to the widgets inside it.
    field->setAttribute(Qt::WA_StyledBackground);
    field->setStyleSheet(QStringLiteral("#contactsSearchBox { background: %1; border-radius: 10px; }")
                             .arg(QColor::fromRgba(_dark ? kContactsDarkField : kContactsLightField).name()));
    auto *fieldRow = new QHBoxLayout(field);
    fieldRow->setContentsMargins(12, 4, 6, 4);
    fieldRow->setSpacing(8);
    auto *icon = new QLabel(field);
    icon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::search, 20, contactsMuted(_dark), devicePixelRatioF()));
    _search = new QLineEdit(field);
    _search->setObjectName(QStringLiteral("contactsSearch"));
    _search->setFrame(false);
    _search->setFont(contactsFont(14));
    _search->setPlaceholderText(QStringLiteral("Search contacts..."));
    _search->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; padding: 6px 0; }")
                               .arg(contactsText(_dark).name(QColor::HexArgb)));
    QPalette pal = _search->palette();
    pal.setColor(QPalette::PlaceholderText, contactsMuted(_dark));
    _search->setPalette(pal);
    _clear = new QToolButton(field);
    _clear->setObjectName(QStringLiteral("contactsSearchClear"));
    _clear->setToolTip(QStringLiteral("Clear"));
    _clear->setAutoRaise(true);
    _clear->setCursor(Qt::PointingHandCursor);
    _clear->setIcon(ShellGlyphs::pixmap(ShellGlyph::close, 18, contactsMuted(_dark), devicePixelRatioF()));
    _clear->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(_clear, &QToolButton::clicked, _search, &QLineEdit::clear);
    // Fires for typing and for the clear button alike, so that button needs no render of its own.
    // Searching filters the pages already loaded and sends no request.
    connect(_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        _query = text.toLower();
        render();
    });
    fieldRow->addWidget(icon);
    fieldRow->addWidget(_search, 1);
    fieldRow->addWidget(_clear);
    auto *fieldMargin = new QVBoxLayout;
    fieldMargin->setContentsMargins(8, 8, 8, 8);
    fieldMargin->addWidget(field);
    column->addLayout(fieldMargin);

    auto *area = new QWidget(this);
    _faces = new QStackedLayout(area);
    _skeleton = new QWidget(area);
    auto *skeletonColumn = new QVBoxLayout(_skeleton);
    skeletonColumn->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kSkeletonRows; ++i)
        skeletonColumn->addWidget(new SkeletonContactItem(_skeleton));
    skeletonColumn->addStretch();

    _list = new QListView(area);
    _list->setObjectName(QStringLiteral("contactsList"));
    _list->setModel(_model);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    // The progress row is lower than a contact row (48 against 72 px); with uniform sizes the view
    // would assume one height for both.
    _list->setUniformItemSizes(false);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; }"));
    // Lets the page colour, or the modal's card, show through behind the rows.
    _list->viewport()->setAutoFillBackground(false);
    _list->setCursor(Qt::PointingHandCursor);
    connect(_list, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The progress row's number equals the size of the list, so this check keeps a click on it
        // from reading past the end. Rows are looked up in the model's list, not in _contacts,
        // since a search makes their numbers differ.
        if (index.row() < _model->contacts().size())
            activate(_model->contacts().at(index.row()));
    });
    connect(_list->verticalScrollBar(), &QScrollBar::valueChanged, this, &ContactsScreen::onScroll);

    _empty = new QWidget(area);
    _empty->setObjectName(QStringLiteral("contactsEmpty"));
    auto *emptyColumn = new QVBoxLayout(_empty);
    emptyColumn->addStretch();
    _emptyIcon = new QLabel(_empty);
    _emptyIcon->setAlignment(Qt::AlignCenter);
    _emptyTitle = new QLabel(_empty);
    _emptyTitle->setAlignment(Qt::AlignCenter);
    _emptyTitle->setFont(contactsFont(18, QFont::Medium));
    _emptyTitle->setStyleSheet(QStringLiteral("color: %1;").arg(contactsText(_dark).name(QColor::HexArgb)));
    _emptyHint = new QLabel(_empty);
    _emptyHint->setAlignment(Qt::AlignCenter);
    _emptyHint->setFont(contactsFont(14));
    _emptyHint->setStyleSheet(QStringLiteral("color: %1;").arg(contactsMuted(_dark).name(QColor::HexArgb)));
    emptyColumn->addWidget(_emptyIcon);
    emptyColumn->addSpacing(16);
    emptyColumn->addWidget(_emptyTitle);
    emptyColumn->addSpacing(8);
    emptyColumn->addWidget(_emptyHint);
    emptyColumn->addStretch();

    _faces->addWidget(_skeleton);
    _faces->addWidget(_list);
    _faces->addWidget(_empty);
    column->addWidget(area, 1);
}

// Matches a part of the name or of the phone, keeping the order of the contacts. Phones are
// compared as stored: "55 12" does not find "5512".
QList<VaskContact> ContactsScreen::filterContacts(const QList<VaskContact> &contacts, const QString &query)
{
    if (query.isEmpty())
        return contacts;
    QList<VaskContact> shown;
    for (const VaskContact &contact : contacts)
        // Compared without case rather than lower-cased copies: no allocation per contact and keystroke.
        if (contact.displayName.contains(query, Qt::CaseInsensitive) || (contact.phone && contact.phone->contains(query, Qt::CaseInsensitive)))
            shown.append(contact);
    return shown;
}

QList<VaskContact> ContactsScreen::filtered() const
{
    return filterContacts(_contacts, _query);
}

// Names the visible face from the loading state and the model's rows. A search without matches
// during a load stays on the list face, since the next page may still bring one; "empty" waits
// until the load has ended.
QString ContactsScreen::face() const
{
    if (_contacts.isEmpty() && _loading)
        return QStringLiteral("skeleton");
    return _model->contacts().isEmpty() && !_loading ? QStringLiteral("empty") : QStringLiteral("list");
}

QString ContactsScreen::emptyTitle() const
{
    return _query.isEmpty() ? QStringLiteral("No contacts yet") : QStringLiteral("No contacts found");
}

QString ContactsScreen::emptyHint() const
{
    return _query.isEmpty() ? QStringLiteral("Contacts you add will appear here") : QStringLiteral("Try a different search term");
}

// Brings the whole view in line with the state and can be called at any time after buildLayout.
// The model must be filled before face() is asked, because face() reads the model's contacts.
void ContactsScreen::render()
{
    _clear->setVisible(!_query.isEmpty());
    // The progress row is left out during a search, where it would look like a search still
    // running.
    _model->setContacts(filtered(), _hasMore && _query.isEmpty());
    _emptyTitle->setText(emptyTitle());
    _emptyHint->setText(emptyHint());
    _emptyIcon->setPixmap(ShellGlyphs::pixmap(_query.isEmpty() ? ShellGlyph::groups : ShellGlyph::search, kEmptyIconSize,
                                              contactsMuted(_dark), devicePixelRatioF()));
    const QString shown = face();
    _faces->setCurrentWidget(shown == QStringLiteral("skeleton") ? _skeleton : shown == QStringLiteral("list") ? static_cast<QWidget *>(_list) : _empty);
}

// Fetches one page and appends it, or with reset starts over from page 1. Once a load has begun,
// its success and its reported failure both end in the same render and settled(), unless the
// screen is destroyed meanwhile.
QCoro::Task<> ContactsScreen::loadContacts(bool reset)
{
    // One load at a time: two at once would ask for the same page and append it twice. A refresh
    // during a load is therefore dropped, not queued.
    if (_loading)
        co_return;
    _loading = true;
    if (reset) {
        _page = 0;
        _contacts.clear();
        _hasMore = true;
    }
    // Shows the loading state before the wait. After a reset _contacts is empty, so this switches
    // to the skeleton.
    render();
    // A reloaded list starts at its top, not where the old one was scrolled to.
    if (reset)
        _list->scrollToTop();
    // The page after the last one received: a page that failed is asked for again, never
    // skipped.
    const int page = _page + 1;
    // The screen can be closed while the answer is on its way; after the wait no member may be
    // touched until this pointer has been checked.
    const QPointer<ContactsScreen> self(this);
    ContactsRepository &contacts = *_deps.contacts;
    try {
        const ContactsPage answer = co_await contacts.listContactsPaginated(page, kPageSize);
        if (!self)
            co_return;
        _contacts.append(answer.data);
        // The server's page number is preferred, with the requested one as fallback. Page 2 with a
        // last page of 5 means more to come; without a last page 1 is assumed, so loading ends
        // after the first page.
        _page = answer.meta.contains(QStringLiteral("current_page")) ? answer.meta.value(QStringLiteral("current_page")).toInt() : page;
        _hasMore = _page < (answer.meta.contains(QStringLiteral("last_page")) ? answer.meta.value(QStringLiteral("last_page")).toInt() : 1);
    } catch (const CorvessaException &failure) {
        // _page and _hasMore stay as they were, so the next load asks for the same page again.
        if (!self)
            co_return;
        SnackbarHelper::showError(this, QStringLiteral("Error loading contacts: ") + failure.message());
    }
    // Cleared before rendering because face() depends on it: an empty answer would otherwise keep
    // the skeleton on screen.
    _loading = false;
    render();
    Q_EMIT settled();
}

// kLoadMoreAt is a share of the scroll range, not a pixel count, so the trigger point moves down
// as pages are added. The signal repeats while the user scrolls; loadMore turns away the surplus
// calls.
void ContactsScreen::onScroll()
{
    const QScrollBar *bar = _list->verticalScrollBar();
    if (bar->maximum() > 0 && bar->value() >= kLoadMoreAt * bar->maximum())
        loadMore();
}

void ContactsScreen::loadMore()
{
    // loadContacts does not look at _hasMore itself, so without this check scrolling at the end
    // would request pages past the last one.
    if (_hasMore && !_loading)
        launchGuarded(loadContacts(false), QStringLiteral("Load more contacts"));
}

void ContactsScreen::refresh()
{
    launchGuarded(loadContacts(true), QStringLiteral("Reload contacts"));
}

void ContactsScreen::activate(const VaskContact &contact)
{
    if (contact.isRegistered)
        launchGuarded(startConversation(contact), QStringLiteral("Start conversation with a contact"));
    else
        inviteContact(contact);
}

// Takes the contact by value: the caller passes an entry of the model's list, which a render
// during the wait can replace. An existing chat with the user is kept and leads to the same ending
// as a new one.
QCoro::Task<> ContactsScreen::startConversation(VaskContact contact)
{
    const std::optional<qint64> userId = conversationUserId(contact);
    if (!userId) {
        SnackbarHelper::showError(this, QStringLiteral("User ID not available for this contact"));
        Q_EMIT settled();
        co_return;
    }
    // A second click while the first start runs would start the same chat twice.
    if (_starting)
        co_return;
    _starting = true;
    const QPointer<ContactsScreen> self(this);
    // The closing toast goes to the window, as the screen may be gone by then. The window can
    // close during the wait as well, hence the QPointer.
    const QPointer<QWidget> host(window());
    ChatRepository &chats = *_deps.chats;
    // Copied out of _deps because it is called after the second wait without a check of self: a
    // chat created on the server is announced even if the screen has been closed.
    const std::function<void()> chatStarted = _deps.chatStarted;
    try {
        const QList<ConversationSummary> conversations = co_await chats.getConversations();
        const bool exists = std::any_of(conversations.begin(), conversations.end(),
                                        [&userId](const ConversationSummary &c) { return c.otherUser.id == *userId; });
        // If the screen was closed while the chats were being fetched, no new one is started.
        if (!exists && self) {
            (void)co_await chats.startConversation(*userId);
            // The toast sends the user to the chat list: the new chat must be there.
            if (chatStarted)
                chatStarted();
        }
    } catch (const CorvessaException &failure) {
        if (self) {
            // Released on failure too, or further clicks on registered contacts would be ignored.
            _starting = false;
            SnackbarHelper::showError(this, QStringLiteral("Failed to start conversation: ") + failure.message());
            Q_EMIT settled();
        }
        co_return;
    }
    if (!self)
        co_return;
    // The state is reset and settled() sent before leaving, since dismissing the modal or leaving
    // the page may destroy this screen. What follows the departure uses the host pointer alone.
    _starting = false;
    Q_EMIT settled();
    if (_inModal) {
        if (CentredModal *modal = CentredModal::enclosing(this))
            modal->dismiss();
    } else if (_deps.leavePage) {
        _deps.leavePage();
    }
    if (host)
        SnackbarHelper::showInfo(host, QStringLiteral("Conversation started! Find it in your chats."));
}

// Hands the invitation to the system's message app through an sms link. Without an opener, or when
// it reports failure, a dialog shows the text for the user to send by hand.
void ContactsScreen::inviteContact(const VaskContact &contact)
{
    if (!contact.phone) {
        SnackbarHelper::showInfo(this, QStringLiteral("Contact has no phone number"));
        Q_EMIT settled();
        return;
    }
    const QString text = inviteText(_deps.publicWebUrl);
    if (_deps.urlOpener && _deps.urlOpener->openUrl(inviteLink(*contact.phone, text))) {
        Q_EMIT settled();
        return;
    }
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("inviteContactDialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 16, 20, 16);
    auto *line = new QLabel(QStringLiteral("Send this message to ") + contact.displayName + QStringLiteral(":"), dialog);
    line->setWordWrap(true);
    line->setFont(contactsFont(14));
    line->setStyleSheet(QStringLiteral("color: %1;").arg(contactsText(_dark).name(QColor::HexArgb)));
    auto *body = new QLabel(text, dialog);
    body->setObjectName(QStringLiteral("inviteText"));
    body->setWordWrap(true);
    body->setFont(contactsFont(14));
    // Selectable by mouse and keyboard, so that the message can be copied from the dialog.
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    body->setStyleSheet(QStringLiteral("color: %1;").arg(contactsText(_dark).name(QColor::HexArgb)));
    auto *close = new QPushButton(QStringLiteral("Close"), dialog);
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: #00A884; padding: 8px 12px; font-weight: 600; }"));
    column->addWidget(line);
    column->addSpacing(8);
    column->addWidget(body);
    column->addSpacing(12);
    column->addWidget(close, 0, Qt::AlignRight);
    CentredModal *modal = openDesktopCenterModal(this, QStringLiteral("Invite Contact"), dialog, 420, 0.6);
    connect(close, &QPushButton::clicked, modal, &CentredModal::dismiss);
    // Sent once the dialog has been opened, not when it is closed.
    Q_EMIT settled();
}

// Finishes when the modal is answered, or at once without a context. The context is used only
// before the wait, so it need not outlive it.
QCoro::Task<> ContactsScreen::showModal(QWidget *context, ContactsScreenDeps deps)
{
    if (!context)
        co_return;
    // The window is given as parent so that the constructor can read the theme from it; the flag
    // leaves out the bar and the page background.
    auto *screen = new ContactsScreen(std::move(deps), true, context->window());
    CentredModal *modal = openDesktopCenterModal(context, QStringLiteral("Contacts"), screen, kModalWidth, kModalHeightFraction);
    co_await qCoro(modal, &CentredModal::answered);
}
