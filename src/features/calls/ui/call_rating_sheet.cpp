/*
 * Asks the user to rate a finished call and sends the answer to the call repository.
 * scheduleCallRatingPrompt waits for the next event-loop turn, then starts showCallRatingSheet,
 * which wraps a CallRatingSheet in a scroll area, a draggable sheet and a modal and waits for the
 * modal to close. Inside the form, setRating and setIssue hold the choices, and refresh redraws
 * stars and buttons from _rating and _submitting. submit raises _submitting and launches
 * runSubmit; success emits done, which dismisses the modal, while a failure lowers the flag again.
 */
#include "features/calls/ui/call_rating_sheet.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "core/session/next_emission.h"
#include "features/calls/call_repository.h"
#include "widgets/centred_modal.h"
#include "widgets/desktop_draggable_sheet.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/snackbar_helper.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtMath>

namespace {

constexpr int kRatingStarPx = 40;
const QColor kRatingAmber(0xFF, 0xB3, 0x00);

// A five-pointed star filling `box`, filled or drawn as an outline.
QPixmap ratingStarPixmap(bool filled, const QColor &outline)
{
    // The pixmap has 80 x 80 device pixels while the painter works in 40 x 40 logical units, which
    // keeps the star sharp on a high-density screen.
    const double ratio = 2.0;
    QPixmap picture(QSize(kRatingStarPx, kRatingStarPx) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath star;
    // The top tip rises the full outer radius, 17.6, above the centre, but the lower tips reach
    // only about 14.2 below it. Placing the centre 1 lower, at (20, 21), evens out the margins to
    // about 3.4 above and 4.8 below.
    const QPointF centre(kRatingStarPx / 2.0, kRatingStarPx / 2.0 + 1);
    const double outer = kRatingStarPx * 0.44;
    const double inner = outer * 0.45;
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36° apart, starting straight up at -90°. Even ones are tips and odd ones
        // notches: i = 1 lies at -54° with radius 7.92.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double r = i % 2 == 0 ? outer : inner;
        const QPointF point = centre + QPointF(r * qCos(angle), r * qSin(angle));
        if (i == 0)
            star.moveTo(point);
        else
            star.lineTo(point);
    }
    star.closeSubpath();
    if (filled) {
        p.fillPath(star, kRatingAmber);
    } else {
        p.setPen(QPen(outline, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(star);
    }
    return picture;
}

// The label has no parent yet; it gets one through the layout it is added to.
QLabel *ratingLabel(const QString &text, const QFont &font, const QColor &colour, Qt::Alignment align)
{
    auto *label = new QLabel(text);
    label->setFont(font);
    label->setAlignment(align);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

// Built once, on the first call. A key is sent with the rating and also names the chip's object,
// by which chip() finds the button, so keys must stay unique.
const QList<CallRatingIssue> &CallRatingSheet::issues()
{
    static const QList<CallRatingIssue> table{
        {QStringLiteral("echo"), QStringLiteral("Echo")},
        {QStringLiteral("video_lag"), QStringLiteral("Video lag")},
        {QStringLiteral("audio_cut"), QStringLiteral("Audio cut out")},
        {QStringLiteral("dropped"), QStringLiteral("Call dropped")},
        {QStringLiteral("delay"), QStringLiteral("Delay")},
        {QStringLiteral("poor_video"), QStringLiteral("Poor video")},
        {QStringLiteral("poor_audio"), QStringLiteral("Poor audio")},
        {QStringLiteral("other"), QStringLiteral("Other")},
    };
    return table;
}

QJsonObject CallRatingSheet::clientMeta()
{
    return QJsonObject{{QStringLiteral("platform"), QStringLiteral("linux")}};
}

CallRatingSheet::CallRatingSheet(CallRepository &repository, CallRatingRequest request, bool dark, QWidget *parent)
    : QWidget(parent), _repository(repository), _request(std::move(request)), _dark(dark), _comment(new QPlainTextEdit), _counter(nullptr),
      _skip(new QPushButton(QStringLiteral("Skip"))), _submit(new QPushButton(QStringLiteral("Submit")))
{
    setObjectName(QStringLiteral("CallRatingSheet"));
    const QColor ink = dark ? QColor(0xE9, 0xED, 0xEF) : QColor(0x11, 0x1B, 0x21);
    const QColor muted = dark ? QColor(0x8696A0) : QColor(0x667781);
    const QColor line = dark ? QColor(0x3B4A54) : QColor(0xD1D7DB);
    const QColor accent = QColor::fromRgba(DesktopShellColors::accent);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 8, 24, 20);
    column->setSpacing(12);
    column->addWidget(ratingLabel(QStringLiteral("How was your call?"), DesktopTypography::sansFont(QFont::DemiBold, 20), ink, Qt::AlignHCenter));
    column->addWidget(ratingLabel(QStringLiteral("Rate quality to help us improve audio and video."), DesktopTypography::sansFont(QFont::Normal, 14), muted,
                                  Qt::AlignHCenter));

    auto *starRow = new QHBoxLayout;
    starRow->addStretch(1);
    for (int n = 1; n <= 5; ++n) {
        auto *star = new QToolButton;
        star->setObjectName(QStringLiteral("ratingStar%1").arg(n));
        star->setAutoRaise(true);
        star->setIconSize(QSize(kRatingStarPx, kRatingStarPx));
        star->setCursor(Qt::PointingHandCursor);
        star->setToolTip(QStringLiteral("%1 of 5").arg(n));
        // n is captured by value, as the loop variable is gone by the time a star is clicked.
        connect(star, &QToolButton::clicked, this, [this, n] { setRating(n); });
        starRow->addWidget(star);
        _stars.append(star);
    }
    starRow->addStretch(1);
    column->addLayout(starRow);

    column->addWidget(ratingLabel(QStringLiteral("What went wrong? (optional)"), DesktopTypography::sansFont(QFont::Medium, 14), ink, Qt::AlignLeft));
    auto *chips = new QGridLayout;
    chips->setSpacing(8);
    // %4 is the accent colour at alpha 36 of 255, about 14 %, written as #AARRGGBB; name() without
    // a format leaves the alpha out.
    const QString chipStyle = QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 16px; padding: 6px 12px; color: %2; background: transparent; }"
                                             "QPushButton:checked { border-color: %3; background: %4; color: %3; }")
                                  .arg(line.name(), ink.name(), accent.name(), QColor(accent.red(), accent.green(), accent.blue(), 36).name(QColor::HexArgb));
    constexpr int kChipsPerRow = 4;
    for (const CallRatingIssue &issue : issues()) {
        auto *chip = new QPushButton(issue.label);
        chip->setObjectName(QStringLiteral("ratingIssue_") + issue.key);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setStyleSheet(chipStyle);
        // A click has already flipped the chip when this runs, so setIssue finds it in the wanted
        // state and only updates the list.
        connect(chip, &QPushButton::toggled, this, [this, key = issue.key](bool on) { setIssue(key, on); });
        // The chip is appended after this line, so _chips.size() is still its own index: the sixth
        // chip, index 5, goes to row 1, column 1.
        chips->addWidget(chip, int(_chips.size()) / kChipsPerRow, int(_chips.size()) % kChipsPerRow);
        _chips.append(chip);
    }
    column->addLayout(chips);

    _comment->setObjectName(QStringLiteral("ratingComment"));
    _comment->setPlaceholderText(QStringLiteral("Comment (optional)"));
    // Tab moves the focus on instead of typing a tab into the comment.
    _comment->setTabChangesFocus(true);
    const QFontMetrics commentMetrics(_comment->font());
    _comment->setFixedHeight(commentMetrics.lineSpacing() * 2 + 18);
    _comment->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid %1; border-radius: 8px; padding: 4px; color: %2; background: transparent; }")
                                .arg(line.name(), ink.name()));
    // keepCommentWithinLimit writes to _counter, which is still null here, so the comment's text
    // must not be set before that label is made below.
    connect(_comment, &QPlainTextEdit::textChanged, this, &CallRatingSheet::keepCommentWithinLimit);
    column->addWidget(_comment);
    _counter = ratingLabel(QStringLiteral("0/%1").arg(kCommentLimit), DesktopTypography::sansFont(QFont::Normal, 12), muted, Qt::AlignRight);
    _counter->setObjectName(QStringLiteral("ratingCounter"));
    column->addWidget(_counter);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    _skip->setObjectName(QStringLiteral("ratingSkip"));
    // Border 1 plus padding 10 equals the borderless padding of 11 on Submit, so both labels get
    // the same space around them.
    _skip->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; border-radius: 20px; padding: 10px; color: %2; background: transparent; }"
                                        "QPushButton:disabled { color: %3; }")
                             .arg(line.name(), accent.name(), muted.name()));
    _submit->setObjectName(QStringLiteral("ratingSubmit"));
    _submit->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 20px; padding: 11px; color: white; background: %1; font-weight: 600; }"
                                          "QPushButton:disabled { background: %2; color: %3; }")
                               .arg(accent.name(), line.name(), muted.name()));
    connect(_skip, &QPushButton::clicked, this, &CallRatingSheet::done);
    connect(_submit, &QPushButton::clicked, this, &CallRatingSheet::submit);
    buttons->addWidget(_skip, 1);
    buttons->addWidget(_submit, 1);
    column->addLayout(buttons);
    // Gives the stars their first icons and leaves Submit disabled, as _rating is still 0.
    refresh();
}

