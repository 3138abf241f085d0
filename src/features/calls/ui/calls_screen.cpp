/*
 * Shows the call history on one of four stacked pages and starts a new call from a row. The shared
 * cell of logs drives `rebuild`, which groups the records by day, hands them to the model and
 * picks the page; the profile cell and the feature flags drive `rebuildLiveSection`. A click on a
 * row's button goes from the delegate through `callBack` into the coroutine `runCallBack`, which
 * asks the gateway for a session, then for a room token, then for the in-call screen. Because the
 * tab may be left or destroyed during a wait, the coroutine works on its own copy of the record
 * and checks the screen again before going on.
 */
#include "features/calls/ui/calls_screen.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "data/calls/chat_call_gateway.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/section_state_page.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

const QColor kCallsLiveRed(0xE5, 0x39, 0x35);

// A glyph struck through from its top left to its bottom right, for "nothing here" states.
QPixmap crossedOutGlyph(ShellGlyph glyph, int size, const QColor &colour)
{
    QPixmap picture = ShellGlyphs::pixmap(glyph, size, colour, 2.0);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Stroke and inset scale with the glyph: at size 40 the pen is about 2.9 wide and the line
    // runs from 4.8 to 35.2 on both axes.
    painter.setPen(QPen(colour, size / 14.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(size * 0.12, size * 0.12), QPointF(size * 0.88, size * 0.88));
    return picture;
}

// The label is returned without a parent; the layout it is added to passes it to the widget that
// layout is installed on.
QLabel *callsLabel(const QString &text, const QFont &font, const QColor &colour)
{
    auto *label = new QLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

// The delegate takes its image loader from `_deps`, since `deps` has been moved from by then; this
// works because `_deps` is declared before `_delegate`. The list, the stack and the live section
// get their parents further down, when they are added to the stack or the column.
CallsScreen::CallsScreen(Deps deps, bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _dark(dark), _delegate(new CallLogRowDelegate(dark, _deps.images, this)), _list(new QListView),
      _stack(new QStackedWidget), _liveSection(new QWidget)
{
    setObjectName(QStringLiteral("CallsScreen"));
    // A child widget does not fill its background by default, so without this the palette colour
    // set below would not be painted.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, DesktopShellColors::chatThreadBackground(this, dark));
    setPalette(palette);
    const QColor muted = SectionStatePage::mutedColor(dark);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const TextStyle title = DesktopTypography::sectionTitle(dark);
    QLabel *titleBar = callsLabel(QStringLiteral("Call Logs"), title.font, title.color);
    titleBar->setObjectName(QStringLiteral("callsTitle"));
    titleBar->setContentsMargins(18, 12, 18, 12);
    column->addWidget(titleBar);

    // The live broadcasts section: filled by rebuildLiveSection when it may show.
    _liveSection->setObjectName(QStringLiteral("callsLiveSection"));
    column->addWidget(_liveSection);
    // The stretch gives the pages the height that the title and the live section leave over.
    column->addWidget(_stack, 1);

    auto *retry = SectionStatePage::accentButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("callsRetry"));
    // The failed result is dropped and the list loads again; the error stays until it answers.
    connect(retry, &QPushButton::clicked, this, [this] { _deps.logs.current().refresh(); });
    QWidget *failed = SectionStatePage::make({ShellGlyphs::pixmap(ShellGlyph::errorOutline, SectionStatePage::kIconSize, muted, 2.0),
                                             QStringLiteral("Error loading call logs"), QString(), {retry}},
                                            dark);
    QWidget *empty = SectionStatePage::make({crossedOutGlyph(ShellGlyph::phone, SectionStatePage::kIconSize, muted), QStringLiteral("No call history"), QString(), {}}, dark);

    _list->setObjectName(QStringLiteral("callsHistory"));
    _list->setModel(&_model);
    _list->setItemDelegate(_delegate);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setMouseTracking(true);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows may differ in height, so the view must ask for each row's size instead of applying the
    // first row's to the whole list.
    _list->setUniformItemSizes(false);
    // Viewport and style sheet both stay transparent so that the thread background of the screen
    // shows behind the rows.
    _list->viewport()->setAutoFillBackground(false);
    _list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // The record is looked up at the moment of the click, so the row number is read against the
    // model as it stands then.
    connect(_delegate, &CallLogRowDelegate::callBackClicked, this, [this](int row) { callBack(_model.rowAt(row).log); });

    // In the order of View.
    for (QWidget *page : {ProgressRing::centredPage(), failed, empty, static_cast<QWidget *>(_list)})
        _stack->addWidget(page);

    watchCell(_deps.logs, this, [this] { rebuild(); });
    watchCell(_deps.profile, this, [this] { rebuildLiveSection(); });
    if (_deps.watchFlags)
        _deps.watchFlags(this, [this] { rebuildLiveSection(); });
    // The first fill is done by hand, so the screen does not depend on the watches reporting a
    // value that is already there.
    rebuild();
    rebuildLiveSection();
}

// An error is tested first, so a cell that holds both an error and an older value shows the
// failure page. On failure or while loading the model keeps its previous rows, out of sight behind
// the other page.
void CallsScreen::rebuild()
{
    const AsyncValue<QList<CallLog>> &logs = _deps.logs.current().value();
    if (logs.hasError()) {
        _view = View::failed;
    } else if (!logs.hasValue()) {
        _view = View::loading;
    } else {
        const QList<CallLogDay> days = groupCallLogsByDay(*logs.data, _deps.clock.now(), _deps.zone);
        // The model is set even for an empty history, so rows of an earlier result do not linger
        // in it.
        _model.setDays(days, _deps.names, _deps.zone);
        _view = days.isEmpty() ? View::empty : View::list;
    }
    // The enumerator is the page index: loading is 0, failed 1, empty 2 and list 3. A new view
    // needs its page added at the same place in the constructor's loop.
    _stack->setCurrentIndex(int(_view));
}

// A missing `flagEnabled` counts as the flag being off, and a profile still loading or failed
// counts as having no username. `hasValue` has to come before `profile.data` is dereferenced.
bool CallsScreen::showsLiveSection() const
{
    const AsyncValue<UserProfile> &profile = _deps.profile.current().value();
    return _deps.flagEnabled && _deps.flagEnabled(kLiveFlag) && profile.hasValue() && profile.data->hasUsername();
}

// The content is built the first time the section may show, and its layout then serves as the mark
// that this was done. Later calls only switch the visibility, so a flag going off and on again
// adds no second set of labels.
void CallsScreen::rebuildLiveSection()
{
    const bool shown = showsLiveSection();
    _liveSection->setVisible(shown);
    if (!shown || _liveSection->layout())
        return;
    const QColor muted = SectionStatePage::mutedColor(_dark);
    auto *section = new QVBoxLayout(_liveSection);
    section->setContentsMargins(18, 4, 18, 16);
    section->setSpacing(8);
    auto *heading = new QHBoxLayout;
    auto *tv = new QLabel;
    tv->setPixmap(ShellGlyphs::pixmap(ShellGlyph::videoCamera, 20, kCallsLiveRed, 2.0));
    heading->addWidget(tv);
    heading->addWidget(callsLabel(QStringLiteral("Live Broadcasts"), DesktopTypography::sansFont(QFont::DemiBold, 15), DesktopTypography::sectionTitle(_dark).color));
    heading->addStretch(1);
    section->addLayout(heading);
    auto *camera = new QLabel;
    camera->setPixmap(crossedOutGlyph(ShellGlyph::videoCamera, 40, muted));
    section->addWidget(camera, 0, Qt::AlignHCenter);
    QLabel *none = callsLabel(QStringLiteral("No active broadcasts"), DesktopTypography::sansFont(QFont::Normal, 14), muted);
    none->setObjectName(QStringLiteral("callsNoBroadcasts"));
    section->addWidget(none, 0, Qt::AlignHCenter);
    if (_deps.goLive) {
        auto *goLive = new QPushButton(QStringLiteral("Go Live"));
        goLive->setObjectName(QStringLiteral("callsGoLive"));
        goLive->setCursor(Qt::PointingHandCursor);
        goLive->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 18px; padding: 8px 22px; font-weight: 600; }")
                                  .arg(kCallsLiveRed.name()));
        connect(goLive, &QPushButton::clicked, this, [this] { _deps.goLive(this); });
        section->addWidget(goLive, 0, Qt::AlignHCenter);
    }
}

