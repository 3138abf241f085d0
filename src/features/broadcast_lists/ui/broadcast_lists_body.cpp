/*
 * Shows the state of one shared cell of broadcast lists as one of four stacked pages, and opens
 * the forms that act on them. Data flows one way: a change in the cell runs showLists, which fills
 * the card view and picks the page, while clicks and menu taps open a form or delete a list and
 * then ask the shared source to reload, never editing the cards directly. The embedded flag set at
 * construction decides whether forms open as centred modals or as pushed routes. Deleting is a
 * coroutine that can outlast the widget, so it checks a guarded pointer after each wait.
 */
#include "features/broadcast_lists/ui/broadcast_lists_body.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/broadcast_lists/broadcast_repository.h"
#include "features/broadcast_lists/ui/broadcast_list_cards.h"
#include "features/broadcast_lists/ui/broadcast_list_form.h"
#include "features/broadcast_lists/ui/broadcast_style.h"
#include "features/broadcast_lists/ui/send_broadcast_screen.h"
#include "widgets/centred_modal.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/desktop_confirm_dialog.h"
#include "widgets/desktop_glass_context_menu.h"
#include "widgets/failure_page.h"
#include "widgets/form_page_parts.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The values double as indexes into the stacked widget, so the constructor has to insert the pages
// in this same order. view() and showLists() both rely on that match.
enum ListsPage { kListsLoadingPage, kListsErrorPage, kListsEmptyPage, kListsPage };

// Calls `done` with the form once it exists: the completions a form is built with close the
// modal that holds it.
void dismissModalOf(const QPointer<QWidget> &form)
{
    // The pointer is null when the form has already been destroyed, and there is then no modal
    // left to close.
    if (!form)
        return;
    if (CentredModal *modal = CentredModal::enclosing(form))
        modal->dismiss();
}

