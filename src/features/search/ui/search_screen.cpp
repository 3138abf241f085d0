/*
 * Runs a search page whose stack shows one body at a time: loading, recent searches, a hint,
 * results or no results. Typing arms a delayed check, while Enter, a recent search and changed
 * filters go straight to searchNow(), which launches run(). That coroutine records the query, asks
 * the repository, takes out hidden chats and stores the answer. State changes end in refresh(),
 * which alone decides the body from the running searches, the field, the history and the answer.
 * The page can be deleted during a wait, so the coroutines check that it still lives before they
 * touch it again.
 */
#include "features/search/ui/search_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "data/chats/hidden/hidden_chat_service.h"
#include "features/search/search_hit_target.h"
#include "features/search/search_normalizer.h"
#include "features/search/search_repository.h"
#include "features/search/ui/picker_row_list.h"
#include "utils/search_history_manager.h"
#include "widgets/desktop_typography.h"
#include "widgets/skeleton_loader.h"
#include "widgets/snackbar_helper.h"
#include "widgets/styled_label.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The result sections of the page, in their fixed order, and the bucket each shows.
const QList<QPair<QString, QString>> &screenSections()
{
    static const QList<QPair<QString, QString>> sections{{QStringLiteral("Conversations"), QStringLiteral("conversations")},
                                                         {QStringLiteral("Contacts"), QStringLiteral("contacts")},
                                                         {QStringLiteral("People"), QStringLiteral("users")},
                                                         {QStringLiteral("Groups"), QStringLiteral("groups")},
                                                         {QStringLiteral("Messages"), QStringLiteral("messages")}};
    return sections;
}

// Button label and filter value of each chip. The value goes into _filters and, behind "chip:",
// into the button's object name, where chip() and refresh() read it back.
const QList<QPair<QString, QString>> kQuickFilters{{QStringLiteral("Messages"), QStringLiteral("messages")},
                                                    {QStringLiteral("Contacts"), QStringLiteral("contacts")},
                                                    {QStringLiteral("Groups"), QStringLiteral("groups")},
                                                    {QStringLiteral("Media"), QStringLiteral("media")}};

QLabel *centredLine(const QString &text, const TextStyle &style)
{
    QLabel *label = styledLabel(text, style);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

SearchScreen::SearchScreen(Deps deps, std::optional<QString> initialQuery, bool dark, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _dark(dark), _field(new QLineEdit), _filterButton(new QToolButton), _stack(new QStackedWidget),
      _historyRows(new PickerRowList(dark)), _clearHistory(new QPushButton(QStringLiteral("Clear All"))),
      _clearFilters(new QPushButton(QStringLiteral("Clear Filters"))), _results(new PickerRowList(dark, _deps.pictures))
{
    setObjectName(QStringLiteral("SearchScreen"));
    // A page of its own: it paints the theme's background under its texts.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, dark ? QColor(0x111B21) : QColor(Qt::white));
    palette.setColor(QPalette::WindowText, DesktopTypography::listTitle(false, dark).color);
    palette.setColor(QPalette::ButtonText, DesktopTypography::listTitle(false, dark).color);
    setPalette(palette);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBar(dark));

    _loading = new SkeletonList([](int, QWidget *parent) -> QWidget * { return new SkeletonContactItem(parent); }, 8);
    _history = buildHistory(dark);
    _empty = buildEmpty(dark);
    _noResults = buildNoResults(dark);
    _results->setObjectName(QStringLiteral("SearchResults"));
    for (QWidget *page : std::initializer_list<QWidget *>{_loading, _history, _empty, _results, _noResults})
        _stack->addWidget(page);
    column->addWidget(_stack, 1);

    connect(_results, &PickerRowList::rowActivated, this, &SearchScreen::tapResult);
    // Row numbers match _recent, since refreshHistoryRows() makes one row for each query in order.
    // The bounds check covers a _recent that was cleared while its old rows are still in the list.
    connect(_historyRows, &PickerRowList::removeRequested, this, [this](int row) {
        if (row >= 0 && row < _recent.size())
            removeRecent(_recent.at(row));
    });
    connect(_historyRows, &PickerRowList::rowActivated, this, [this](int row) {
        if (row >= 0 && row < _recent.size()) {
            // A copy, since the search that starts here can replace _recent.
            const QString query = _recent.at(row);
            _field->setText(query);
            searchNow(query);
        }
    });
    // Needs the pages and chips built above, because it picks a page and sets the chips. It runs
    // before the history is read, so the page has a body meanwhile.
    refresh();
    launchGuarded(openHistory(), QStringLiteral("Search history"));
    const QString initial = initialQuery.value_or(QString());
    if (!initial.trimmed().isEmpty()) {
        _field->setText(initial);
        searchNow(initial);
    }
    _field->setFocus();
}

SearchScreen::~SearchScreen() = default;

QWidget *SearchScreen::buildBar(bool dark)
{
    auto *bar = new QWidget;
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 10, 12, 10);
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("SearchBack"));
    back->setText(QStringLiteral("←"));
    back->setAutoRaise(true);
    connect(back, &QToolButton::clicked, this, &SearchScreen::closeRequested);
    row->addWidget(back);
    _field->setObjectName(QStringLiteral("SearchField"));
    _field->setPlaceholderText(QStringLiteral("Search messages, contacts, groups..."));
    _field->setClearButtonEnabled(true);
    _field->setMinimumHeight(36);
    _field->setFont(DesktopTypography::listTitle(false, dark).font);
    row->addWidget(_field, 1);
    _filterButton->setObjectName(QStringLiteral("SearchFilters"));
    _filterButton->setText(QStringLiteral("Filters"));
    _filterButton->setAutoRaise(true);
    row->addWidget(_filterButton);
    connect(_filterButton, &QToolButton::clicked, this, &SearchScreen::openFilterDialog);
    connect(_field, &QLineEdit::textChanged, this, &SearchScreen::onTextChanged);
    connect(_field, &QLineEdit::returnPressed, this, [this] {
        if (!_field->text().isEmpty())
            searchNow(_field->text());
    });
    return bar;
}

