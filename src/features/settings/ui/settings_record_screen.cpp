/*
 * Shows one settings record as rows of choices described by a layout, and saves the edited choices
 * together. The record cell feeds showRecord, which picks the loading, error or rows page and
 * fills a working copy from the first value it gets. Menus change only that copy through choose,
 * and _saveSettings sends it and then asks for a reload. An account change drops the copy and
 * ignores replaced records until the next user id is stored. Code that resumes after a wait checks
 * that the screen still exists.
 */
#include "features/settings/ui/settings_record_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/prefs/preferences.h"
#include "core/session/account_scope.h"
#include "core/session/session_keys.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/failure_page.h"
#include "widgets/form_page_parts.h"
#include "widgets/progress_ring.h"
#include "widgets/snackbar_helper.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// These are the page indexes of _body, so the constructor has to insert the pages in this order: a
// QStackedWidget appends a page whose index lies beyond its end.
enum RecordPage { kRecordLoadingPage, kRecordErrorPage, kRecordPage };
// The check mark of the current value is the brand green in every theme.
const QColor kCheckGreen = QColor::fromRgb(0x00, 0x80, 0x69);

// Brings a JSON value to the text form that the rows' values are compared in: a string stays as it
// is, the number 30 becomes "30" and true becomes "true".
QString textOf(const QJsonValue &value)
{
    return value.isString() ? value.toString() : value.toVariant().toString();
}

} // namespace