// Relies on the object name prefix set in the constructor; a key without a chip gives null.
QAbstractButton *CallRatingSheet::chip(const QString &key) const
{
    for (QAbstractButton *chip : _chips)
        if (chip->objectName() == QStringLiteral("ratingIssue_") + key)
            return chip;
    return nullptr;
}

// Values out of range are clamped, not refused: 7 becomes 5, and -1 becomes 0, which empties the
// stars and disables Submit again.
void CallRatingSheet::setRating(int stars)
{
    _rating = qBound(0, stars, 5);
    refresh();
}

void CallRatingSheet::setIssue(const QString &key, bool selected)
{
    // Removing first keeps a key from being listed twice and moves a repeated one to the end:
    // "echo" set again on [echo, delay] gives [delay, echo].
    _selected.removeAll(key);
    if (selected)
        _selected.append(key);
    if (QAbstractButton *button = chip(key); button && button->isChecked() != selected) {
        // Reached when code, not a click, changes the issue. Unblocked, setChecked would emit
        // toggled and call setIssue a second time.
        const QSignalBlocker quiet(button);
        button->setChecked(selected);
    }
}

// Runs on each text change, so pasted text is cut like typed text. Lengths count UTF-16 units, of
// which an emoji may take two: if unit 500 is the first half of such a pair, 499 units remain.
void CallRatingSheet::keepCommentWithinLimit()
{
    QString text = _comment->toPlainText();
    if (text.size() > kCommentLimit) {
        text.truncate(kCommentLimit);
        // A cut in the middle of a surrogate pair would leave half a character.
        if (text.back().isHighSurrogate())
            text.chop(1);
        // setPlainText would otherwise emit textChanged and re-enter this method. It also puts the
        // cursor at the start, hence the move to the end.
        const QSignalBlocker quiet(_comment);
        _comment->setPlainText(text);
        _comment->moveCursor(QTextCursor::End);
    }
    // Counts the text before trimming, so trailing spaces show here although runSubmit drops them.
    _counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kCommentLimit));
}

