/*
 * Searches the messages of one chat and draws the answers as cards. Typing goes through
 * queryChanged(), which sets the current query and starts a pause timer for a new one; the timer,
 * Enter and a query already answered lead to settle(), which shows held hits or launches run().
 * run() asks the service, stores the parsed hits under their query and calls settle() again to
 * show them. _query, _held and _asking are the shared state that decides between showing, asking
 * and waiting, while showView() switches the body between message, ring and list.
 */
#include "features/chats/ui/search/search_in_chat_screen.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/json/json_reader.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"

#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Body lines a card has room for: sizeHint() caps the height with it and paint() draws into what
// that leaves.
constexpr int kHitMaxLines = 3;

struct SearchPageColours {
    bool dark;
    QColor page;
    QColor card;
    QColor text;
    QColor muted;
};

// A QColor made from a QRgb ignores the alpha byte, so these colours are opaque. Painting and
// showView() call this afresh each time and so use the theme in force at that moment.
SearchPageColours searchPageColours()
{
    const bool dark = DesktopTheme::isDark();
    return {dark, dark ? QColor(0xFF0B141A) : QColor(0xFFF0F2F5), dark ? QColor(0xFF202C33) : QColor(0xFFFFFFFF),
            dark ? QColor(0xFFE9EDEF) : QColor(0xFF111B21), dark ? QColor(0xFF8696A0) : QColor(0xFF667781)};
}

// A hit as a card: the sender above (groups), the text, the time at the bottom right.
class SearchHitDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The sums must match the insets in paint(): 16 px at each side outside the card and 12
    // inside, 8 above the card, 10 inside its top and bottom, 4 between text and time. Changing
    // one method without the other cuts or misplaces text.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QFontMetrics body(bodyFont(option));
        // A 400 px row leaves 400 - 32 - 24 = 344 px for the words. A row without width would give
        // -56, so the floor of 100 keeps the wrap width positive.
        const int width = std::max(100, option.rect.width() - 2 * 16 - 2 * 12);
        // The 10000 px box leaves room for the full wrapped height, which is then capped: with a
        // line spacing of 17, text measured at 85 px counts as min(85, 51) = 51.
        const int textHeight = std::min(body.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, index.data().toString()).height(),
                                        kHitMaxLines * body.lineSpacing());
        const int sender = index.data(SearchHitRows::SenderRole).toString().isEmpty() ? 0 : QFontMetrics(senderFont(option)).height() + 2;
        return {option.rect.width(), 8 + 10 + sender + textHeight + 4 + QFontMetrics(timeFont(option)).height() + 10};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const SearchPageColours colours = searchPageColours();
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect card = option.rect.adjusted(16, 8, -16, 0);
        painter->setPen(Qt::NoPen);
        painter->setBrush(colours.card);
        painter->drawRoundedRect(card, 10, 10);
        QRect inner = card.adjusted(12, 10, -12, -10);
        const QString sender = index.data(SearchHitRows::SenderRole).toString();
        if (!sender.isEmpty()) {
            painter->setFont(senderFont(option));
            painter->setPen(index.data(SearchHitRows::OwnRole).toBool() ? colours.muted : QColor::fromRgba(DesktopShellColors::accent));
            const QFontMetrics metrics(painter->font());
            painter->drawText(inner, Qt::AlignLeft | Qt::AlignTop, metrics.elidedText(sender, Qt::ElideRight, inner.width()));
            // Moves the text down by the same height plus 2 that sizeHint() added for the sender
            // line.
            inner.setTop(inner.top() + metrics.height() + 2);
        }
        const QFont time = timeFont(option);
        const int timeHeight = QFontMetrics(time).height();
        painter->setFont(bodyFont(option));
        painter->setPen(colours.text);
        // Keeps the time line and its 4 px gap out of the word area, so a long last line cannot
        // run into the time. drawText() clips to this rectangle, which cuts whatever goes past the
        // line limit.
        const QRect words(inner.left(), inner.top(), inner.width(), inner.height() - timeHeight - 4);
        painter->drawText(words, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, index.data().toString());
        painter->setFont(time);
        painter->setPen(colours.muted);
        painter->drawText(inner, Qt::AlignRight | Qt::AlignBottom, index.data(SearchHitRows::TimeRole).toString());
        painter->restore();
    }

