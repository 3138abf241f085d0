/*
 * Shows one contact's page: a fixed bar on top, and below it a scrolling column of cards built
 * from hand-painted rows. The contact's data sits in ContactInfoState; its changed signal runs
 * rebuildBody, which throws away the blocks and makes them anew, keeping only the header widget.
 * Clicks go the other way, as calls on the state, with the slower ones launched as coroutines. The
 * media summary is the one thing the screen fetches and keeps itself, and its arrival causes one
 * more rebuild. The screen is handed out either as a bare widget or pushed as a page on a sliding
 * route.
 */
#include "features/contacts/ui/contact_info_screen.h"

#include "core/async/clock.h"
#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/media/image_loader.h"
#include "features/contacts/ui/add_to_group_sheet.h"
#include "features/contacts/ui/contact_info_header.h"
#include "features/contacts/ui/contact_list_model.h"
#include "utils/avatar_utils.h"
#include "widgets/constrained_slide_right_route.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/theme_brightness.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr QRgb kInfoGreen = 0xFF00A884;
constexpr QRgb kInfoRed = 0xFFEA4335;
constexpr double kCardRadius = 14;
constexpr int kCardSideMargin = 12;
constexpr int kBlockGap = 8;
constexpr int kBottomSpace = 32;
constexpr int kPreviewSize = 64;
constexpr int kPreviewGap = 6;
constexpr int kMaxPreviews = 8;

