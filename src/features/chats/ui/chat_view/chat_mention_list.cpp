/*
 * Shows mention suggestions as a list painted by hand. setSuggestions() puts the rows into a small
 * model and sets the list's height and visibility from their number; the delegate then reads the
 * rows straight from the model, not through its roles. A click on a row is turned back into its
 * suggestion and emitted as chosen().
 */
#include "features/chats/ui/chat_view/chat_mention_list.h"

#include "widgets/shell_glyphs.h"

#include <QAbstractListModel>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Colours and measures shared by the delegate, which paints rows with them, and the list, which
// takes its background and border from them.
struct MentionListStyle {
    QColor ground;
    QColor hover;
    QColor ink;
    QColor muted;
    QColor border;
    QColor avatar;
    QColor avatarInk{Qt::white};
    int avatarSize = 32;
    int padding = 12;
    int gap = 12;
    int titlePointSize = 10;
    int subtitlePointSize = 9;
    static MentionListStyle of(bool dark)
    {
        MentionListStyle s;
        s.ground = dark ? QColor(0x1F, 0x2C, 0x34) : QColor(Qt::white);
        s.hover = dark ? QColor(0x2A, 0x39, 0x42) : QColor(0xF0, 0xF2, 0xF5);
        s.ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
        s.muted = dark ? QColor(0x86, 0x96, 0xA0) : QColor(0x66, 0x77, 0x81);
        s.border = dark ? QColor(0x2F, 0x3B, 0x43) : QColor(0xE1, 0xE4, 0xE8);
        s.avatar = dark ? QColor(0x00, 0x6B, 0x58) : QColor(0x00, 0x80, 0x69);
        return s;
    }
};

} // namespace

// Stands outside the unnamed namespace because the header forward-declares it for the _rows
// pointer; inside, it would be a different type.
class MentionRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The assignment must stay between the two reset calls: they tell the view to drop what it
    // knows of the old rows and count again.
    void setRows(const QList<MentionSuggestion> &rows)
    {
        beginResetModel();
        _rows = rows;
        endResetModel();
    }
    [[nodiscard]] const QList<MentionSuggestion> &rows() const { return _rows; }

    // A valid parent is a row, and rows have no children in a flat list, hence 0.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : static_cast<int>(_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only the accessible text is given through a role. A standard delegate asking for the
        // display text would get nothing.
        if (!index.isValid() || index.row() >= _rows.size() || role != Qt::AccessibleTextRole)
            return {};
        return _rows.at(index.row()).name;
    }

private:
    QList<MentionSuggestion> _rows;
};