QWidget *SearchScreen::buildHistory(bool dark)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 8, 0, 8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 12, 0);
    auto *title = new QLabel(QStringLiteral("Recent Searches"));
    title->setFont(DesktopTypography::sectionTitle(dark).font);
    header->addWidget(title);
    header->addStretch(1);
    _clearHistory->setFlat(true);
    header->addWidget(_clearHistory);
    column->addLayout(header);
    _historyRows->setObjectName(QStringLiteral("RecentSearches"));
    column->addWidget(_historyRows, 1);
    auto *caption = new QLabel(QStringLiteral("Search in"));
    caption->setContentsMargins(18, 8, 18, 0);
    column->addWidget(caption);
    auto *chips = new QHBoxLayout;
    chips->setContentsMargins(16, 4, 16, 8);
    for (const auto &[label, value] : kQuickFilters) {
        auto *chip = new QPushButton(label);
        chip->setObjectName(QStringLiteral("chip:") + value);
        chip->setCheckable(true);
        connect(chip, &QPushButton::toggled, this, [this, value = value](bool on) { toggleChip(value, on); });
        chips->addWidget(chip);
        _chips.append(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    connect(_clearHistory, &QPushButton::clicked, this, [this] {
        // The coroutine lambda captures nothing: captures live in the lambda object, which is gone
        // after this statement, while parameters are kept in the coroutine's frame. The page comes
        // as a QPointer since it may close during the wait; the history manager is a plain
        // reference and must outlive the task.
        launchGuarded(
            [](QPointer<SearchScreen> self, SearchHistoryManager &history) -> QCoro::Task<> {
                co_await history.clearSearchHistory();
                if (stillAlive(self)) {
                    // The old rows stay in the list unseen: with _recent empty, refresh() shows
                    // the empty page in place of the history.
                    self->_recent.clear();
                    self->refresh();
                }
            }(QPointer<SearchScreen>(this), _deps.history),
            QStringLiteral("Clear search history"));
    });
    return page;
}

QWidget *SearchScreen::buildEmpty(bool dark)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    // Stretches of 1 above and 2 below put the texts a third of the way down the spare height.
    column->addStretch(1);
    auto *icon = centredLine(QStringLiteral("🔍"), DesktopTypography::_sans(DesktopTypography::listSubtitle(false, dark).color, 400, 48));
    column->addWidget(icon);
    column->addWidget(centredLine(QStringLiteral("Search Corvessa"), DesktopTypography::sectionTitle(dark)));
    column->addWidget(centredLine(QStringLiteral("Find messages, contacts, groups, and more"), DesktopTypography::listSubtitle(false, dark)));
    column->addStretch(2);
    return page;
}