QFont infoFont(double px, int weight = QFont::Normal)
{
    QFont f(DesktopTypography::fontFamily());
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QColor infoMuted(bool dark)
{
    return dark ? QColor(0xFF8696A0) : QColor(0, 0, 0, 138);
}

QColor infoText(bool dark)
{
    return dark ? QColor(0xFFE9EDEF) : QColor(0, 0, 0, 222);
}

// One row of a card: an optional leading glyph (or avatar letter), the text with an optional
// subtitle, an optional trailing chevron or count; the whole row reacts to a click.
class ContactInfoRowButton final : public QAbstractButton {
public:
    ContactInfoRowButton(QString text, QColor colour, QString subtitle, std::optional<ShellGlyph> leading, bool chevron, bool dark)
        : _colour(std::move(colour)), _subtitle(std::move(subtitle)), _leading(leading), _chevron(chevron), _dark(dark)
    {
        setText(text);
        setCursor(Qt::PointingHandCursor);
        // sizeHint passes this height on to the layout, so a card of three plain rows asks for 3 *
        // 52 = 156 px.
        setMinimumHeight(_subtitle.isEmpty() ? 52 : 64);
        // The hover tint in paintEvent depends on underMouse, and this attribute makes Qt repaint
        // the row when the pointer enters or leaves.
        setAttribute(Qt::WA_Hover);
    }
    // Only stores the text and asks for no repaint, so set it before the row is shown, as
    // rebuildBody does.
    void setTrailing(const QString &text) { _trailing = text; }
    // A round avatar holding `letter` in place of the leading glyph.
    void setAvatarLetter(const QString &letter)
    {
        _letter = letter;
        // The letter is painted and sits in no child widget; the property lets code outside this
        // class read it.
        setProperty("avatarLetter", letter);
    }
    [[nodiscard]] QSize sizeHint() const override { return {300, minimumHeight()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() && isEnabled())
            p.fillRect(rect(), _dark ? QColor(255, 255, 255, 10) : QColor(0, 0, 0, 8));
        // left and right close in on the text from both sides as parts are painted. In a row 376
        // px wide with a 24 px glyph and a chevron, left becomes 16 + 40 = 56 and right 360 - 28 =
        // 332, which leaves 276 px for the text before it is cut.
        double left = 16;
        // A letter wins over a leading glyph. The circle takes its colour from the row's text,
        // which is the group's name for group rows.
        if (!_letter.isEmpty()) {
            const QRectF avatar(left, height() / 2.0 - 20, 40, 40);
            p.setPen(Qt::NoPen);
            p.setBrush(AvatarUtils::getColorForName(text()));
            p.drawEllipse(avatar);
            p.setPen(Qt::white);
            p.setFont(infoFont(16, QFont::Medium));
            p.drawText(avatar, Qt::AlignCenter, _letter);
            left += 40 + 16;
        } else if (_leading) {
            ShellGlyphs::paint(p, *_leading, QRectF(left, height() / 2.0 - 12, 24, 24), _colour);
            left += 24 + 16;
        }
        double right = width() - 16;
        if (_chevron) {
            ShellGlyphs::paint(p, ShellGlyph::chevronRight, QRectF(right - 20, height() / 2.0 - 10, 20, 20), infoMuted(_dark));
            right -= 28;
        }
        if (!_trailing.isEmpty()) {
            p.setFont(infoFont(14));
            p.setPen(infoMuted(_dark));
            // The 2 px to spare keep rounding from cutting the last character, and the 8 px below
            // keep the title off the count.
            const double w = QFontMetricsF(p.font()).horizontalAdvance(_trailing) + 2;
            p.drawText(QRectF(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter, _trailing);
            right -= w + 8;
        }
        const QFont title = infoFont(16, QFont::Medium);
        const QFontMetricsF tm(title);
        const double width = right - left;
        if (_subtitle.isEmpty()) {
            p.setFont(title);
            p.setPen(_colour);
            p.drawText(QRectF(left, 0, width, height()), Qt::AlignLeft | Qt::AlignVCenter, tm.elidedText(text(), Qt::ElideRight, width));
            return;
        }
        const QFont sub = infoFont(13);
        const QFontMetricsF sm(sub);
        // The two lines are centred as one block: in a row 64 px high with line heights of 20 and
        // 16, the title starts at 32 - 18 = 14.
        const double top = height() / 2.0 - (tm.height() + sm.height()) / 2;
        p.setFont(title);
        p.setPen(_colour);
        p.drawText(QRectF(left, top, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, tm.elidedText(text(), Qt::ElideRight, width));
        p.setFont(sub);
        p.setPen(infoMuted(_dark));
        p.drawText(QRectF(left, top + tm.height(), width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(_subtitle, Qt::ElideRight, width));
    }

private:
    QColor _colour;
    QString _subtitle;
    std::optional<ShellGlyph> _leading;
    bool _chevron;
    bool _dark;
    QString _trailing;
    QString _letter;
};

// A rounded card holding rows, with thin dividers between them.
class ContactInfoCard final : public QWidget {
public:
    explicit ContactInfoCard(bool dark) : _dark(dark) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_dark ? QColor(0xFF1F2C34) : QColor(Qt::white));
        p.drawRoundedRect(QRectF(rect()), kCardRadius, kCardRadius);
        // Direct children come in the order they were added, so each row after the first gets a
        // line along its top edge and a card with a single row gets none. Row buttons leave their
        // background clear, so what the card paints shows through them.
        const QList<QWidget *> rows = findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        p.setPen(QPen(_dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 18), 1));
        for (qsizetype i = 1; i < rows.size(); ++i)
            if (rows.at(i)->isVisible())
                p.drawLine(QPointF(16, rows.at(i)->y()), QPointF(width(), rows.at(i)->y()));
    }

private:
    bool _dark;
};

// The media previews: at most eight 64 px squares, a play mark on videos.
class ContactMediaStrip final : public QWidget {
public:
    ContactMediaStrip(QList<ContactMediaSummary::Preview> previews, ImageLoader *images, bool dark)
        : _previews(std::move(previews)), _images(images), _dark(dark)
    {
        // 64 px for the squares and 4 px above and below. The strip draws what it is given without
        // a limit of its own: the cap of eight is applied by rebuildBody. Eight squares reach to
        // 16 + 8 * 64 + 7 * 6 = 570 px, and a narrower strip cuts off the rest.
        setFixedHeight(72);
        setCursor(Qt::PointingHandCursor);
        setProperty("previews", int(_previews.size()));
        if (_images)
            connect(_images, &ImageLoader::ready, this, qOverload<>(&QWidget::update));
    }
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *) override
    {
        // The strip is one single target: it makes no difference which preview, or which gap
        // between two, the pointer was on.
        if (onClick)
            onClick();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        double x = 16;
        // In device pixels: at a ratio of 1.5 a square is requested at 96 x 96.
        const QSize decode = QSize(kPreviewSize, kPreviewSize) * devicePixelRatioF();
        for (const ContactMediaSummary::Preview &preview : std::as_const(_previews)) {
            const QRectF box(x, 4, kPreviewSize, kPreviewSize);
            QPainterPath rounded;
            rounded.addRoundedRect(box, 6, 6);
            // This fill is what stands in the square until its picture arrives and ready triggers
            // a repaint.
            p.fillPath(rounded, _dark ? QColor(0xFF2A3942) : QColor(0xFFE9EDEF));
            QImage picture = _images ? _images->cached(preview.url, decode) : QImage();
            if (picture.isNull() && _images)
                _images->request(preview.url, decode);
            if (!picture.isNull()) {
                // The saved painter state drops the clip again; otherwise the play mark and the
                // squares after this one would be cut to this square.
                p.save();
                p.setClipPath(rounded);
                const QSizeF cover = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
                p.drawImage(QRectF(box.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), picture);
                p.restore();
            }
            if (preview.isVideo)
                ShellGlyphs::paint(p, ShellGlyph::play, QRectF(box.center() - QPointF(14, 14), QSizeF(28, 28)), Qt::white);
            x += kPreviewSize + kPreviewGap;
        }
    }

private:
    QList<ContactMediaSummary::Preview> _previews;
    QPointer<ImageLoader> _images;
    bool _dark;
};

} // namespace

