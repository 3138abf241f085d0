/*
 * Shows the three notification switches and saves them on request. The settings cell drives the
 * page: each change runs showSettings(), which picks the loading, error or switch page. The
 * switches write to optional members, empty until the first load, and "Save" sends those members
 * through the injected save function. The theme drives only the style sheet, which finds its
 * widgets by object name.
 */
#include "features/notifications/ui/notification_settings_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "widgets/desktop_switch.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/failure_page.h"
#include "widgets/progress_ring.h"
#include "widgets/snackbar_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// These are indexes into the stacked body, so the constructor has to insert the pages in this
// order.
enum BodyPage { kLoadingPage, kErrorPage, kDataPage };

struct Look {
    QString page, titleBar, titleText, card, subtitle, divider;
};

// The strings fill Look by position, in the order its fields are declared. All are strings, so a
// swapped pair would still compile and only show as wrong colours.
Look lookFor(bool dark)
{
    if (dark)
        return {"#ff0b141a", "#ff202c33", "#ffffffff", "#ff202c33", "#ff8696a0", "#ff2a3942"};
    return {"#fff0f2f5", "#ffffffff", "#ff000000", "#ffffffff", "#ff667781", "#ffe9edef"};
}

// One row of the card: a title and a subtitle beside a switch; a click anywhere on the row
// flips the switch, as a click on the switch itself does.
class SwitchTile : public QWidget {
public:
    SwitchTile(const QString &title, const QString &subtitle, DesktopSwitch *toggle, QWidget *parent) : QWidget(parent), _toggle(toggle)
    {
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 10, 16, 10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = new QLabel(title, this);
        titleLabel->setObjectName(QStringLiteral("tileTitle"));
        auto *subtitleLabel = new QLabel(subtitle, this);
        subtitleLabel->setObjectName(QStringLiteral("tileSubtitle"));
        subtitleLabel->setWordWrap(true);
        texts->addWidget(titleLabel);
        texts->addWidget(subtitleLabel);
        row->addLayout(texts, 1);
        // The switch is created without a parent; from here the tile owns it and it is deleted
        // with the tile.
        toggle->setParent(this);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
    }

protected:
    // A release outside the row does nothing, so a press can be cancelled by dragging away.
    // click() emits clicked as a real click does, so the screen's handler stores the new state;
    // setChecked() would not reach it.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _toggle->click();
    }

private:
    DesktopSwitch *_toggle;
};

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFixedHeight(1);
    return line;
}

} // namespace