// Builds the page for an empty answer and hands its button back through `create`, so that the
// caller can connect it. The object names set here are the ones the shared style sheet selects on,
// so renaming one drops its styling.
QWidget *emptyListsPage(QWidget *parent, QPushButton **create)
{
    const BroadcastStyle style = BroadcastStyle::current();
    auto *page = new QWidget(parent);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(12);
    column->addStretch();
    auto *icon = new QLabel(page);
    // The glyph is drawn once, in the muted colour of the theme current at this moment, and scaled
    // for the device pixel ratio.
    icon->setPixmap(ShellGlyphs::pixmap(ShellGlyph::megaphone, 64, style.muted, page->devicePixelRatioF()));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *title = new QLabel(QStringLiteral("No broadcast lists"), page);
    title->setObjectName(QStringLiteral("emptyTitle"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto *text = new QLabel(QStringLiteral("Create a broadcast list to send messages to multiple contacts"), page);
    text->setObjectName(QStringLiteral("emptyText"));
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    // Added without an alignment flag, unlike the icon and title, so the label takes the column's
    // full width and has room to wrap; its own alignment centres the lines.
    column->addWidget(text);
    column->addSpacing(8);
    *create = new QPushButton(QIcon(ShellGlyphs::pixmap(ShellGlyph::plus, 18, Qt::white, page->devicePixelRatioF())), QStringLiteral("Create Broadcast List"), page);
    (*create)->setObjectName(QStringLiteral("emptyCreate"));
    (*create)->setCursor(Qt::PointingHandCursor);
    column->addWidget(*create, 0, Qt::AlignHCenter);
    column->addStretch();
    return page;
}

} // namespace

BroadcastListsBody::BroadcastListsBody(BroadcastScreensDeps deps, bool embedded, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _embedded(embedded)
{
    // The name has to be set before the style sheet is built below, because the sheet's root rule
    // is made from objectName().
    setObjectName(QStringLiteral("BroadcastListsBody"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _pages = new QStackedWidget(this);
    column->addWidget(_pages);
    _pages->insertWidget(kListsLoadingPage, ProgressRing::centredPage(32));
    const FailurePage failure = makeFailurePage(_pages, [this] { refresh(); });
    failure.error->setText(QStringLiteral("Error loading broadcast lists"));
    _retry = failure.retry;
    _pages->insertWidget(kListsErrorPage, failure.page);
    _pages->insertWidget(kListsEmptyPage, emptyListsPage(_pages, &_create));
    connect(_create, &QPushButton::clicked, this, &BroadcastListsBody::openCreate);
    _listView = new BroadcastListView(_pages);
    _pages->insertWidget(kListsPage, _listView);
    connect(_listView, &BroadcastListView::cardClicked, this, [this](const BroadcastList &list) { openSend(list.id); });
    connect(_listView, &BroadcastListView::menuRequested, this, &BroadcastListsBody::openMenu);
    setStyleSheet(BroadcastStyle::current().sheet(objectName()));
    // The source can swap its cell for another one. Watching again then moves this widget to the
    // new cell and shows that cell's state at once.
    _deps.lists.onReplaced(this, [this] { watchLists(); });
    // Runs last because showLists() needs the card view and all four pages in place.
    watchLists();
}

// Points `_cell` at the source's current cell and follows its changes. The direct call to
// showLists() is needed because a cell that already holds an answer may not change again soon, and
// the page would otherwise stay as it was.
void BroadcastListsBody::watchLists()
{
    _cell = &_deps.lists.current();
    connect(_cell, &StateCellBase::changed, this, &BroadcastListsBody::showLists);
    showLists();
}

// Derives the state from the visible page instead of keeping a second field, so the two cannot
// disagree.
BroadcastListsBody::View BroadcastListsBody::view() const
{
    switch (_pages->currentIndex()) {
    case kListsErrorPage: return View::failed;
    case kListsEmptyPage: return View::empty;
    case kListsPage: return View::lists;
    default: return View::loading;
    }
}

// What the last answer said stays until the next answer replaces it: the ring only shows before
// the first one.
void BroadcastListsBody::showLists()
{
    // `_cell` is a guarded pointer and turns null if the cell is destroyed before another one is
    // watched. The page then stays as it is.
    if (!_cell)
        return;
    const AsyncValue<QList<BroadcastList>> &state = _cell->value();
    // The error is tested first, so a state that carries both an error and older data shows the
    // failure page.
    if (state.hasError()) {
        _pages->setCurrentIndex(kListsErrorPage);
    } else if (state.hasValue()) {
        // The model is filled before the page is switched, and also for an empty answer, so no
        // cards of an earlier answer remain behind the empty page.
        _listView->listModel()->setLists(*state.data);
        _pages->setCurrentIndex(state.data->isEmpty() ? kListsEmptyPage : kListsPage);
    } else {
        _pages->setCurrentIndex(kListsLoadingPage);
    }
}

void BroadcastListsBody::refresh()
{
    _deps.lists.reload();
}

// The click is bound to this body, so the button can sit in any header, and `parent` may be null
// when a modal is going to place it.
QToolButton *BroadcastListsBody::makeRefreshButton(QWidget *parent)
{
    QToolButton *button = formIconButton(ShellGlyph::swap, QStringLiteral("Refresh"), BroadcastStyle::current().text, parent);
    connect(button, &QToolButton::clicked, this, &BroadcastListsBody::refresh);
    return button;
}

// `Form` can be any widget with a closeRequested signal. That signal pops the route, and the
// route's own closed signal then runs `closed`, so leaving by another way runs it too.
template <typename Form>
void BroadcastListsBody::pushPage(Form *form, std::function<void()> closed)
{
    ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(this, form);
    connect(form, &Form::closeRequested, route, &ConstrainedSlideRightRoute::pop);
    // An empty function is not connected, since calling one throws std::bad_function_call.
    // openSend() passes an empty one because it has nothing to reload.
    if (closed)
        connect(route, &NavigatorSurface::closed, this, std::move(closed));
}

// As a page, the lists reload whenever the form closes, saved or not. Embedded, only the form's
// completion reloads them, so a cancelled create loads nothing.
void BroadcastListsBody::openCreate()
{
    if (!_embedded) {
        pushPage(new CreateBroadcastScreen(_deps, false), [this] { refresh(); });
        return;
    }
    // The completion must be given to the constructor before the form exists. It therefore
    // captures this shared holder, which is filled right after construction and read only when the
    // completion runs.
    auto form = std::make_shared<QPointer<QWidget>>();
    // The reload function is copied into the completion rather than reached through this body, so
    // the completion does not depend on the body still being there.
    auto *screen = new CreateBroadcastScreen(_deps, true, [reload = _deps.lists.reload, form] {
        reload();
        dismissModalOf(*form);
    });
    *form = screen;
    (void)openDesktopCenterModal(this, QStringLiteral("Create Broadcast List"), screen, BroadcastStyle::kModalWidth, BroadcastStyle::kModalHeight);
}

// Works like openCreate(), but embedded it also reloads when the modal closes. A successful save
// therefore asks for two reloads: one from the completion, one from the closed signal.
void BroadcastListsBody::openEdit(const BroadcastList &list)
{
    if (!_embedded) {
        pushPage(new EditBroadcastScreen(_deps, list, false), [this] { refresh(); });
        return;
    }
    auto form = std::make_shared<QPointer<QWidget>>();
    auto *screen = new EditBroadcastScreen(_deps, list, true, [reload = _deps.lists.reload, form] {
        reload();
        dismissModalOf(*form);
    });
    *form = screen;
    CentredModal *modal = openDesktopCenterModal(this, QStringLiteral("Edit Broadcast List"), screen, BroadcastStyle::kModalWidth, BroadcastStyle::kModalHeight);
    // Saved or not, the lists are loaded again once the form has gone.
    connect(modal, &NavigatorSurface::closed, this, &BroadcastListsBody::refresh);
}

void BroadcastListsBody::openSend(qint64 listId)
{
    if (!_embedded) {
        pushPage(new SendBroadcastScreen(_deps, listId, false), {});
        return;
    }
    // The same late-filled holder as in openCreate(). The completion here only closes the modal
    // and leaves the lists alone.
    auto form = std::make_shared<QPointer<QWidget>>();
    auto *screen = new SendBroadcastScreen(_deps, listId, true, [form] { dismissModalOf(*form); });
    *form = screen;
    (void)openDesktopCenterModal(this, QStringLiteral("Send Broadcast"), screen, BroadcastStyle::kModalWidth, BroadcastStyle::kSendModalHeight);
}

void BroadcastListsBody::openMenu(const BroadcastList &list, QPoint globalPosition)
{
    // The menu stays open after this method returns, so its entries hold a guarded pointer, and a
    // tap after the body has gone does nothing.
    QPointer<BroadcastListsBody> self(this);
    const auto item = [self](ShellGlyph glyph, const QString &label, std::function<void(BroadcastListsBody &)> act) {
        DesktopGlassMenuItem entry;
        entry.icon = glyph;
        entry.label = label;
        entry.onTap = [self, act = std::move(act)] {
            if (self)
                act(*self);
        };
        return entry;
    };
    // The entries capture the id or a copy of the list, never the reference passed in, which may
    // be gone by the time of the tap.
    QList<DesktopGlassMenuItem> items{item(ShellGlyph::send, QStringLiteral("Send Message"), [id = list.id](BroadcastListsBody &body) { body.openSend(id); }),
                                      item(ShellGlyph::edit, QStringLiteral("Edit"), [list](BroadcastListsBody &body) { body.openEdit(list); }),
                                      item(ShellGlyph::trash, QStringLiteral("Delete"), [list](BroadcastListsBody &body) { body.confirmDelete(list); })};
    // Marks the delete entry by its position, so it has to stay last in the list above.
    items.last().isDestructive = true;
    items.last().color = QColor::fromRgba(BroadcastStyle::kDeleteRed);
    (void)DesktopGlassContextMenu::open(this, globalPosition, items);
}

void BroadcastListsBody::confirmDelete(const BroadcastList &list)
{
    launchGuarded(deleteList(list), QStringLiteral("Broadcast list delete"));
}

// Takes the list by value so that the coroutine keeps its own copy across the waits, when the
// caller's reference may no longer be valid.
QCoro::Task<> BroadcastListsBody::deleteList(BroadcastList list)
{
    QPointer<BroadcastListsBody> self(this);
    QCoro::Task<bool> asking = showDesktopConfirmDialog(this, QStringLiteral("Delete Broadcast List"),
                                                        QStringLiteral("Are you sure you want to delete \"%1\"?").arg(list.name), QStringLiteral("Delete"), true);
    // The answer is awaited before the check, since the body can be destroyed while the dialog is
    // open. No member may be touched until that check has passed.
    if (!co_await std::move(asking) || !stillAlive(self))
        co_return;
    // Copied while the body is known to be alive: the request and the final reload go through this
    // copy and work even if the body disappears in the meantime.
    BroadcastScreensDeps deps = _deps;
    try {
        co_await deps.repository.deleteBroadcastList(list.id);
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(self, QStringLiteral("Failed to delete: ") + broadcastFailureText(std::current_exception()));
        // A failed delete leaves before the reload, so the cards stay as they were.
        co_return;
    }
    if (stillAlive(self))
        SnackbarHelper::showSuccess(self, QStringLiteral("Broadcast list deleted"));
    // Outside the check on purpose: the list is gone from the repository whether or not this
    // widget still exists, and the shared lists have to reflect that.
    deps.lists.reload();
}

BroadcastListsScreen::BroadcastListsScreen(BroadcastScreensDeps deps, std::function<void()> back, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BroadcastListsScreen"));
    setAttribute(Qt::WA_StyledBackground);
    const BroadcastStyle style = BroadcastStyle::current();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const FormTitleBar titleBar = makeFormTitleBar(QStringLiteral("Broadcast Lists"), style.text, this);
    _back = titleBar.back;
    connect(_back, &QToolButton::clicked, this, [back = std::move(back)] { back(); });
    // Built before the title bar's buttons, because both of them connect to it, although the
    // layout places it below the bar.
    _body = new BroadcastListsBody(std::move(deps), false, this);
    titleBar.row->addWidget(_body->makeRefreshButton(titleBar.bar));
    _add = formIconButton(ShellGlyph::plus, QStringLiteral("Create broadcast list"), style.text, titleBar.bar);
    connect(_add, &QToolButton::clicked, _body, &BroadcastListsBody::openCreate);
    titleBar.row->addWidget(_add);
    column->addWidget(titleBar.bar);
    column->addWidget(_body, 1);
    setStyleSheet(style.sheet(objectName()));
}

QCoro::Task<> showBroadcastListsModal(QWidget *context, BroadcastScreensDeps deps)
{
    // Embedded, so forms opened from this body become further modals over this one.
    auto *body = new BroadcastListsBody(std::move(deps), true);
    QToolButton *refresh = body->makeRefreshButton(nullptr);
    QToolButton *add = formIconButton(ShellGlyph::plus, QStringLiteral("Create broadcast list"), BroadcastStyle::current().text, nullptr);
    QObject::connect(add, &QToolButton::clicked, body, &BroadcastListsBody::openCreate);
    CentredModal *modal = openDesktopCenterModal(context, QStringLiteral("Broadcast Lists"), body, BroadcastStyle::kModalWidth, BroadcastStyle::kModalHeight,
                                                 {refresh, add});
    (void)co_await modalAnswer(modal);
}