ContactInfoScreen::ContactInfoScreen(ContactInfoDeps deps, ContactInfoScreenInputs inputs, bool dark, QWidget *parent)
    : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("ContactInfoScreen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    // A plain QWidget paints its palette's window colour only with autoFillBackground on, so the
    // two settings belong together.
    palette.setColor(QPalette::Window, dark ? QColor(0xFF111B21) : QColor(0xFFF0F2F5));
    setPalette(palette);
    // The state has to exist before buildFrame, which reads its inputs and dependencies and
    // connects the buttons to it. The signals are connected before loading starts, so that no
    // change is missed, and the first rebuildBody is called by hand to fill in the title and pick
    // a page.
    _state = new ContactInfoState(std::move(deps), std::move(inputs), this);
    buildFrame();
    connect(_state, &ContactInfoState::changed, this, &ContactInfoScreen::rebuildBody);
    connect(_state, &ContactInfoState::popRequested, this, &ContactInfoScreen::popRequested);
    rebuildBody();
    launchGuarded(_state->loadProfile(), QStringLiteral("Contact info: load profile"));
    // The conversation lookup waits for the first frame.
    QTimer::singleShot(0, _state, [state = _state] { launchGuarded(state->initializeConversationId(), QStringLiteral("Contact info: find conversation")); });
}

QString ContactInfoScreen::title() const
{
    return _state->isSelfChat() ? QStringLiteral("Saved Messages") : QStringLiteral("Contact Info");
}

