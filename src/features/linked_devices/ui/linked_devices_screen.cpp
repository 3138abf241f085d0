/*
 * Shows the linked devices as cards and signs out one of them or all the others after a
 * confirmation. What is on the page comes from the devices cell: render draws its current state
 * and runs again when the cell changes. A sign-out asks in a modal, calls the repository and then
 * reloads the cell, so the list is redrawn from a fresh answer and not edited in place. Both
 * sign-outs run as coroutines, which check after each wait that the page still exists.
 */
#include "features/linked_devices/ui/linked_devices_screen.h"

#include "core/async/clock.h"
#include "core/async/launch.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

ShellGlyph glyphOf(LinkedDeviceLabels::Icon icon)
{
    using Icon = LinkedDeviceLabels::Icon;
    switch (icon) {
    case Icon::web: return ShellGlyph::globe;
    case Icon::smartphone: return ShellGlyph::smartphone;
    case Icon::windowsLaptop:
    case Icon::macLaptop: return ShellGlyph::laptop;
    case Icon::desktopComputer: return ShellGlyph::desktopComputer;
    case Icon::devices: break;
    }
    return ShellGlyph::devices;
}

QString plural(int count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

} // namespace

// The base class is built before _deps, so deps.theme is read before deps is moved from.
LinkedDevicesScreen::LinkedDevicesScreen(Deps deps, QWidget *parent)
    : AccountPage(deps.theme, QStringLiteral("LinkedDevicesScreen"), QStringLiteral("Linked Devices"), parent), _deps(std::move(deps))
{
    watchCell(_deps.devices, this, [this] { render(); });
    // Draws the state the cell has now; the watch above covers later changes.
    render();
}

void LinkedDevicesScreen::render()
{
    const AsyncValue<QList<LinkedDevice>> &devices = _deps.devices.current().value();
    // The spinner is only for a load with nothing to show yet. A reload that still holds the old
    // value passes on, so the list stays on screen meanwhile.
    if (devices.isLoading() && !devices.hasValue()) {
        setContent(progressIndicator(this));
        return;
    }
    if (devices.hasError()) {
        QWidget *box = centredMessage({}, {QStringLiteral("Error loading devices")}, this);
        auto *retry = new QPushButton(QStringLiteral("Retry"), box);
        retry->setObjectName(QStringLiteral("textButton"));
        connect(retry, &QPushButton::clicked, this, [this] { _deps.devices.reload(); });
        // The cast is unchecked: it relies on centredMessage laying its box out with a
        // QVBoxLayout.
        static_cast<QVBoxLayout *>(box->layout())->insertWidget(2, retry, 0, Qt::AlignHCenter);
        setContent(box);
        return;
    }
    // The data is read only after the loading and error cases have returned, since it may hold
    // nothing in those.
    if (devices.data->isEmpty()) {
        setContent(centredMessage(ShellGlyphs::pixmap(ShellGlyph::devices, 64, DesktopTheme::current().colors.secondaryText, 2.0),
                                  {QStringLiteral("No linked devices")}, this));
        return;
    }
    setContent(listView(*devices.data));
}

QWidget *LinkedDevicesScreen::listView(const QList<LinkedDevice> &devices)
{
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget;
    auto *cards = new QVBoxLayout(column);
    cards->setContentsMargins(16, 16, 16, 16);
    cards->setSpacing(8);
    for (const LinkedDevice &device : devices)
        cards->addWidget(deviceCard(device, column));
    cards->addStretch(1);
    layout->addWidget(scrolling(column, view), 1);

    // Counts every device not marked as current, including web ones, which get no remove button on
    // their card and can be signed out on this page only through the button below.
    const int others = static_cast<int>(std::count_if(devices.cbegin(), devices.cend(), [](const LinkedDevice &d) { return !d.isCurrentDevice; }));
    if (others > 0) {
        auto *logOut = new QPushButton(QStringLiteral("Log out from all other devices (%1)").arg(others), view);
        logOut->setObjectName(QStringLiteral("outlineButton"));
        logOut->setCursor(Qt::PointingHandCursor);
        connect(logOut, &QPushButton::clicked, this, [this, others] { launchGuarded(removeOtherDevices(others), QStringLiteral("Linked devices sign-out")); });
        auto *foot = new QHBoxLayout;
        foot->setContentsMargins(16, 8, 16, 16);
        foot->addWidget(logOut);
        layout->addLayout(foot);
    }
    return view;
}