QWidget *SearchScreen::buildNoResults(bool dark)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    column->addWidget(centredLine(QStringLiteral("⌀"), DesktopTypography::_sans(DesktopTypography::listSubtitle(false, dark).color, 400, 44)));
    column->addWidget(centredLine(QStringLiteral("No results found"), DesktopTypography::sectionTitle(dark)));
    column->addWidget(centredLine(QStringLiteral("Try different keywords or filters"), DesktopTypography::listSubtitle(false, dark)));
    _clearFilters->setObjectName(QStringLiteral("ClearFilters"));
    column->addWidget(_clearFilters, 0, Qt::AlignCenter);
    column->addStretch(2);
    connect(_clearFilters, &QPushButton::clicked, this, [this] {
        _filters.clear();
        searchNow(_field->text());
    });
    return page;
}

QStringList SearchScreen::sectionTitles() const
{
    // Reads the rows last built by showResults(), even while another page is up.
    QStringList titles;
    for (const PickerRow &row : _results->rowModel().rows())
        if (row.kind == PickerRow::Kind::header)
            titles.append(row.title);
    return titles;
}

int SearchScreen::rowOf(const QString &title) const
{
    // Only entries are compared, so the title "Groups" does not match the section header of that
    // name. When two sections hold the same name the upper one wins; -1 means no match.
    const QList<PickerRow> &rows = _results->rowModel().rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).kind == PickerRow::Kind::entry && rows.at(i).title == title)
            return i;
    return -1;
}

QPushButton *SearchScreen::chip(const QString &value) const
{
    for (QPushButton *chip : _chips)
        if (chip->objectName() == QStringLiteral("chip:") + value)
            return chip;
    return nullptr;
}

QCoro::Task<> SearchScreen::openHistory()
{
    co_await reloadRecent();
}

QCoro::Task<> SearchScreen::reloadRecent()
{
    // Taken before the wait, because the page may be gone after it; members are touched only once
    // stillAlive() has agreed.
    QPointer<SearchScreen> self(this);
    SearchHistoryManager &history = _deps.history;
    const QStringList recent = co_await history.getSearchHistory();
    if (!stillAlive(self))
        co_return;
    _recent = recent;
    // Set once the first read has succeeded. Until then run() records no queries and
    // onTextChanged() does not ask for the history page.
    _historyOpen = true;
    refreshHistoryRows();
    refresh();
}

void SearchScreen::refreshHistoryRows()
{
    QList<PickerRow> rows;
    for (const QString &query : std::as_const(_recent))
        rows.append({.title = query, .initial = QStringLiteral("↺"), .avatarColour = QColor(_dark ? 0x2A3942 : 0x8696A0), .removable = true});
    _historyRows->rowModel().setRows(std::move(rows));
}

void SearchScreen::removeRecent(const QString &query)
{
    // The query is copied into the coroutine, since the caller's string sits in _recent, which the
    // reload replaces. Reading the history again after the removal keeps the rows to what the
    // store holds.
    launchGuarded(
        [](QPointer<SearchScreen> self, SearchHistoryManager &history, QString query) -> QCoro::Task<> {
            co_await history.removeSearchQuery(query);
            if (stillAlive(self))
                co_await self->reloadRecent();
        }(QPointer<SearchScreen>(this), _deps.history, query),
        QStringLiteral("Remove a recent search"));
}

void SearchScreen::toggleChip(const QString &value, bool on)
{
    // Removing first keeps a value from appearing twice: ["groups", "media"] with "groups"
    // switched on again becomes ["media", "groups"]. No search starts here; the next one uses the
    // new list.
    _filters.removeAll(value);
    if (on)
        _filters.append(value);
}

void SearchScreen::onTextChanged(const QString &text)
{
    if (_historyOpen)
        _showHistory = true;
    // Timers that have fired are swept at the next change, not from within their own callbacks, so
    // _checks does not grow with every key.
    std::erase_if(_checks, [](const std::unique_ptr<Clock::Timer> &t) { return !t->isActive(); });
    // Each change starts its own check holding the text of that moment. For "a", "ab", "abc" typed
    // quickly, the first two checks find "abc" in the field and do nothing, and the third
    // searches. A field left empty reaches searchNow() too, which then drops the answer.
    _checks.push_back(_deps.clock.singleShot(kTypingPauseMs, this, [this, text] {
        if (_field->text() == text)
            searchNow(text);
    }));
    refresh();
}

void SearchScreen::searchNow(const QString &text)
{
    // No text means no search: the old answer goes, and the history or the empty page takes its
    // place once no other search is running.
    if (text.isEmpty()) {
        _answer.reset();
        _showHistory = true;
        refresh();
        return;
    }
    // A counter, since searches can overlap: with two running, the first to finish leaves 1 and
    // the loading page stays. It is raised before refresh() so that page shows at once, and run()
    // lowers it again on an answer or a failure.
    ++_searching;
    _showHistory = false;
    refresh();
    // The search gets a copy of the filters, so chips toggled while it runs do not affect it; an
    // empty list is passed as nullopt.
    launchGuarded(run(text, _filters.isEmpty() ? std::nullopt : std::optional<QStringList>(_filters)), QStringLiteral("Search"));
}

