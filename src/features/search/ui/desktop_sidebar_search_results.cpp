/*
 * Shows one of three stacked pages for the state it is given and turns taps on hits into signals.
 * present() picks the page and, for an answer with hits, fills the list's rows and _hits side by
 * side. A tap reaches tapRow(), which looks the row up in _hits and starts open(); that works out
 * the target and emits conversationChosen or groupChosen, for a person after conversationWith()
 * has found or started a chat. Rows and _hits must be rebuilt together, since the row index is
 * what links them.
 */
#include "features/search/ui/desktop_sidebar_search_results.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/search/search_hit_target.h"
#include "features/search/search_normalizer.h"
#include "features/search/ui/picker_row_list.h"
#include "widgets/desktop_typography.h"
#include "widgets/snackbar_helper.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The sections of the sidebar: title, the buckets shown under it, and the key its taps go by.
struct SidebarSection {
    const char *title;
    QStringList buckets;
    // Passed to SearchHitTarget::of() with the tapped hit; hits from both "contacts" and "users"
    // go by "contacts".
    const char *key;
};

// The order here is the order on screen. The list is built on the first call and shared after
// that.
const QList<SidebarSection> &sidebarSections()
{
    static const QList<SidebarSection> sections{{"Chats", {QStringLiteral("conversations")}, "conversations"},
                                                {"Contacts", {QStringLiteral("contacts"), QStringLiteral("users")}, "contacts"},
                                                {"Groups", {QStringLiteral("groups")}, "groups"},
                                                {"Messages", {QStringLiteral("messages")}, "messages"}};
    return sections;
}

} // namespace

// The pages are made without a parent; the stack takes ownership of each when it is added. The
// last step presents the empty state, so the prompt shows before the first call from outside.
DesktopSidebarSearchResults::DesktopSidebarSearchResults(bool dark, ChatAvatarImages *pictures, QWidget *parent)
    : QWidget(parent), _stack(new QStackedWidget(this)), _progress(new QWidget), _text(new QLabel), _list(new PickerRowList(dark, pictures))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(_stack);

    auto *progressLayout = new QVBoxLayout(_progress);
    auto *bar = new QProgressBar;
    // A minimum and maximum of 0 make Qt draw a busy bar without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 4);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);

    _text->setAlignment(Qt::AlignCenter);
    _text->setWordWrap(true);
    _text->setMargin(24);
    const TextStyle style = DesktopTypography::listSubtitle(false, dark);
    _text->setFont(style.font);
    QPalette palette = _text->palette();
    palette.setColor(QPalette::WindowText, style.color);
    _text->setPalette(palette);

    _list->setObjectName(QStringLiteral("SidebarSearchHits"));
    connect(_list, &PickerRowList::rowActivated, this, &DesktopSidebarSearchResults::tapRow);

    _stack->addWidget(_progress);
    _stack->addWidget(_text);
    _stack->addWidget(_list);
    present(QString(), std::nullopt, false);
}

QString DesktopSidebarSearchResults::text() const
{
    return _text->text();
}

QStringList DesktopSidebarSearchResults::sectionTitles() const
{
    QStringList titles;
    for (const PickerRow &row : _list->rowModel().rows())
        if (row.kind == PickerRow::Kind::header)
            titles.append(row.title);
    return titles;
}

QStringList DesktopSidebarSearchResults::rowTitles() const
{
    QStringList titles;
    for (const PickerRow &row : _list->rowModel().rows())
        if (row.kind == PickerRow::Kind::entry)
            titles.append(row.title);
    return titles;
}

// The first match wins when titles repeat. The index counts headers too, so it can go straight to
// tapRow().
int DesktopSidebarSearchResults::rowOf(const QString &title) const
{
    const QList<PickerRow> &rows = _list->rowModel().rows();
    for (int i = 0; i < rows.size(); ++i)
        if (rows.at(i).kind == PickerRow::Kind::entry && rows.at(i).title == title)
            return i;
    return -1;
}