private:
    // sizeHint() and paint() take their fonts from the same three helpers, so text is measured in
    // the font it is drawn with.
    static QFont bodyFont(const QStyleOptionViewItem &option)
    {
        QFont font = option.font;
        font.setPixelSize(14);
        return font;
    }
    static QFont senderFont(const QStyleOptionViewItem &option)
    {
        QFont font = option.font;
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        return font;
    }
    static QFont timeFont(const QStyleOptionViewItem &option)
    {
        QFont font = option.font;
        font.setPixelSize(11);
        return font;
    }
};

} // namespace

// Holds the timer out of the header, where Clock is only forward-declared and its nested Timer
// cannot be named.
struct SearchInChatScreen::Pending {
    std::unique_ptr<Clock::Timer> debounce;
};

QList<Message> searchHitsOf(const QJsonValue &body, const StorageUrlResolver &urls)
{
    // An answer {"data": [...]} gives the inner array and a bare [...] gives itself. For {"data":
    // null}, toArray() on the object yields an empty array and so no hits.
    const QJsonValue data = body.toObject().value(QStringLiteral("data"));
    const QJsonArray elements = data.isArray() ? data.toArray() : body.toArray();
    QList<Message> hits;
    for (const QJsonValue &element : elements) {
        // One bad element fails the whole answer: the exception reaches run(), which shows it as a
        // failed search.
        if (!element.isObject())
            throw JsonFormatException(QStringLiteral("A search result is not a message"));
        hits.append(Message::fromJson(element.toObject(), urls));
    }
    return hits;
}

void SearchHitRows::setHits(QList<Message> hits)
{
    // Swapping the whole list inside one reset makes the view forget the old rows and read the new
    // ones together.
    beginResetModel();
    _hits = std::move(hits);
    endResetModel();
}

int SearchHitRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_hits.size());
}

QVariant SearchHitRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _hits.size())
        return {};
    const Message &hit = _hits.at(index.row());
    // With no signed-in user no hit counts as own.
    const bool own = _currentUserId && hit.senderId == *_currentUserId;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return hit.body;
    case SenderRole:
        // In a group the text alone does not say who wrote it.
        if (!_showSenders)
            return QString();
        if (own)
            return QStringLiteral("You");
        // A missing sender, a missing name and an empty name give the same word, so a group card
        // never loses its sender line. An empty string here would make the delegate leave that
        // line out.
        return hit.sender && hit.sender->name && !hit.sender->name->isEmpty() ? *hit.sender->name : QStringLiteral("Unknown");
    case TimeRole: {
        const QDateTime at = hit.createdAt.dateTime.toLocalTime();
        // Local time; an invalid date gives an empty text, while the card keeps the height of its
        // time line.
        return at.isValid() ? QLocale().toString(at, QStringLiteral("MMM d, yyyy HH:mm")) : QString();
    }
    case OwnRole:
        return own;
    default:
        return {};
    }
}