NotificationSettingsScreen::NotificationSettingsScreen(Deps deps, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps))
{
    setObjectName(QStringLiteral("NotificationSettingsScreen"));
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    _titleBar = new QWidget(this);
    _titleBar->setObjectName(QStringLiteral("titleBar"));
    _titleBar->setAttribute(Qt::WA_StyledBackground);
    _titleBar->setFixedHeight(56);
    auto *bar = new QHBoxLayout(_titleBar);
    bar->setContentsMargins(16, 0, 8, 0);
    auto *title = new QLabel(QStringLiteral("Notification Settings"), _titleBar);
    title->setObjectName(QStringLiteral("title"));
    bar->addWidget(title);
    bar->addStretch();
    _save = new QPushButton(QStringLiteral("Save"), _titleBar);
    _save->setObjectName(QStringLiteral("saveButton"));
    _save->setCursor(Qt::PointingHandCursor);
    // Stays off until showSettings() has values to send.
    _save->setEnabled(false);
    connect(_save, &QPushButton::clicked, this, [this] { launchGuarded(_saveSettings(), QStringLiteral("Notification settings save")); });
    bar->addWidget(_save);
    _saveProgress = new ProgressRing(20, _titleBar);
    bar->addSpacing(8);
    bar->addWidget(_saveProgress);
    bar->addSpacing(8);
    _saveProgress->hide();
    column->addWidget(_titleBar);

    _body = new QStackedWidget(this);
    column->addWidget(_body, 1);

    auto *loading = new QWidget(_body);
    auto *loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new ProgressRing(36, loading), 0, Qt::AlignCenter);
    _body->insertWidget(kLoadingPage, loading);

    // Retry only refreshes the cell; the page changes when the cell reports its new state to
    // showSettings().
    const FailurePage failure = makeFailurePage(_body, [this] { _deps.settings.refresh(); });
    _error = failure.error;
    _retry = failure.retry;
    _body->insertWidget(kErrorPage, failure.page);

    auto *scroll = new QScrollArea(_body);
    scroll->setObjectName(QStringLiteral("scroll"));
    // The content follows the viewport's width, which lets the subtitles wrap.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("content"));
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(16, 16, 16, 16);
    auto *card = new QFrame(content);
    card->setObjectName(QStringLiteral("card"));
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 4, 0, 4);
    cardLayout->setSpacing(0);
    _soundSwitch = new DesktopSwitch;
    _desktopSwitch = new DesktopSwitch;
    _previewSwitch = new DesktopSwitch;
    cardLayout->addWidget(new SwitchTile(QStringLiteral("Sounds"), QStringLiteral("Play notification sounds"), _soundSwitch, card));
    cardLayout->addWidget(divider(card));
    cardLayout->addWidget(new SwitchTile(QStringLiteral("Desktop Notifications"), QStringLiteral("Show desktop notifications"), _desktopSwitch, card));
    cardLayout->addWidget(divider(card));
    cardLayout->addWidget(
        new SwitchTile(QStringLiteral("Message Preview"), QStringLiteral("Show message preview in notifications"), _previewSwitch, card));
    contentLayout->addWidget(card);
    // Takes up the spare height, so the card stays at the top.
    contentLayout->addStretch();
    scroll->setWidget(content);
    _body->insertWidget(kDataPage, scroll);

    // A switch only changes the screen; "Save" sends.
    connect(_soundSwitch, &QAbstractButton::clicked, this, [this](bool on) { _sound = on; });
    // clicked, unlike toggled, is not emitted by setChecked(), so filling the switches in
    // showSettings() is not taken for a user's choice.
    connect(_desktopSwitch, &QAbstractButton::clicked, this, [this](bool on) { _desktop = on; });
    connect(_previewSwitch, &QAbstractButton::clicked, this, [this](bool on) { _preview = on; });

    connect(&_deps.theme, &DesktopTheme::changed, this, &NotificationSettingsScreen::applyLook);
    applyLook();

    // "Retry" and a finished save load the settings again: the screen follows the fresh load.
    connect(&_deps.settings, &StateCellBase::changed, this, &NotificationSettingsScreen::showSettings);
    // The signal tells only of later changes, so the state the cell already has is shown by hand.
    showSettings();
}

// Maps the cell's state to a page: a settled error first, then a missing value, then the switches.
// It can run at any time, also in the middle of a save, so it must not undo what the user chose or
// what setSaving() set.
void NotificationSettingsScreen::showSettings()
{
    const AsyncValue<NotificationSettingsValues> &state = _deps.settings.value();
    // An error counts only while nothing is loading, so after "Retry" the old message does not
    // hold the page.
    if (state.hasError() && !state.isLoading()) {
        _error->setText(QStringLiteral("Error loading settings: ") + *state.error);
        _body->setCurrentIndex(kErrorPage);
        return;
    }
    if (!state.hasValue()) {
        // A reload after a save keeps the switches on screen; only the first load shows progress.
        _body->setCurrentIndex(_sound ? kDataPage : kLoadingPage);
        return;
    }
    // Switches the user has already seen keep their state: a reload never overwrites a choice.
    if (!_sound)
        _sound = state.data->sound;
    // The first load fills all three members, so later loads leave them alone: with desktop loaded
    // as on and then switched off, a reload that answers on still shows it off.
    if (!_desktop)
        _desktop = state.data->desktop;
    if (!_preview)
        _preview = state.data->preview;
    _soundSwitch->setChecked(*_sound);
    _desktopSwitch->setChecked(*_desktop);
    _previewSwitch->setChecked(*_preview);
    // Values that arrive during a save must not enable the button; setSaving(false) does that at
    // the end.
    _save->setEnabled(!_saving);
    _body->setCurrentIndex(kDataPage);
}