void DesktopSidebarSearchResults::present(const QString &trimmedQuery, const std::optional<QJsonObject> &results, bool searching)
{
    // Leaves the text, the rows and _hits untouched; they change only when the page that uses them
    // is shown.
    if (searching) {
        _shown = Shown::progress;
        _stack->setCurrentWidget(_progress);
        return;
    }
    if (!results) {
        _shown = Shown::prompt;
        _text->setText(QStringLiteral("Type to search chats, contacts, and messages"));
        _stack->setCurrentWidget(_text);
        return;
    }
    const SearchBuckets buckets = SearchNormalizer::normalize(results);
    if (buckets.isEmpty()) {
        _shown = Shown::none;
        // Elided: a pasted page of text stays one readable line.
        const QString shown = QFontMetrics(_text->font()).elidedText(trimmedQuery, Qt::ElideRight, 240);
        _text->setText(QStringLiteral("No results for \"%1\"").arg(shown));
        _stack->setCurrentWidget(_text);
        return;
    }
    QList<PickerRow> rows;
    _hits.clear();
    for (const SidebarSection &section : sidebarSections()) {
        // The buckets are joined before the empty test, so a section whose first bucket is empty
        // still shows when the second has hits.
        QList<QJsonObject> hits;
        for (const QString &bucket : section.buckets)
            hits += SearchNormalizer::hitsOf(buckets, bucket);
        if (hits.isEmpty())
            continue;
        rows.append({PickerRow::Kind::header, QString::fromLatin1(section.title)});
        // Holds the header's place so that the indexes match. Two chats and one contact give a
        // header at 0, hits at 1 and 2, a header at 3 and a hit at 4; taps on 0 and 3 do nothing.
        _hits.append(std::nullopt);
        for (const QJsonObject &hit : std::as_const(hits)) {
            const QString name = SearchHitReaders::name(hit, SearchColumn::sidebar);
            rows.append({.title = name,
                         .subtitle = SearchHitReaders::subtitle(hit, SearchColumn::sidebar),
                         .avatarUrl = SearchHitReaders::avatar(hit),
                         .initial = name.left(1).toUpper(),
                         .subtitleLines = 2});
            _hits.append(ShownHit{hit, QString::fromLatin1(section.key)});
        }
    }
    _list->rowModel().setRows(std::move(rows));
    _shown = Shown::hits;
    _stack->setCurrentWidget(_list);
}

void DesktopSidebarSearchResults::tapRow(int row)
{
    if (row < 0 || row >= _hits.size() || !_hits.at(row))
        return;
    launchGuarded(open(_hits.at(row)->hit, _hits.at(row)->bucket), QStringLiteral("Open search result"));
}

// The hit and the bucket are taken by value, as present() may replace _hits while a person's
// conversation is being looked up.
QCoro::Task<> DesktopSidebarSearchResults::open(QJsonObject hit, QString bucket)
{
    QPointer<DesktopSidebarSearchResults> self(this);
    try {
        const SearchHitTarget target = SearchHitTarget::of(hit, bucket, SearchColumn::sidebar);
        switch (target.kind) {
        case SearchHitTarget::Kind::none:
            break;
        case SearchHitTarget::Kind::group:
            Q_EMIT groupChosen(target.id, target.messageId);
            break;
        case SearchHitTarget::Kind::conversation:
            Q_EMIT conversationChosen(target.id, target.messageId);
            break;
        case SearchHitTarget::Kind::person: {
            // The view may be destroyed during this wait, so the signal is emitted only if it is
            // still there.
            const qint64 conversationId = co_await conversationWith(target.id);
            if (stillAlive(self))
                Q_EMIT conversationChosen(conversationId, std::nullopt);
            break;
        }
        }
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(this, QStringLiteral("Could not open result: ") + describeException(std::current_exception()));
    }
}

QCoro::Task<qint64> DesktopSidebarSearchResults::conversationWith(qint64 userId)
{
    // Both functions must be set, even if the first alone would find the chat. The throw ends in
    // open(), which shows it as an error.
    if (!_personChats.conversations || !_personChats.start)
        throw CorvessaException(QStringLiteral("No chat service"));
    // The copy keeps both functions alive across the waits. Nothing below reads the view, which
    // may be gone by the time start is called.
    const PersonChats chats = _personChats;
    const QList<ConversationSummary> conversations = co_await chats.conversations();
    for (const ConversationSummary &c : conversations)
        if (c.otherUser.id == userId)
            co_return c.id;
    co_return co_await chats.start(userId);
}