QCoro::Task<> SearchScreen::run(QString text, std::optional<QStringList> filters)
{
    QPointer<SearchScreen> self(this);
    SearchRepository &repository = _deps.repository;
    // Copied out of _deps because it is called after the wait for the search, before the page is
    // checked again.
    const auto hiddenIds = _deps.hiddenConversationIds;
    try {
        // The query is recorded before the search starts, so it stays in the history even if the
        // search then fails.
        if (_historyOpen) {
            co_await _deps.history.addSearchQuery(text);
            if (!stillAlive(self))
                co_return;
            co_await reloadRecent();
            if (!stillAlive(self))
                co_return;
        }
        QJsonObject answer = co_await repository.search(filters, text);
        QList<qint64> hidden;
        if (hiddenIds)
            hidden = co_await hiddenIds();
        if (!stillAlive(self))
            co_return;
        --_searching;
        // Typing went on: this answer is for text the field no longer holds.
        if (_field->text() == text)
            _answer = HiddenChatService::filterHiddenFromSearchResults(answer, hidden);
        // Runs for a dropped answer too, or the loading page would stay up.
        refresh();
    } catch (...) {
        const QString why = describeException(std::current_exception());
        if (!stillAlive(self))
            co_return;
        --_searching;
        refresh();
        SnackbarHelper::showError(this, QStringLiteral("Search failed: ") + why);
    }
}

void SearchScreen::refresh()
{
    // The order of these tests is the rule: a running search hides all else, then comes an empty
    // field with the history wanted, then a missing answer, then one without hits. While the user
    // types, the old answer therefore stays up until the next search starts.
    Body body = Body::results;
    if (_searching > 0)
        body = Body::loading;
    else if (_showHistory && _field->text().isEmpty())
        body = _recent.isEmpty() ? Body::empty : Body::history;
    else if (!_answer)
        body = Body::empty;
    else if (SearchNormalizer::normalize(_answer).isEmpty())
        body = Body::noResults;
    _shown = body;
    switch (body) {
    case Body::loading: _stack->setCurrentWidget(_loading); break;
    case Body::history: _stack->setCurrentWidget(_history); break;
    case Body::empty: _stack->setCurrentWidget(_empty); break;
    case Body::noResults:
        // Offered only when filters are set and could be the cause of the empty answer.
        _clearFilters->setVisible(!_filters.isEmpty());
        _stack->setCurrentWidget(_noResults);
        break;
    case Body::results: showResults(); break;
    }
    // The chips follow _filters, which the dialog and "Clear Filters" change as well. Without the
    // blocker setChecked() would call toggleChip() and rewrite the list being read. The mid(5)
    // cuts "chip:", so "chip:media" gives "media".
    for (QPushButton *chip : std::as_const(_chips)) {
        const QSignalBlocker quiet(chip);
        chip->setChecked(_filters.contains(chip->objectName().mid(5)));
    }
}

void SearchScreen::showResults()
{
    const SearchBuckets buckets = SearchNormalizer::normalize(_answer);
    QList<PickerRow> rows;
    // _hits runs parallel to the rows, with an empty slot for each header. Two conversations and
    // one group give header, hit, hit, header, hit, so row 4 opens the group while rows 0 and 3
    // open nothing. A section without hits adds neither.
    _hits.clear();
    for (const auto &[title, bucket] : screenSections()) {
        const QList<QJsonObject> hits = SearchNormalizer::hitsOf(buckets, bucket);
        if (hits.isEmpty())
            continue;
        rows.append({PickerRow::Kind::header, title});
        _hits.append(std::nullopt);
        for (const QJsonObject &hit : hits) {
            const QString name = SearchHitReaders::name(hit, SearchColumn::screen);
            rows.append({.title = name,
                         .subtitle = SearchHitReaders::subtitle(hit, SearchColumn::screen),
                         .avatarUrl = SearchHitReaders::avatar(hit),
                         .initial = name.left(1).toUpper()});
            _hits.append(ShownHit{hit, bucket});
        }
    }
    _results->rowModel().setRows(std::move(rows));
    _stack->setCurrentWidget(_results);
}

void SearchScreen::openFilterDialog()
{
    launchGuarded(loadFilters(), QStringLiteral("Search filters"));
}