void CallRatingSheet::refresh()
{
    const QColor outline = _dark ? QColor(0x8696A0) : QColor(0x8A9AA4);
    // Star n sits at index n - 1, so a rating of 3 fills indexes 0 to 2.
    for (int i = 0; i < _stars.size(); ++i)
        _stars[i]->setIcon(QIcon(ratingStarPixmap(_rating >= i + 1, outline)));
    _skip->setEnabled(!_submitting);
    _submit->setEnabled(_rating >= 1 && !_submitting);
    // A short wait shows in the button itself, in place of its label.
    _submit->setText(_submitting ? QStringLiteral("Sending…") : QStringLiteral("Submit"));
}

void CallRatingSheet::submit()
{
    if (_rating <= 0 || _submitting)
        return;
    // Set before anything awaits, so a second press finds the send under way.
    _submitting = true;
    refresh();
    launchGuarded(runSubmit(), QStringLiteral("Call rating"));
}

QCoro::Task<> CallRatingSheet::runSubmit()
{
    // The sheet may be deleted while the request runs, so no member is touched after the await
    // until `self` has been checked.
    QPointer<CallRatingSheet> self(this);
    // Fetched before the await, because the thanks are shown after done(), when the form may no
    // longer exist.
    QPointer<QWidget> window(this->window());
    // A copy of the form as it is now: stars or chips changed during the send do not alter it, and
    // a retry reads the form afresh.
    CallRepository::Rating rating;
    rating.rating = _rating;
    rating.issues = _selected;
    rating.comment = _comment->toPlainText().trimmed();
    rating.callType = _request.callType;
    rating.durationSeconds = _request.durationSeconds;
    rating.clientMeta = clientMeta();
    std::optional<QString> failure;
    try {
        co_await _repository.submitCallRating(_request.sessionId, rating);
    } catch (...) {
        // Kept as text so that success and failure both pass the check of `self` below before a
        // widget is used.
        failure = describeException(std::current_exception());
    }
    if (!self)
        co_return;
    if (failure) {
        // Must precede refresh(), which enables Skip and Submit again only with the flag down.
        self->_submitting = false;
        self->refresh();
        SnackbarHelper::showError(self, QStringLiteral("Could not send feedback: ") + *failure);
        co_return;
    }
    // _submitting stays true on success, so a press while the sheet is closing cannot send the
    // rating twice.
    Q_EMIT self->done();
    if (window && window->isVisible())
        SnackbarHelper::showInfo(window, QStringLiteral("Thanks — your feedback helps us improve calls."));
}