// The widgets come first and the subscriptions last, because watchRecord at the end runs
// showRecord at once, and that already uses _save, _body and the buttons in _valueButtons.
SettingsRecordScreen::SettingsRecordScreen(Deps deps, SettingsRecordLayout layout, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _layout(std::move(layout))
{
    setObjectName(_layout.objectName);
    // A QWidget subclass paints a style sheet background only with this attribute; without it the
    // page colour set in applyLook would not show.
    setAttribute(Qt::WA_StyledBackground);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("titleBar"));
    titleBar->setAttribute(Qt::WA_StyledBackground);
    titleBar->setFixedHeight(56);
    auto *bar = new QHBoxLayout(titleBar);
    bar->setContentsMargins(16, 0, 8, 0);
    auto *title = new QLabel(_layout.title, titleBar);
    title->setObjectName(QStringLiteral("title"));
    bar->addWidget(title);
    bar->addStretch();
    _save = new QPushButton(QStringLiteral("Save"), titleBar);
    _save->setObjectName(QStringLiteral("saveButton"));
    _save->setCursor(Qt::PointingHandCursor);
    // There is nothing to send yet; showRecord enables the button once a working copy exists.
    _save->setEnabled(false);
    connect(_save, &QPushButton::clicked, this, [this] { launchGuarded(_saveSettings(), QStringLiteral("Settings record save")); });
    bar->addWidget(_save);
    _saveProgress = new ProgressRing(20, titleBar);
    _saveProgress->hide();
    bar->addWidget(_saveProgress);
    bar->addSpacing(8);
    column->addWidget(titleBar);

    _body = new QStackedWidget(this);
    column->addWidget(_body, 1);
    _body->insertWidget(kRecordLoadingPage, ProgressRing::centredPage(36));

    // Retry only requests the reload. The page changes when the record reports its new state to
    // showRecord.
    const FailurePage failure = makeFailurePage(_body, [this] { _deps.record.reload(); });
    _error = failure.error;
    _retry = failure.retry;
    _body->insertWidget(kRecordErrorPage, failure.page);

    const VerticalScroll scroll = makeVerticalScroll(_body);
    QWidget *content = scroll.content;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(12);
    if (!_layout.intro.isEmpty()) {
        QWidget *introCard = card(content);
        auto *note = new QLabel(_layout.intro, introCard);
        note->setObjectName(QStringLiteral("rowDescription"));
        note->setWordWrap(true);
        introCard->layout()->addWidget(note);
        introCard->layout()->setContentsMargins(16, 12, 16, 12);
        rows->addWidget(introCard);
    }
    // Neighbouring rows with the same section share a card, so the order of the layout's rows
    // matters. Sections A, A, none, B, A give four cards under the headings A, B and A: the last
    // row does not join the first card, since only the previous row's section is remembered.
    QString section;
    QWidget *sectionCard = nullptr;
    for (const SettingsChoiceRow &row : _layout.rows) {
        // A row without a section sits in a card of its own.
        if (!sectionCard || row.section.isEmpty() || row.section != section) {
            section = row.section;
            if (!section.isEmpty()) {
                auto *heading = new QLabel(section, content);
                heading->setObjectName(QStringLiteral("sectionTitle"));
                rows->addWidget(heading);
            }
            sectionCard = card(content);
            rows->addWidget(sectionCard);
        }
        auto *line = new QWidget(sectionCard);
        auto *lineLayout = new QHBoxLayout(line);
        lineLayout->setContentsMargins(16, 10, 8, 10);
        lineLayout->setSpacing(16);
        if (row.icon) {
            auto *icon = new QLabel(line);
            icon->setPixmap(ShellGlyphs::pixmap(*row.icon, 24, DesktopTheme::current().colors.icon, devicePixelRatioF()));
            lineLayout->addWidget(icon);
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *rowTitle = new QLabel(row.title, line);
        rowTitle->setObjectName(QStringLiteral("rowTitle"));
        texts->addWidget(rowTitle);
        if (!row.description.isEmpty()) {
            auto *description = new QLabel(row.description, line);
            description->setObjectName(QStringLiteral("rowDescription"));
            description->setWordWrap(true);
            texts->addWidget(description);
        }
        lineLayout->addLayout(texts, 1);
        auto *value = new QPushButton(line);
        value->setObjectName(QStringLiteral("valueButton"));
        value->setCursor(Qt::PointingHandCursor);
        // The click looks its row up again by this copied key, so the handler holds no reference
        // to the loop's row.
        const QString key = row.key;
        connect(value, &QPushButton::clicked, this, [this, key] { openMenu(key); });
        lineLayout->addWidget(value);
        _valueButtons.insert(row.key, value);
        sectionCard->layout()->addWidget(line);
    }
    // An empty slot between the last card and the stretch: what is added to it later sits directly
    // under the rows, not at the bottom of the page.
    _extra = new QVBoxLayout;
    _extra->setSpacing(12);
    rows->addLayout(_extra);
    rows->addStretch();
    _body->insertWidget(kRecordPage, scroll.area);

    connect(&_deps.theme, &DesktopTheme::changed, this, &SettingsRecordScreen::applyLook);
    applyLook();
    // Another account's record must never fill, or be saved from, this screen. This closer is
    // added before the record's own, so it runs first: the record dropped right after is not
    // read again while the old account's token is still stored, but once the next account's user
    // is known.
    QPointer<SettingsRecordScreen> self(this);
    _deps.accountScope.addCloser(this, [self]() -> QCoro::Task<> {
        if (self) {
            // Set before the record is dropped, so that the onReplaced handler below leaves the
            // replacement alone until the next user id arrives.
            self->_betweenAccounts = true;
            self->resetWorkingCopy();
            self->_body->setCurrentIndex(kRecordLoadingPage);
        }
        co_return;
    });
    Preferences *prefs = &_deps.prefs;
    connect(prefs, &Preferences::changed, this, [this, prefs](const QString &key) {
        // The id must have a value: a change that merely clears it during sign-out does not end
        // the wait. The flag is lowered before watching again, so later replacements are followed
        // as usual.
        if (key == SessionKeys::userId && _betweenAccounts && prefs->getInt(SessionKeys::userId)) {
            _betweenAccounts = false;
            watchRecord();
        }
    });
    // The screen is connected to one particular cell, so a replacement has to be watched anew or
    // its changes would go unnoticed.
    _deps.record.onReplaced(this, [this] {
        if (!_betweenAccounts)
            watchRecord();
    });
    watchRecord();
}

QWidget *SettingsRecordScreen::card(QWidget *parent) const
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("card"));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    return frame;
}

// Connects to the record's present cell and shows its state straight away, because the signal
// reports only later changes and the value may already be there.
void SettingsRecordScreen::watchRecord()
{
    _record = &_deps.record.current();
    connect(_record, &StateCellBase::changed, this, &SettingsRecordScreen::showRecord);
    showRecord();
}

bool SettingsRecordScreen::isShowingRecord() const
{
    return _body->currentIndex() == kRecordPage;
}

// Without a working copy the next loaded value fills a fresh one in showRecord; until then Save
// has nothing to send and stays disabled.
void SettingsRecordScreen::resetWorkingCopy()
{
    _working.reset();
    _save->setEnabled(false);
}