// Swaps the button for the progress ring and back. Testing _sound alone is enough, because
// showSettings() fills the three members together.
void NotificationSettingsScreen::setSaving(bool saving)
{
    _saving = saving;
    _save->setVisible(!saving);
    _save->setEnabled(!saving && _sound.has_value());
    _saveProgress->setVisible(saving);
}

QCoro::Task<> NotificationSettingsScreen::_saveSettings()
{
    // Ignores a second start while a save runs, and a start before the first load, when there is
    // nothing to send.
    if (_saving || !_sound || !_desktop || !_preview)
        co_return;
    // Turns null if the screen is destroyed during the wait below.
    QPointer<NotificationSettingsScreen> self(this);
    // The save outlives the screen, which may close meanwhile.
    const auto save = _deps.save;
    // Taken before the wait: a switch flipped while the save runs changes only the screen and goes
    // out with the next save.
    const NotificationSettingsValues values{.sound = *_sound, .desktop = *_desktop, .preview = *_preview};
    setSaving(true);
    // Keeping the failure as text lets one check of the screen below cover both outcomes.
    std::optional<QString> failure;
    try {
        co_await save(values);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // No member may be touched after the wait until this check has passed. A closed screen reports
    // neither success nor failure.
    if (!self)
        co_return;
    if (failure)
        SnackbarHelper::showError(this, QStringLiteral("Failed to save: ") + *failure);
    else
        SnackbarHelper::showSuccess(this, QStringLiteral("Settings updated"));
    // Runs after a failure too, so the button returns and the same choices can be sent again.
    setSaving(false);
}

// Rebuilds the whole style sheet from the current theme; it runs once in the constructor and again
// at each theme change.
void NotificationSettingsScreen::applyLook()
{
    const Look look = lookFor(DesktopTheme::isDark());
    // Gives "#aarrggbb", the same form as the colours in Look.
    const QString primary = DesktopTheme::current().primary.name(QColor::HexArgb);
    // Placeholders follow the argument order below, not their place in the text: %1 to %6 are
    // Look's fields as declared, %7 is the font and %8 the primary colour. In the dark look %4,
    // the card, becomes #ff202c33. A new colour is best added at the end, since one put in between
    // renumbers those after it.
    setStyleSheet(QStringLiteral("#NotificationSettingsScreen { background: %1; }"
                                 "QLabel { font-family: '%7'; }"
                                 "#titleBar { background: %2; }"
                                 "#title { color: %3; font-size: 20px; font-weight: 600; }"
                                 "#saveButton { color: %3; background: transparent; border: none; font-size: 15px; font-weight: 600;"
                                 " padding: 8px 12px; }"
                                 "#saveButton:disabled { color: %5; }"
                                 "#scroll, #content { background: transparent; }"
                                 "#card { background: %4; border-radius: 8px; }"
                                 "#tileTitle { color: %3; font-size: 16px; }"
                                 "#tileSubtitle { color: %5; font-size: 14px; }"
                                 "#divider { background: %6; }"
                                 "#errorText { color: %3; font-size: 14px; }"
                                 "#retryButton { color: white; background: %8; border: none; border-radius: 18px; padding: 8px 20px;"
                                 " font-size: 14px; font-weight: 600; }")
                      .arg(look.page, look.titleBar, look.titleText, look.card, look.subtitle, look.divider, DesktopTypography::fontFamily(), primary));
}