// The hit model reads currentUserId from _deps, not from the moved-from parameter. This works
// because _deps is declared, and so initialised, before _hits.
SearchInChatScreen::SearchInChatScreen(SearchInChatDeps deps, ChatRef chat, QString name, QWidget *parent)
    : QWidget(parent), _deps(std::move(deps)), _chat(chat), _pending(std::make_unique<Pending>()),
      _hits(new SearchHitRows(chat.isGroup(), _deps.currentUserId, this))
{
    setObjectName(QStringLiteral("SearchInChatScreen"));
    const SearchPageColours colours = searchPageColours();
    // A QWidget subclass needs this attribute to paint a stylesheet background; without it the
    // page colour would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#SearchInChatScreen { background: %1; }"
                                 "#searchBar { background: %2; }"
                                 "#searchTitle { color: %3; font-size: 18px; font-weight: 600; }"
                                 "#searchState { color: %4; font-size: 15px; }"
                                 "QLineEdit { background: %1; color: %3; border: none; border-radius: 18px; padding: 8px 12px; font-size: 14px; }"
                                 "QToolButton { background: transparent; border: none; border-radius: 18px; }"
                                 "QListView { background: transparent; border: none; }")
                      .arg(colours.page.name(), colours.card.name(), colours.text.name(), colours.muted.name()));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("searchBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    auto *barColumn = new QVBoxLayout(bar);
    barColumn->setContentsMargins(8, 8, 16, 10);
    auto *titleRow = new QHBoxLayout;
    auto *back = new QToolButton(bar);
    back->setIcon(QIcon(ShellGlyphs::pixmap(ShellGlyph::close, 22, colours.text, devicePixelRatioF())));
    back->setToolTip(QStringLiteral("Back"));
    back->setAccessibleName(QStringLiteral("Back"));
    back->setFixedSize(36, 36);
    connect(back, &QToolButton::clicked, this, &SearchInChatScreen::backRequested);
    titleRow->addWidget(back);
    auto *title = new QLabel(name.isEmpty() ? QStringLiteral("Search") : name, bar);
    title->setObjectName(QStringLiteral("searchTitle"));
    // A chat name that contains markup is shown as typed instead of being read as rich text.
    title->setTextFormat(Qt::PlainText);
    titleRow->addWidget(title, 1);
    barColumn->addLayout(titleRow);
    _field = new QLineEdit(bar);
    _field->setPlaceholderText(QStringLiteral("Search messages..."));
    _field->setClearButtonEnabled(true);
    _field->addAction(QIcon(ShellGlyphs::pixmap(ShellGlyph::search, 18, colours.muted, devicePixelRatioF())), QLineEdit::LeadingPosition);
    barColumn->addWidget(_field);
    column->addWidget(bar);

    // The order of the addWidget() calls on this stack sets the page numbers that showView() and
    // stateText() rely on: 0 message, 1 ring, 2 list.
    _faces = new QStackedWidget(this);
    auto *state = new QWidget(_faces);
    auto *stateColumn = new QVBoxLayout(state);
    stateColumn->addStretch();
    _stateIcon = new QLabel(state);
    stateColumn->addWidget(_stateIcon, 0, Qt::AlignHCenter);
    _stateText = new QLabel(state);
    _stateText->setObjectName(QStringLiteral("searchState"));
    _stateText->setTextFormat(Qt::PlainText);
    _stateText->setWordWrap(true);
    _stateText->setAlignment(Qt::AlignCenter);
    stateColumn->addWidget(_stateText);
    stateColumn->addStretch();
    _faces->addWidget(state);
    _faces->addWidget(ProgressRing::centredPage());
    _list = new QListView(_faces);
    _list->setModel(_hits);
    _list->setItemDelegate(new SearchHitDelegate(_list));
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setFrameShape(QFrame::NoFrame);
    _faces->addWidget(_list);
    column->addWidget(_faces, 1);

    // Connected after the faces and labels exist, since queryChanged() and settle() lead to
    // showView(), which writes to them.
    connect(_field, &QLineEdit::textChanged, this, &SearchInChatScreen::queryChanged);
    connect(_field, &QLineEdit::returnPressed, this, &SearchInChatScreen::settle);
    showView(View::prompt);
    _field->setFocus();
}

// Defined here because destroying the unique_ptr needs the complete Pending type.
SearchInChatScreen::~SearchInChatScreen() = default;

void SearchInChatScreen::queryChanged(const QString &text)
{
    // Blanks alone become the empty query, but other text is kept untrimmed, so "hi" and "hi " are
    // two queries with separate answers.
    _query = text.trimmed().isEmpty() ? QString() : text;
    // Cleared ahead of both early returns, so no timer outlives the text it was started for. With
    // a fresh timer below, each key press restarts the pause.
    _pending->debounce.reset();
    if (_query.isEmpty()) {
        showView(View::prompt);
        return;
    }
    // An earlier query that was answered appears at once, with neither the ring nor the pause.
    if (_held.contains(_query)) {
        settle();
        return;
    }
    showView(View::searching);
    _pending->debounce = _deps.clock.singleShot(kDebounceMs, this, [this] { settle(); });
}