QCoro::Task<> showCallRatingSheet(QWidget *context, CallRepository &repository, CallRatingRequest request)
{
    const bool dark = DesktopTheme::isDark();
    auto *form = new CallRatingSheet(repository, std::move(request), dark);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(form);
    scroll->viewport()->setAutoFillBackground(false);
    // QScrollArea::setWidget turns the form's background filling on, so this has to come after it
    // to let the sheet behind show through.
    form->setAutoFillBackground(false);
    // As tall as the whole form, so Submit shows without scrolling, where the window allows; no
    // taller (a short form leaves the window above it in view). Dragged, it keeps between that
    // and the window's height.
    QWidget *window = context->window();
    // The share of the window's height needed, at most 1: a total of 600 gives 0.75 in a window
    // 800 high and 1.0 in one 500 high. qMax avoids dividing by zero.
    const double fits = qMin(1.0, double(form->sizeHint().height() + DesktopDraggableSheet::kHandleHeight + 8) / qMax(1, window->height()));
    auto *sheet = new DesktopDraggableSheet(scroll, dark, window, fits, qMin(DesktopDraggableSheet::kMinFraction, fits), 1.0);
    CentredModal *modal = CentredModal::open(context, sheet);
    modal->setScrim(QColor(0, 0, 0, 0x52));
    modal->setAnchoredToBottom(true);
    QObject::connect(form, &CallRatingSheet::done, modal, &CentredModal::dismiss);
    // Suspends until the modal closes, whichever way that happens. `context` is not used past this
    // point.
    co_await NextEmission(static_cast<NavigatorSurface *>(modal), &NavigatorSurface::closed);
}

void scheduleCallRatingPrompt(QWidget *window, CallRepository &repository, CallRatingRequest request)
{
    if (!window)
        return;
    QPointer<QWidget> target(window);
    // With `window` as the timer's context, the callback is dropped if the window is destroyed
    // first. `repository` is held by reference and must still exist when the timer fires.
    QTimer::singleShot(0, window, [target, &repository, request = std::move(request)] {
        if (target && target->isVisible())
            launchGuarded(showCallRatingSheet(target, repository, request), QStringLiteral("Call rating prompt"));
    });
}