QWidget *LinkedDevicesScreen::deviceCard(const LinkedDevice &device, QWidget *parent)
{
    QFrame *frame = card(parent);
    frame->setAccessibleName(device.name);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(16, 12, 12, 12);
    row->setSpacing(16);
    const QColor iconColour = device.isCurrentDevice ? QColor::fromRgba(DesktopShellColors::accent) : DesktopTheme::current().colors.icon;
    row->addWidget(icon(glyphOf(LinkedDeviceLabels::iconFor(device)), 32, iconColour, frame));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    QLabel *name = label(device.name, "body", frame);
    name->setStyleSheet(QStringLiteral("font-weight: %1;").arg(device.isCurrentDevice ? 600 : 400));
    titleRow->addWidget(name);
    if (device.isCurrentDevice)
        titleRow->addWidget(label(QStringLiteral("This device"), "pill", frame));
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    // The time line is worked out when the card is built, so "Today" changes to "Yesterday" only
    // at the next render.
    texts->addWidget(label(LinkedDeviceLabels::subtitle(device, _deps.clock.now()), "small", frame));
    row->addLayout(texts, 1);

    // A device without a type also gets the button, since an empty optional does not equal "web".
    if (!device.isCurrentDevice && device.deviceType != QStringLiteral("web")) {
        auto *remove = new QToolButton(frame);
        remove->setObjectName(QStringLiteral("removeDevice"));
        remove->setToolTip(QStringLiteral("Remove"));
        remove->setIcon(ShellGlyphs::pixmap(ShellGlyph::trash, 22, DesktopTheme::current().colors.icon, 2.0));
        remove->setIconSize(QSize(22, 22));
        remove->setAutoRaise(true);
        remove->setCursor(Qt::PointingHandCursor);
        // Id and name are copied, because the click can come long after the device reference has
        // ended.
        connect(remove, &QToolButton::clicked, this, [this, id = device.id, deviceName = device.name] {
            launchGuarded(removeDevice(id, deviceName), QStringLiteral("Linked device removal"));
        });
        row->addWidget(remove);
    }
    return frame;
}

QCoro::Task<> LinkedDevicesScreen::removeDevice(QString id, QString name)
{
    // The QPointer turns null if the page is destroyed during a wait, where a bare this would
    // dangle.
    QPointer<LinkedDevicesScreen> self(this);
    // Texts are built outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
    const QString question = QStringLiteral("Are you sure you want to remove \"%1\"?").arg(name);
    const bool confirmed = co_await confirmInModal(this, QStringLiteral("Remove Device"), question, QStringLiteral("Remove"), true);
    if (!stillAlive(self) || !confirmed)
        co_return;
    try {
        co_await _deps.repository.deleteDevice(id);
        // Checked again, because the page can also be closed while the request runs.
        if (!stillAlive(self))
            co_return;
        SnackbarHelper::showSuccess(this, QStringLiteral("Device removed"));
        _deps.devices.reload();
    } catch (...) {
        // With the page gone there is nowhere to show the error, so it is dropped.
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed: ") + describeException(std::current_exception()));
    }
}

// The count serves only the wording. The repository call takes neither count nor ids, so the
// number shown is the one from when the list was drawn.
QCoro::Task<> LinkedDevicesScreen::removeOtherDevices(int count)
{
    QPointer<LinkedDevicesScreen> self(this);
    // A count of 1 gives "1 other device?" and 3 gives "3 other devices?".
    const QString question = QStringLiteral("Are you sure you want to log out from %1 other device%2?").arg(count).arg(plural(count));
    const bool confirmed = co_await confirmInModal(this, QStringLiteral("Log Out from All Other Devices"), question, QStringLiteral("Log Out"), true);
    if (!stillAlive(self) || !confirmed)
        co_return;
    try {
        co_await _deps.repository.deleteOtherDevices();
        if (!stillAlive(self))
            co_return;
        SnackbarHelper::showSuccess(this, QStringLiteral("Logged out from %1 device%2").arg(count).arg(plural(count)));
        _deps.devices.reload();
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Failed: ") + describeException(std::current_exception()));
    }
}