// Brings the page in line with _query: a held answer is shown, any other query is asked. Enter
// takes this path without waiting for the pause. After a failure it asks again, because failures
// are not held.
void SearchInChatScreen::settle()
{
    // Stopped, not dropped: this may run inside that timer's own call.
    if (_pending->debounce)
        _pending->debounce->stop();
    if (_query.isEmpty())
        return;
    const auto held = _held.constFind(_query);
    if (held == _held.cend()) {
        showView(View::searching);
        // Enter pressed while this query's answer is on its way asks nothing more.
        if (!_asking.contains(_query))
            launchGuarded(run(_query), QStringLiteral("Search in chat"));
        return;
    }
    _hits->setHits(*held);
    showView(held->isEmpty() ? View::nothing : View::hits);
}

// Takes the query by value: _query may change during the wait, and the two are compared
// afterwards.
QCoro::Task<> SearchInChatScreen::run(QString query)
{
    QPointer<SearchInChatScreen> self(this);
    QList<Message> hits;
    std::exception_ptr failure;
    // Marked before the wait. Typing "cat", "cats" and "cat" again while the first request runs
    // finds the mark and sends no second one; the answer on its way is then the current one again.
    _asking.insert(query);
    try {
        hits = searchHitsOf(co_await _deps.search(_chat, query), _deps.urls);
    } catch (...) {
        // Kept for later, so that success and failure go through the same clean-up and the same
        // check against the current query.
        failure = std::current_exception();
    }
    if (stillAlive(self))
        _asking.remove(query);
    // An answer for a query the user has typed past is not shown in place of the new one's.
    if (!stillAlive(self) || query != _query)
        co_return;
    if (failure) {
        showView(View::failed, QStringLiteral("Error searching: ") + describeException(failure));
        co_return;
    }
    // Stored before settle(), which looks the query up; the other way round it would find nothing
    // and launch the same search again. An empty list is stored too, so a query without matches is
    // not asked twice.
    _held.insert(query, hits);
    settle();
}

// Prompt, failed and nothing share face 0 and differ in icon and words; `text` is read for the
// failed view only.
void SearchInChatScreen::showView(View view, const QString &text)
{
    _view = view;
    const SearchPageColours colours = searchPageColours();
    switch (view) {
    case View::prompt:
    case View::failed:
    case View::nothing: {
        const ShellGlyph glyph = view == View::failed ? ShellGlyph::errorOutline : view == View::nothing ? ShellGlyph::eyeOff : ShellGlyph::search;
        _stateIcon->setPixmap(ShellGlyphs::pixmap(glyph, 64, colours.muted, devicePixelRatioF()));
        _stateText->setText(view == View::prompt ? QStringLiteral("Search for messages") : view == View::nothing ? QStringLiteral("No messages found") : text);
        _faces->setCurrentIndex(0);
        break;
    }
    case View::searching:
        _faces->setCurrentIndex(1);
        break;
    case View::hits:
        _faces->setCurrentIndex(2);
        break;
    }
}

QString SearchInChatScreen::stateText() const
{
    // The label keeps its last words while another face is in front, so they count only when face
    // 0 is current.
    return _faces->currentIndex() == 0 ? _stateText->text() : QString();
}

void SearchInChatScreen::push(QWidget *context, SearchInChatDeps deps, ChatRef chat, QString name)
{
    if (!context)
        return;
    auto *page = new SearchInChatScreen(std::move(deps), chat, std::move(name));
    ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, page);
    // The page only signals that it wants to leave; this connection makes the route take it away.
    connect(page, &SearchInChatScreen::backRequested, route, &ConstrainedSlideRightRoute::pop);
}