void ContactInfoScreen::buildFrame()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("contactInfoBar"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 8, 8);
    const auto barButton = [this, bar](ShellGlyph glyph, const QString &tip) {
        auto *button = new QToolButton(bar);
        button->setToolTip(tip);
        button->setAccessibleName(tip);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setIcon(ShellGlyphs::pixmap(glyph, 20, infoText(_dark), devicePixelRatioF()));
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 6px; }"));
        return button;
    };
    if (_state->inputs().embedded) {
        _close = barButton(ShellGlyph::close, QStringLiteral("Close"));
        // Without an onClose handler the embedded screen still shows the button, but greyed out.
        _close->setEnabled(static_cast<bool>(_state->inputs().onClose));
    } else {
        _close = barButton(ShellGlyph::chevronRight, QStringLiteral("Back"));
        // The back arrow is the right-pointing chevron flipped left to right, and it replaces the
        // icon barButton has just set.
        _close->setIcon(QPixmap::fromImage(ShellGlyphs::pixmap(ShellGlyph::chevronRight, 20, infoText(_dark), devicePixelRatioF()).toImage().mirrored(true, false)));
    }
    _close->setObjectName(QStringLiteral("ContactInfoClose"));
    connect(_close, &QToolButton::clicked, _state, &ContactInfoState::close);
    barRow->addWidget(_close);
    _title = new QLabel(bar);
    _title->setFont(infoFont(_state->inputs().embedded ? 16 : 20, QFont::DemiBold));
    _title->setStyleSheet(QStringLiteral("color: %1;").arg(infoText(_dark).name(QColor::HexArgb)));
    barRow->addWidget(_title, 1);
    _edit = barButton(ShellGlyph::edit, QStringLiteral("Edit contact"));
    _edit->setObjectName(QStringLiteral("contactInfoEdit"));
    connect(_edit, &QToolButton::clicked, this, [this] { launchGuarded(_state->editInCorvessa(), QStringLiteral("Contact info: edit")); });
    barRow->addWidget(_edit);
    column->addWidget(bar);
    auto *line = new QWidget(this);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette linePalette = line->palette();
    linePalette.setColor(QPalette::Window, _dark ? QColor(0xFF2A3942) : QColor(0xFFE9EDEF));
    line->setPalette(linePalette);
    column->addWidget(line);

    auto *area = new QWidget(this);
    _faces = new QStackedLayout(area);
    // rebuildBody picks these pages by index, 0 for the ring and 1 for the scroll area, so the
    // ring must be added first.
    _faces->addWidget(ProgressRing::centredPage(32));
    _scroll = new QScrollArea(area);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _body = new QWidget;
    _body->setAutoFillBackground(false);
    _blocks = new QVBoxLayout(_body);
    _blocks->setContentsMargins(0, kBlockGap, 0, kBottomSpace);
    _blocks->setSpacing(kBlockGap);
    // Made once and used again by each rebuild, so its connection to startMessage is needed only
    // here. It joins the layout when rebuildBody wraps it in a card.
    _header = new ContactInfoHeader(_dark, _state->deps().images, _body);
    connect(_header, &ContactInfoHeader::messageRequested, this, [this] { launchGuarded(_state->startMessage(), QStringLiteral("Contact info: message")); });
    _scroll->setWidget(_body);
    _faces->addWidget(_scroll);
    column->addWidget(area, 1);
}

QWidget *ContactInfoScreen::card(const QList<QWidget *> &rows)
{
    // The column of blocks has no side margins, so this outer frame supplies them and the painted
    // card stays 12 px from the edges. Adding the rows makes them children of the card, so they
    // are deleted with it; the frame itself has no parent until the caller puts it into a layout.
    auto *frame = new QWidget;
    auto *margin = new QVBoxLayout(frame);
    margin->setContentsMargins(kCardSideMargin, 0, kCardSideMargin, 0);
    auto *inner = new ContactInfoCard(_dark);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QWidget *r : rows)
        column->addWidget(r);
    margin->addWidget(inner);
    return frame;
}

QWidget *ContactInfoScreen::row(const QString &text, const QColor &colour, std::function<void()> onClick, const QString &subtitle,
                                std::optional<ShellGlyph> leading, bool chevron)
{
    auto *button = new ContactInfoRowButton(text, colour, subtitle, leading, chevron, _dark);
    // The visible text doubles as the object name, which is what shownRows reports. A row whose
    // text can change but whose name must not is therefore built without this helper.
    button->setObjectName(text);
    connect(button, &QAbstractButton::clicked, this, std::move(onClick));
    return button;
}