QCoro::Task<> SearchScreen::loadFilters()
{
    QPointer<SearchScreen> self(this);
    SearchRepository &repository = _deps.repository;
    QList<SearchFilterOption> options;
    try {
        options = co_await repository.availableFilters();
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(this, describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Search Filters"));
    dialog->setFixedWidth(300);
    auto *layout = new QVBoxLayout(dialog);
    auto *title = new QLabel(QStringLiteral("Search Filters"));
    title->setFont(DesktopTypography::sectionTitle(_dark).font);
    layout->addWidget(title);
    // Keys the catalogue does not offer (a quick filter's) stay in the working list unseen.
    auto working = std::make_shared<QStringList>(_filters);
    for (const SearchFilterOption &option : std::as_const(options)) {
        auto *box = new QCheckBox(option.label);
        box->setObjectName(QStringLiteral("filter:") + option.key);
        box->setChecked(working->contains(option.key));
        connect(box, &QCheckBox::toggled, dialog, [working, key = option.key](bool on) {
            working->removeAll(key);
            if (on)
                working->append(key);
        });
        layout->addWidget(box);
    }
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Apply"), QDialogButtonBox::AcceptRole);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    // Only Apply copies the working list back, so Cancel leaves _filters untouched. The refresh()
    // comes first to update the chips even when an empty field means no search.
    connect(dialog, &QDialog::accepted, this, [this, working] {
        _filters = *working;
        refresh();
        if (!_field->text().isEmpty())
            searchNow(_field->text());
    });
    // This returns at once, so the dialog outlives the coroutine: its handlers share the working
    // list, and closing it deletes the dialog.
    dialog->open();
    Q_EMIT filterDialogOpened(dialog);
}

void SearchScreen::tapResult(int row)
{
    if (row < 0 || row >= _hits.size() || !_hits.at(row))
        return;
    // Both are passed by value, since a refresh() during the waits in open() rebuilds _hits.
    launchGuarded(open(_hits.at(row)->hit, _hits.at(row)->bucket), QStringLiteral("Open search hit"));
}

QCoro::Task<qint64> SearchScreen::conversationWith(Deps deps, qint64 userId)
{
    // Looks for a chat already held with the user before asking for a new one. It uses its own
    // copy of Deps and not the page, so the page may close during the waits.
    std::optional<qint64> found;
    try {
        const QList<ConversationSummary> known = co_await deps.conversations();
        for (const ConversationSummary &c : known)
            if (c.otherUser.id == userId) {
                found = c.id;
                break;
            }
    } catch (...) {
        // The list could not be read: the service finds or starts the chat itself.
    }
    if (found)
        co_return *found;
    // Stands outside the try, so its failure reaches open(), which reports it; only errors of the
    // lookup are swallowed.
    co_return co_await deps.startConversation(userId);
}

QCoro::Task<> SearchScreen::open(QJsonObject hit, QString bucket)
{
    QPointer<SearchScreen> self(this);
    // Copied so that isHidden can be called after the first wait, when the page and its _deps may
    // be gone.
    const Deps deps = _deps;
    const SearchHitTarget target = SearchHitTarget::of(hit, bucket, SearchColumn::screen);
    if (target.kind == SearchHitTarget::Kind::none)
        co_return;
    if (target.kind == SearchHitTarget::Kind::group) {
        try {
            deps.openGroup(target.id);
            Q_EMIT closeRequested();
        } catch (...) {
            SnackbarHelper::showError(this, QStringLiteral("Failed to navigate to group: ") + describeException(std::current_exception()));
        }
        co_return;
    }
    const bool person = target.kind == SearchHitTarget::Kind::person;
    try {
        // For a person the target's id is a user's, so it has to become a conversation id before
        // the hidden check, which works on conversations.
        qint64 conversationId = target.id;
        if (person)
            conversationId = co_await conversationWith(deps, target.id);
        bool hidden = false;
        // Without an isHidden function the chat counts as not hidden.
        if (deps.isHidden)
            hidden = co_await deps.isHidden(conversationId);
        if (!stillAlive(self))
            co_return;
        if (hidden) {
            // A locked chat asks for the code first; the page stays.
            if (deps.openVault)
                co_await deps.openVault(this);
            co_return;
        }
        deps.openConversation(conversationId);
        // Sent only after the chat has opened, so an error leaves the page up with its message.
        Q_EMIT closeRequested();
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(this, (person ? QStringLiteral("Failed to start conversation: ") : QStringLiteral("Failed to navigate: ")) +
                                                describeException(std::current_exception()));
    }
}