// `visualRect` is in viewport coordinates, and the delegate derives the button from the row's
// rectangle, so the result is too.
QPoint CallsScreen::callBackButtonCentre(int row) const
{
    return _delegate->callBackButton(_list->visualRect(_model.index(row))).center().toPoint();
}

// A record that names neither a group nor a person has nobody to call and is ignored. This check
// is also what allows `runCallBack` to dereference `otherUser` whenever there is no group.
void CallsScreen::callBack(const CallLog &log)
{
    if (callLogNamesNobody(log) || (!log.groupId && !log.otherUser))
        return;
    launchGuarded(runCallBack(log), QStringLiteral("Call back"));
}

// The record is taken by value because the caller's reference points into the model, whose rows a
// rebuild can replace while the call is being started.
QCoro::Task<> CallsScreen::runCallBack(CallLog log)
{
    QPointer<CallsScreen> self(this);
    // Taken before the first wait, so the later steps reach the gateway without going through a
    // screen that may be gone.
    ChatCallGateway &calls = _deps.calls;
    const auto shown = [&self] { return self && self->isVisible(); };
    try {
        OutgoingCallScreen screen;
        screen.isVideo = log.type == u"video";
        if (log.groupId) {
            co_await calls.startCall(log.type, std::nullopt, std::nullopt, log.groupId);
            screen.groupId = log.groupId;
            screen.peerName = log.group ? log.group->name : QStringLiteral("Group call");
            screen.peerAvatarUrl = log.group ? log.group->avatarUrl : std::nullopt;
        } else {
            // Name and picture are settled before the wait because `_deps.names` belongs to the
            // screen. The group branch can read its details afterwards, as they come from the
            // coroutine's own copy of the record.
            screen.peerName = _deps.names(log.otherUser->name, log.otherUser->id, log.otherUser->phone);
            screen.peerAvatarUrl = log.otherUser->avatarUrl;
            co_await calls.startCall(log.type, log.otherUser->id, std::nullopt, std::nullopt);
        }
        // The new session is read back from the gateway; its id names the room, so session 42
        // gives "call_42". Without a session there is no room to ask a token for.
        const std::optional<CallSession> session = calls.currentSession();
        if (!session || !shown())
            co_return;
        screen.sessionId = session->id;
        screen.roomName = QStringLiteral("call_") + QString::number(session->id);
        const LiveKitTokenResult credentials = co_await calls.fetchRoomToken(screen.roomName);
        if (!shown())
            co_return;
        screen.token = credentials.token;
        screen.serverUrl = credentials.url;
        co_await calls.pushLiveKitCallScreenOnRoot(screen);
    } catch (const CallStartException &failure) {
        // This exception brings a message fit to show as it is; other failures get a fixed prefix
        // below.
        if (shown())
            SnackbarHelper::showError(self, failure.message());
    } catch (...) {
        const QString failure = describeException(std::current_exception());
        if (shown())
            SnackbarHelper::showError(self, QStringLiteral("Failed to start call: ") + failure);
    }
}