void ContactInfoScreen::loadMedia()
{
    // An id below 1 means there is no conversation yet. Rebuilds come here again and again, so
    // _mediaFor remembers which conversation was asked for: each id is fetched once in a row, and
    // a failed fetch is not repeated by the next rebuild.
    const qint64 id = _state->conversationId();
    if (id < 1 || id == _mediaFor || !_state->deps().loadMedia)
        return;
    _mediaFor = id;
    _mediaLoading = true;
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine's frame while the lambda object is gone once loadMedia returns.
    auto load = [](QPointer<ContactInfoScreen> self, std::function<QCoro::Task<ContactMediaSummary>(qint64)> fetch, qint64 conversation) -> QCoro::Task<> {
        std::optional<ContactMediaSummary> media;
        try {
            media = co_await fetch(conversation);
        } catch (const CorvessaException &) {
            // The row stays, with a chevron instead of the count.
        }
        // The screen may have been destroyed during the wait. The QPointer is null then, and no
        // member may be touched.
        if (!self)
            co_return;
        self->_mediaLoading = false;
        // After a failure _media keeps its former content, so readers must check _mediaFailed
        // before they use it.
        self->_mediaFailed = !media;
        if (media)
            self->_media = *media;
        self->rebuildBody();
    };
    launchGuarded(load(this, _state->deps().loadMedia, id), QStringLiteral("Contact info: media"));
}

void ContactInfoScreen::openAddToGroup()
{
    const ContactInfoDeps &deps = _state->deps();
    launchGuarded(AddToGroupSheet::show(this, AddToGroupDeps{deps.chats, deps.images, deps.createGroupWith}, _state->user()),
                  QStringLiteral("Contact info: add to group"));
}

QStringList ContactInfoScreen::shownRows() const
{
    QStringList rows;
    // isVisibleTo looks only at hiding below _body, so the answer holds even while the ring is up
    // or the window is not shown. It also skips old rows that are hidden and waiting for deletion.
    // The header's quick actions have no object name and so stay out of the list.
    for (const QAbstractButton *button : _body->findChildren<QAbstractButton *>())
        if (!button->objectName().isEmpty() && button->isVisibleTo(_body))
            rows.append(button->objectName());
    return rows;
}