namespace {

// Keeps a reference to the model, not a copy, so the model must live as long as rows are painted.
// The list is the parent of both.
class MentionRowDelegate : public QStyledItemDelegate {
public:
    MentionRowDelegate(const MentionRowsModel &rows, bool dark, QObject *parent)
        : QStyledItemDelegate(parent), _rows(rows), _style(MentionListStyle::of(dark))
    {
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The same height for any row is what allows setUniformItemSizes(true) and the height sum
        // in setSuggestions().
        return {option.rect.width(), ChatMentionList::kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const MentionSuggestion &row = _rows.rows().at(index.row());
        const QRect r = option.rect;
        // The painter is shared with the other rows, so the font, pen, brush and render hint set
        // here are put back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        p->fillRect(r, (option.state & QStyle::State_MouseOver) ? _style.hover : _style.ground);

        const QRectF avatar(r.left() + _style.padding, r.center().y() - _style.avatarSize / 2.0 + 0.5, _style.avatarSize, _style.avatarSize);
        p->setPen(Qt::NoPen);
        p->setBrush(_style.avatar);
        p->drawEllipse(avatar);
        ShellGlyphs::paint(*p, ShellGlyph::person, avatar.adjusted(7, 7, -7, -7), _style.avatarInk);

        // For a row starting at 0 the avatar spans 12 to 44 and the text starts at 56.
        const int textLeft = static_cast<int>(avatar.right()) + _style.gap;
        const QRect textBox(textLeft, r.top(), r.right() - textLeft - _style.padding, r.height());
        const QString title = row.name.isEmpty() ? QStringLiteral("User") : row.name;
        const QString subtitle = row.username && !row.username->isEmpty() ? u'@' + *row.username : QString();
        QFont titleFont = option.font;
        titleFont.setPointSize(_style.titlePointSize);
        titleFont.setWeight(QFont::Medium);
        QFont subtitleFont = option.font;
        subtitleFont.setPointSize(_style.subtitlePointSize);
        p->setFont(titleFont);
        p->setPen(_style.ink);
        const QFontMetrics titleMetrics(titleFont);
        const Qt::Alignment titleAlign = Qt::AlignLeft | (subtitle.isEmpty() ? Qt::AlignVCenter : Qt::AlignBottom);
        // With a username the row is split in two: in 48 px the name sits at the bottom of the
        // upper 24, and the username starts at 26. Without one the name is centred in the full
        // height.
        const QRect titleBox = subtitle.isEmpty() ? textBox : textBox.adjusted(0, 0, 0, -textBox.height() / 2);
        p->drawText(titleBox, titleAlign, titleMetrics.elidedText(title, Qt::ElideRight, titleBox.width()));
        if (!subtitle.isEmpty()) {
            p->setFont(subtitleFont);
            p->setPen(_style.muted);
            const QRect subtitleBox = textBox.adjusted(0, textBox.height() / 2 + 2, 0, 0);
            p->drawText(subtitleBox, Qt::AlignLeft | Qt::AlignTop,
                        QFontMetrics(subtitleFont).elidedText(subtitle, Qt::ElideRight, subtitleBox.width()));
        }
        p->restore();
    }

private:
    const MentionRowsModel &_rows;
    MentionListStyle _style;
};

} // namespace

ChatMentionList::ChatMentionList(bool dark, QWidget *parent) : QListView(parent), _rows(new MentionRowsModel(this))
{
    const MentionListStyle style = MentionListStyle::of(dark);
    // The style sheet below selects by this name; changing one without the other loses the border
    // and background.
    setObjectName(QStringLiteral("ChatMentionList"));
    setModel(_rows);
    setItemDelegate(new MentionRowDelegate(*_rows, dark, this));
    setUniformItemSizes(true);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Clicking a suggestion must not take the keyboard focus from the field being typed in.
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // A stock list with its own frame colour: a style sheet is the plain way to draw that border.
    setStyleSheet(QStringLiteral("QListView#ChatMentionList { background: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(style.ground.name(), style.border.name()));
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (index.isValid() && index.row() < _rows->rows().size())
            Q_EMIT chosen(_rows->rows().at(index.row()));
    });
    // Starts hidden, as an empty list given first equals the empty model and returns early in
    // setSuggestions().
    hide();
}

void ChatMentionList::setSuggestions(const QList<MentionSuggestion> &suggestions)
{
    // The same suggestions again leave the model, and with it the scroll position, untouched.
    if (suggestions == _rows->rows())
        return;
    _rows->setRows(suggestions);
    // Room for the border is added to the rows: with a frame width of 0, three rows give 3 * 48 +
    // 2 = 146, while five give 242 and are held at 200.
    const int frame = 2 * frameWidth() + 2;
    setFixedHeight(qMin<int>(kMaxHeight, static_cast<int>(suggestions.size()) * kRowHeight + frame));
    setVisible(!suggestions.isEmpty());
}

const QList<MentionSuggestion> &ChatMentionList::suggestions() const
{
    return _rows->rows();
}

QRect ChatMentionList::rowRect(int index) const
{
    // In viewport coordinates, so it moves with scrolling. An index out of range gives an empty
    // rectangle.
    return visualRect(_rows->index(index));
}