// Runs on each change of the record. The working copy is filled only when there is none, so a
// reload that arrives while the user is editing refreshes the buttons but does not overwrite
// unsaved choices.
void SettingsRecordScreen::showRecord()
{
    if (!_record)
        return;
    const AsyncValue<QJsonObject> &state = _record->value();
    // An error that is already being reloaded falls through, so a retry leaves the error page
    // instead of showing the old message until the answer comes.
    if (state.hasError() && !state.isLoading()) {
        _error->setText(_layout.loadErrorPrefix + QStringLiteral("Exception: ") + *state.error);
        _body->setCurrentIndex(kRecordErrorPage);
        return;
    }
    if (!state.hasValue()) {
        // A reload after a save or a retry keeps the rows on screen.
        _body->setCurrentIndex(_working ? kRecordPage : kRecordLoadingPage);
        return;
    }
    if (!_working) {
        QJsonObject working;
        for (const SettingsChoiceRow &row : _layout.rows) {
            // A missing or null plain value becomes the row's fallback. For a nested row anything
            // but an object is replaced by an object holding just the fallback, while an object
            // that lacks the nested member is kept as it came, and the row then shows its first
            // label.
            const QJsonValue loaded = state.data->value(row.key);
            if (row.nestedKey.isEmpty())
                working.insert(row.key, loaded.isUndefined() || loaded.isNull() ? QJsonValue(row.fallback) : loaded);
            else
                working.insert(row.key, loaded.isObject() ? loaded.toObject() : QJsonObject{{row.nestedKey, row.fallback}});
        }
        // Assigned before the next loop, because valueOf and choose both work on _working and do
        // nothing without it.
        _working = working;
        // A choice the service keeps in another vocabulary is shown, and saved, in this record's.
        for (const SettingsChoiceRow &row : _layout.rows) {
            const std::optional<QString> stored = row.readAs ? valueOf(row) : std::nullopt;
            if (stored && row.readAs(*stored) != *stored)
                choose(row, row.readAs(*stored));
        }
    }
    for (const SettingsChoiceRow &row : _layout.rows)
        refreshRow(row);
    // The record can change while a save is still running, and Save must not become clickable
    // again before setSaving(false).
    _save->setEnabled(!_saving);
    _body->setCurrentIndex(kRecordPage);
}

// Gives no value for an absent or null entry. A nested row whose entry is not an object ends up
// there too, since toObject then yields an empty object.
std::optional<QString> SettingsRecordScreen::valueOf(const SettingsChoiceRow &row) const
{
    if (!_working)
        return std::nullopt;
    const QJsonValue value = row.nestedKey.isEmpty() ? _working->value(row.key) : _working->value(row.key).toObject().value(row.nestedKey);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    return textOf(value);
}

// A row's values and labels are parallel lists, and labels must not be empty. With values "a", "b"
// and labels "A", "B", a stored "b" is found at index 1 and shows "B"; a stored "c" gives index -1
// and shows "c".
QString SettingsRecordScreen::shownLabel(const QString &key) const
{
    for (const SettingsChoiceRow &row : _layout.rows) {
        if (row.key != key)
            continue;
        const std::optional<QString> value = valueOf(row);
        // An absent value shows the first label; one the screen does not know shows as sent.
        if (!value)
            return row.labels.first();
        const qsizetype at = row.values.indexOf(*value);
        return at >= 0 ? row.labels.at(at) : *value;
    }
    return {};
}

void SettingsRecordScreen::refreshRow(const SettingsChoiceRow &row)
{
    // The constructor registered a button under the key of each layout row, so the lookup finds
    // one.
    _valueButtons.value(row.key)->setText(shownLabel(row.key) + QStringLiteral("  ▾"));
}

void SettingsRecordScreen::openMenu(const QString &key)
{
    for (const SettingsChoiceRow &row : _layout.rows) {
        if (row.key != key || !_working)
            continue;
        auto *menu = new QMenu(this);
        menu->setObjectName(QStringLiteral("valueMenu"));
        // Each click builds a new menu, which would otherwise stay a child of the screen until the
        // screen itself is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        const std::optional<QString> current = valueOf(row);
        for (int i = 0; i < row.values.size(); ++i) {
            QAction *action = menu->addAction(row.labels.at(i));
            // An absent value equals none of the choices, so no entry is ticked then, even though
            // the button shows the first label.
            if (current == row.values.at(i))
                action->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::check, 18, kCheckGreen, devicePixelRatioF())));
            const QString value = row.values.at(i);
            // The row and the value are captured as copies: popup returns at once, and the choice
            // comes after this loop's variables are gone.
            connect(action, &QAction::triggered, this, [this, row, value] { choose(row, value); });
        }
        QPushButton *anchor = _valueButtons.value(key);
        menu->popup(anchor->mapToGlobal(QPoint(0, anchor->height())));
    }
}