void ContactInfoScreen::rebuildBody()
{
    const ContactInfoState &s = *_state;
    const bool self = s.isSelfChat();
    _title->setText(title());
    // Stays hidden while it is still being checked whether this person is a contact.
    _edit->setVisible(!s.isCheckingContact() && s.isContact() && !self);
    _faces->setCurrentIndex(s.isLoadingProfile() ? 0 : 1);
    // Nothing is rebuilt during loading; whatever blocks exist stay as they are behind the ring.
    if (s.isLoadingProfile())
        return;
    // Runs before the blocks are taken apart. A QCoro task starts at once, so a fetch that
    // finishes without waiting calls rebuildBody from inside this call; the inner call finds
    // _mediaFor already set, and the outer one then builds the blocks once more.
    loadMedia();

    // Everything below the header is made anew from the state; the header itself stays.
    _header->setParent(_body);
    // The old blocks go after this event: a row's own click may be what rebuilds the body.
    while (QLayoutItem *item = _blocks->takeAt(0)) {
        // The header has just been moved out of its old card, so it is not deleted along with it.
        // Hiding comes first because deleteLater leaves the old blocks as children of _body for a
        // while, where they would show among the new ones.
        if (item->widget() && item->widget() != _header) {
            item->widget()->hide();
            item->widget()->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget. The stretch from the
        // last build has no widget and goes here as well.
        delete item;
    }
    // One reading of the clock serves the whole header; without a clock in the dependencies,
    // system time is used.
    const QDateTime now = s.deps().clock ? s.deps().clock->now() : QDateTime::currentDateTime();
    _header->setPerson(s.user(), s.inputs().isSavedMessages, now);
    _blocks->addWidget(card({_header}));
    // setParent hides a widget, so the header has to be shown again after its move.
    _header->show();

    const QColor green = QColor::fromRgba(kInfoGreen);
    const QColor red = QColor::fromRgba(kInfoRed);
    const qint64 conversation = s.conversationId();
    const QString name = s.user().name;
    // Offered only when the check is over, the person is not yet a contact and there is a phone
    // number.
    if (!self && !s.isCheckingContact() && !s.isContact() && s.user().phone) {
        // Built directly and not through row, as the object name has to stay the same while the
        // text turns to "Saving..." and the row is disabled.
        auto *save = new ContactInfoRowButton(s.isSaving() ? QStringLiteral("Saving...") : QStringLiteral("Save to Contacts"), green, QString(),
                                              ShellGlyph::personAdd, false, _dark);
        save->setObjectName(QStringLiteral("Save to Contacts"));
        save->setEnabled(!s.isSaving());
        connect(save, &QAbstractButton::clicked, this, [this] { launchGuarded(_state->saveContact(), QStringLiteral("Contact info: save")); });
        _blocks->addWidget(card({save}));
    }
    // Without a conversation this block is left out, and so are the chat lock, export and clear
    // rows further down.
    if (conversation >= 1) {
        auto *mediaRow = new ContactInfoRowButton(QStringLiteral("Media, links and docs"), infoText(_dark), QString(), std::nullopt, !_mediaLoading, _dark);
        mediaRow->setObjectName(QStringLiteral("Media, links and docs"));
        // Three faces: "…" without a chevron while loading, a chevron alone after a failure, and a
        // chevron with the count on success. A total of 0 is shown as "0".
        if (_mediaLoading)
            mediaRow->setTrailing(QStringLiteral("…"));
        else if (!_mediaFailed)
            mediaRow->setTrailing(QString::number(_media.total));
        connect(mediaRow, &QAbstractButton::clicked, _state, &ContactInfoState::openMediaGallery);
        QList<QWidget *> rows{mediaRow};
        if (!_mediaLoading && !_mediaFailed && !_media.previews.isEmpty()) {
            auto *strip = new ContactMediaStrip(_media.previews.mid(0, kMaxPreviews), s.deps().images, _dark);
            strip->setObjectName(QStringLiteral("contactMediaStrip"));
            strip->onClick = [state = _state] { state->openMediaGallery(); };
            rows.append(strip);
        }
        _blocks->addWidget(card(rows));
    }
    if (!self) {
        const qsizetype count = s.commonGroups().size();
        // Only a count of 1 has the singular form, so no groups reads "0 groups in common". No
        // number is given while the groups are still loading.
        auto *heading = new QLabel(s.isLoadingGroups() ? QStringLiteral("Groups in common")
                                   : count == 1       ? QStringLiteral("1 group in common")
                                                      : QStringLiteral("%1 groups in common").arg(count));
        heading->setObjectName(QStringLiteral("contactInfoGroupsHeading"));
        heading->setFont(infoFont(13, QFont::Medium));
        // The card margin of 12 plus the 16 px inset inside a row gives 28, which lines the
        // heading up with the row text below it.
        heading->setStyleSheet(QStringLiteral("color: %1; padding-left: %2px;").arg(infoMuted(_dark).name(QColor::HexArgb)).arg(kCardSideMargin + 16));
        _blocks->addWidget(heading);
        QList<QWidget *> rows{row(QStringLiteral("Create group with ") + name, green, [this] { _state->createGroupWith(); }, QString(), ShellGlyph::plus),
                              row(QStringLiteral("Add to group"), green, [this] { openAddToGroup(); }, QString(), ShellGlyph::groupAdd)};
        // The two action rows above can be used while the groups load; the ring only takes the
        // place of the group rows.
        if (s.isLoadingGroups()) {
            rows.append(new ProgressRing(16));
        } else {
            for (const GroupSummary &group : s.commonGroups()) {
                // An unknown member count gives no subtitle, and the row is then 52 px high and
                // not 64.
                const QString subtitle = group.memberCount ? QStringLiteral("%1 members").arg(*group.memberCount) : QString();
                // Copied, as the click comes long after the loop's reference to the group has
                // ended.
                const qint64 id = group.id;
                auto *groupRow = new ContactInfoRowButton(group.name, infoText(_dark), subtitle, std::nullopt, true, _dark);
                groupRow->setObjectName(QStringLiteral("group %1").arg(id));
                // An empty letter would make paintEvent leave out the avatar, so a group without a
                // name gets "G".
                groupRow->setAvatarLetter(group.name.isEmpty() ? QStringLiteral("G") : ContactRowDelegate::initial(group.name));
                connect(groupRow, &QAbstractButton::clicked, this, [this, id] { _state->openGroup(id); });
                rows.append(groupRow);
            }
        }
        _blocks->addWidget(card(rows));
    }
    if (!self && conversation >= 1) {
        // Read once, so that the text, the subtitle and the glyph of the row agree with each
        // other.
        const bool hidden = s.isHidden();
        _blocks->addWidget(card({row(hidden ? QStringLiteral("Unlock chat") : QStringLiteral("Chat lock"), infoText(_dark),
                                     [this] { launchGuarded(_state->toggleChatLock(), QStringLiteral("Contact info: chat lock")); },
                                     hidden ? QStringLiteral("Hidden on this device — tap to unlock") : QStringLiteral("Lock and hide this chat on this device"),
                                     hidden ? ShellGlyph::lockOpen : ShellGlyph::lock, true)}));
    }
    if (!self) {
        QList<QWidget *> actions{row(QStringLiteral("Share contact"), green, [this] { _state->shareContact(); }),
                                 row(QStringLiteral("Add to list"), green, [this] { launchGuarded(_state->addToList(), QStringLiteral("Contact info: add to list")); })};
        // Share and Add to list need only the person, while these two work on an existing chat.
        if (conversation >= 1) {
            actions.append(row(QStringLiteral("Export chat"), green, [this] { launchGuarded(_state->exportChat(), QStringLiteral("Contact info: export")); }));
            actions.append(row(QStringLiteral("Clear chat"), red, [this] { launchGuarded(_state->clearChat(), QStringLiteral("Contact info: clear")); }));
        }
        _blocks->addWidget(card(actions));
        _blocks->addWidget(card({row(QStringLiteral("Block ") + name, red, [this] { launchGuarded(_state->showBlockDialog(), QStringLiteral("Contact info: block")); }),
                                 row(QStringLiteral("Report ") + name, red, [this] { launchGuarded(_state->showReportDialog(), QStringLiteral("Contact info: report")); })}));
    }
    // Takes up the spare height, so a short page keeps its blocks at the top and does not spread
    // them out.
    _blocks->addStretch(1);
    // Widgets added under a parent that is already on screen do not appear at once, so each block
    // is shown here. The stretch has no widget and is passed over.
    for (int i = 0; i < _blocks->count(); ++i)
        if (QWidget *block = _blocks->itemAt(i)->widget())
            block->show();
}

QWidget *DirectoryContactInfoScreens::contactInfoScreen(const ContactInfoScreenInputs &inputs, bool dark)
{
    // The new screen has no parent, so the caller has to take ownership. It gets its own copies of
    // the dependencies and inputs.
    return new ContactInfoScreen(_deps, inputs, dark);
}

void DirectoryContactInfoScreens::showPage(QWidget *context, const User &user)
{
    // Without a context there is no window to read the brightness from and nothing to push the
    // page onto.
    if (!context)
        return;
    ContactInfoScreenInputs inputs;
    inputs.user = user;
    auto *screen = new ContactInfoScreen(_deps, inputs, isDarkContext(context->window()));
    ConstrainedSlideRightRoute *route = ConstrainedSlideRightRoute::push(context, screen);
    // The screen does not close itself as a page: it only sends popRequested, and without this
    // connection its Back button would leave the route open.
    QObject::connect(screen, &ContactInfoScreen::popRequested, route, &ConstrainedSlideRightRoute::pop);
}