// Changes only the working copy and the row's button; nothing reaches the service before Save.
// showRecord also uses it to translate a stored value, so such a translation is sent with the next
// save as well.
void SettingsRecordScreen::choose(const SettingsChoiceRow &row, const QString &value)
{
    if (!_working)
        return;
    if (row.nestedKey.isEmpty()) {
        _working->insert(row.key, value);
    } else {
        // Only the chosen member changes; the object's other members go back as they came.
        QJsonObject nested = _working->value(row.key).toObject();
        nested.insert(row.nestedKey, value);
        // toObject returned a copy, so the changed object has to be put back.
        _working->insert(row.key, nested);
    }
    refreshRow(row);
}

// Swaps the button for the progress ring and back. Afterwards Save is enabled only if a working
// copy still exists, as an account change may have dropped it during the request.
void SettingsRecordScreen::setSaving(bool saving)
{
    _saving = saving;
    _save->setVisible(!saving);
    _save->setEnabled(!saving && _working.has_value());
    _saveProgress->setVisible(saving);
}

QCoro::Task<> SettingsRecordScreen::_saveSettings()
{
    if (_saving || !_working)
        co_return;
    QPointer<SettingsRecordScreen> self(this);
    // Both outlive the screen, which may close meanwhile.
    const auto save = _deps.save;
    const auto reload = _deps.record.reload;
    // The body is complete before the first wait and holds just the layout's keys. A choice made
    // while the request runs is not part of it, but stays in the working copy for the next save.
    QJsonObject body;
    for (const SettingsChoiceRow &row : _layout.rows)
        body.insert(row.key, _working->value(row.key));
    setSaving(true);
    std::optional<QString> failure;
    try {
        co_await save(body);
    } catch (...) {
        failure = describeException(std::current_exception());
    }
    // The screen may have been destroyed during the wait, so its members are touched only behind
    // this check. After a failure the choices remain, and Save can be pressed again.
    if (self) {
        if (failure)
            SnackbarHelper::showError(this, QStringLiteral("Failed to save: Exception: ") + *failure);
        else
            SnackbarHelper::showSuccess(this, _layout.savedToast);
    }
    // Uses the copied function, so a successful save is followed by a reload even if the screen
    // has closed. It runs while _saving is still set, which keeps showRecord from enabling Save
    // early.
    if (!failure)
        reload();
    if (self)
        setSaving(false);
}

void SettingsRecordScreen::applyLook()
{
    const ThemeData &theme = DesktopTheme::current();
    const bool dark = DesktopTheme::isDark();
    const QString text = dark ? QStringLiteral("#ffe9edef") : QStringLiteral("#ff111b21");
    // The numbers refer to the arguments by position: page background, bar and card background,
    // main text, secondary text, primary colour, font family and object name. All seven go into
    // one arg call, which replaces them in a single pass, so a percent sign inside a value is not
    // taken for a placeholder. The last one must equal the name set in the constructor, or the
    // page background rule matches nothing.
    setStyleSheet(QStringLiteral("#%7 { background: %1; }"
                                 "QLabel { font-family: '%6'; }"
                                 "#titleBar { background: %2; }"
                                 "#title { color: %3; font-size: 20px; font-weight: 600; }"
                                 "#saveButton { color: %3; background: transparent; border: none; font-size: 15px; font-weight: 600;"
                                 " padding: 8px 12px; }"
                                 "#saveButton:disabled { color: %4; }"
                                 "#scroll.area, #content { background: transparent; }"
                                 "#card { background: %2; border-radius: 12px; }"
                                 "#sectionTitle { color: %4; font-size: 14px; font-weight: 600; margin-top: 8px; }"
                                 "#rowTitle { color: %3; font-size: 15px; }"
                                 "#rowDescription { color: %4; font-size: 13px; }"
                                 "#valueButton { color: %3; background: transparent; border: none; font-size: 14px; padding: 6px 8px; }"
                                 "#valueButton:hover { color: %5; }"
                                 "#errorText { color: %3; font-size: 14px; }"
                                 "#retryButton { color: white; background: %5; border: none; border-radius: 18px; padding: 8px 20px;"
                                 " font-size: 14px; font-weight: 600; }")
                      .arg(dark ? QStringLiteral("#ff0b141a") : QStringLiteral("#fff0f2f5"), dark ? QStringLiteral("#ff202c33") : QStringLiteral("#ffffffff"),
                           text, theme.colors.secondaryText.name(QColor::HexArgb), theme.primary.name(QColor::HexArgb), DesktopTypography::fontFamily(),
                           _layout.objectName));
}
