/*
 * Shows a form for a new poll in a sheet at the bottom of the window and hands the finished poll
 * to the caller. PollComposerSheet holds the form and BottomSheetSurface the dimmed layer around
 * it, which places the sheet and closes on Escape or a press outside. show() joins the two and
 * waits: send() emits `sent` with a complete poll, the poll is stored, the surface closes and the
 * coroutine returns it. Closing in another way returns no poll. The option rows live in
 * `_options`, and renumber() must follow each change to that list.
 */
#include "features/polls/ui/poll_composer_sheet.h"

#include "core/session/next_emission.h"
#include "widgets/attach_glyphs.h"
#include "widgets/desktop_switch.h"
#include "widgets/desktop_typography.h"
#include "widgets/theme_brightness.h"

#include <QEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace {

// Written as 0xAARRGGBB. fromRgba() keeps the alpha byte, so without the leading FF these colours
// would be fully transparent.
constexpr QRgb kPrimary = 0xFF008069;
constexpr QRgb kDarkSurface = 0xFF202C33;
constexpr double kTopRadius = 16;

QFont sheetFont(double px, int weight = QFont::Normal)
{
    QFont f(DesktopTypography::fontFamily());
    // Qt takes whole pixels above 0 only, so a size below 0.5 would round to one that it refuses.
    f.setPixelSize(qRound(px));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

QColor textColor(bool dark)
{
    // Black at alpha 222 is partly transparent. Style sheets must therefore get it through
    // name(QColor::HexArgb), which gives #de000000; plain name() would drop the alpha and give
    // solid black.
    return dark ? QColor(Qt::white) : QColor(0, 0, 0, 222);
}

// An outlined field with its label above it.
QLineEdit *outlinedField(bool dark, bool dense, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setFont(sheetFont(dense ? 14 : 15));
    // The placeholders are filled in order: border colour, vertical padding, text colour, focus
    // colour. The last call fills two at once, so a new placeholder has to keep that order.
    field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: %2px 12px; background: transparent; color: %3; }"
                                        "QLineEdit:focus { border: 2px solid %4; }")
                             .arg(dark ? QStringLiteral("rgba(255,255,255,0.38)") : QStringLiteral("rgba(0,0,0,0.38)"))
                             .arg(dense ? 8 : 14)
                             .arg(textColor(dark).name(QColor::HexArgb), QColor::fromRgba(kPrimary).name()));
    return field;
}

} // namespace

// Writes the values as they stand. Trimming and the check for enough options happen earlier, in
// composed().
QJsonObject PollComposerResult::toJson() const
{
    return QJsonObject{{QStringLiteral("question"), question},
                       {QStringLiteral("options"), QJsonArray::fromStringList(options)},
                       {QStringLiteral("allow_multiple"), allowMultiple},
                       {QStringLiteral("is_anonymous"), isAnonymous}};
}

// Builds the form from top to bottom. The order matters at the end: addOption() runs renumber(),
// which uses `_add`, and puts its row into `_optionsColumn`, so both must exist before the first
// option is added.
PollComposerSheet::PollComposerSheet(bool dark, QWidget *parent) : QWidget(parent), _dark(dark)
{
    setObjectName(QStringLiteral("pollComposerSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *icon = new QLabel(this);
    icon->setPixmap(AttachGlyphs::pixmap(AttachGlyph::pollChart, 24, QColor::fromRgba(kPrimary), devicePixelRatioF()));
    auto *title = new QLabel(QStringLiteral("Create Poll"), this);
    title->setFont(sheetFont(18, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(textColor(dark).name(QColor::HexArgb)));
    _send = new QPushButton(QStringLiteral("Send"), this);
    _send->setObjectName(QStringLiteral("pollComposerSend"));
    _send->setCursor(Qt::PointingHandCursor);
    _send->setFont(sheetFont(14, QFont::Bold));
    _send->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 6px 10px; }").arg(QColor::fromRgba(kPrimary).name()));
    connect(_send, &QPushButton::clicked, this, &PollComposerSheet::send);
    header->addWidget(icon);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(_send);
    column->addLayout(header);

    column->addSpacing(12);
    auto *questionLabel = new QLabel(QStringLiteral("Question"), this);
    questionLabel->setFont(sheetFont(12));
    questionLabel->setStyleSheet(QStringLiteral("color: %1;").arg(dark ? QStringLiteral("rgba(255,255,255,0.6)") : QStringLiteral("rgba(0,0,0,0.6)")));
    column->addWidget(questionLabel);
    column->addSpacing(4);
    _question = outlinedField(dark, false, this);
    _question->setObjectName(QStringLiteral("pollComposerQuestion"));
    _question->setPlaceholderText(QStringLiteral("Question"));
    _question->setMaxLength(kMaxQuestion);
    column->addWidget(_question);

    column->addSpacing(12);
    auto *optionsHeading = new QLabel(QStringLiteral("Options"), this);
    optionsHeading->setFont(sheetFont(14, QFont::DemiBold));
    optionsHeading->setStyleSheet(QStringLiteral("color: %1;").arg(textColor(dark).name(QColor::HexArgb)));
    column->addWidget(optionsHeading);
    column->addSpacing(6);
    // A layout of its own keeps the place between the heading and "Add option", so rows added
    // later still appear above the button.
    _optionsColumn = new QVBoxLayout;
    _optionsColumn->setSpacing(0);
    column->addLayout(_optionsColumn);

    _add = new QPushButton(QStringLiteral("Add option"), this);
    _add->setObjectName(QStringLiteral("pollComposerAddOption"));
    _add->setCursor(Qt::PointingHandCursor);
    _add->setIcon(AttachGlyphs::pixmap(AttachGlyph::plus, 18, QColor::fromRgba(kPrimary), devicePixelRatioF()));
    _add->setFont(sheetFont(14, QFont::Medium));
    _add->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: %1; padding: 6px 8px; text-align: left; }").arg(QColor::fromRgba(kPrimary).name()));
    connect(_add, &QPushButton::clicked, this, &PollComposerSheet::addOption);
    column->addWidget(_add, 0, Qt::AlignLeft);

    // `toggle` is a reference to the member pointer, so each call also sets `_multiple` or
    // `_anonymous`, which composed() reads later.
    auto switchRow = [&](const QString &text, DesktopSwitch *&toggle, const QString &name) {
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 8, 0, 8);
        auto *label = new QLabel(text, this);
        label->setFont(sheetFont(15));
        label->setStyleSheet(QStringLiteral("color: %1;").arg(textColor(dark).name(QColor::HexArgb)));
        toggle = new DesktopSwitch(this);
        toggle->setObjectName(name);
        toggle->setCheckable(true);
        row->addWidget(label, 1);
        row->addWidget(toggle);
        column->addLayout(row);
    };
    switchRow(QStringLiteral("Allow multiple answers"), _multiple, QStringLiteral("pollComposerMultiple"));
    switchRow(QStringLiteral("Anonymous poll"), _anonymous, QStringLiteral("pollComposerAnonymous"));

    // The form opens with two empty rows.
    addOption();
    addOption();
}

QList<QLineEdit *> PollComposerSheet::optionFields() const
{
    QList<QLineEdit *> fields;
    for (const OptionRow &row : _options)
        fields.append(row.field);
    return fields;
}

QStringList PollComposerSheet::optionLabels() const
{
    QStringList labels;
    for (const OptionRow &row : _options)
        labels.append(row.field->placeholderText());
    return labels;
}

QToolButton *PollComposerSheet::removeButton(int index) const
{
    // The index is checked first because at() needs a valid one. isHidden() tells whether the
    // button itself was hidden, so the answer is also right before the sheet is on screen, when
    // isVisible() would be false for every button.
    if (index < 0 || index >= _options.size() || _options.at(index).remove->isHidden())
        return nullptr;
    return _options.at(index).remove;
}

// Appends an empty row, or does nothing once kMaxOptions rows exist. The label, field and button
// are children of the row widget, so deleting that widget removes them all.
void PollComposerSheet::addOption()
{
    if (_options.size() >= kMaxOptions)
        return;
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 8);
    line->setSpacing(4);
    auto *label = new QLabel(row);
    label->hide(); // the field shows its label inside
    auto *field = outlinedField(_dark, true, row);
    auto *remove = new QToolButton(row);
    remove->setAutoRaise(true);
    remove->setCursor(Qt::PointingHandCursor);
    remove->setToolTip(QStringLiteral("Remove option"));
    remove->setIcon(AttachGlyphs::pixmap(AttachGlyph::close, 18, _dark ? QColor(255, 255, 255, 179) : QColor(0, 0, 0, 138), devicePixelRatioF()));
    remove->setIconSize(QSize(18, 18));
    remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 6px; }"));
    // The row is captured rather than its index, because indexes shift: after the first of three
    // rows is removed, the third one sits at index 1. The position is therefore looked up at the
    // click.
    connect(remove, &QToolButton::clicked, this, [this, row] {
        for (int i = 0; i < _options.size(); ++i)
            if (_options.at(i).row == row) {
                removeOption(i);
                // The list has just changed under the loop, so it must not go on.
                return;
            }
    });
    line->addWidget(field, 1);
    line->addWidget(remove);
    _optionsColumn->addWidget(row);
    _options.append({row, label, field, remove});
    renumber();
}

// Does nothing for an index out of range or when only kMinOptions rows are left, so the form
// cannot shrink below what composed() asks for.
void PollComposerSheet::removeOption(int index)
{
    if (_options.size() <= kMinOptions || index < 0 || index >= _options.size())
        return;
    const OptionRow row = _options.takeAt(index);
    // Hiding takes the row out of the layout at once. The deletion has to wait for the event loop,
    // because the call usually comes from the clicked signal of a button inside this very row.
    row.row->hide();
    row.row->deleteLater();
    renumber();
}

// Brings the rows in line with their positions after an add or a remove. Typed text stays: when
// the second of three rows goes, the field that read "Option 3" becomes "Option 2" with its
// content untouched. The remove buttons disappear at kMinOptions rows and "Add option" at
// kMaxOptions.
void PollComposerSheet::renumber()
{
    const bool removable = _options.size() > kMinOptions;
    for (int i = 0; i < _options.size(); ++i) {
        _options[i].field->setPlaceholderText(QStringLiteral("Option %1").arg(i + 1));
        _options[i].field->setAccessibleName(QStringLiteral("Option %1").arg(i + 1));
        _options[i].remove->setVisible(removable);
    }
    _add->setVisible(_options.size() < kMaxOptions);
    adjustSize();
}

// Reads the form and gives a poll only when it is complete. Blank rows are skipped rather than
// refused, so "Yes", "  ", "No" yields two options; equal texts are both kept. The minimum is
// checked on the filled rows, not on the rows shown.
std::optional<PollComposerResult> PollComposerSheet::composed() const
{
    PollComposerResult poll;
    poll.question = _question->text().trimmed();
    for (const OptionRow &row : _options)
        if (const QString text = row.field->text().trimmed(); !text.isEmpty())
            poll.options.append(text);
    poll.allowMultiple = _multiple->isChecked();
    poll.isAnonymous = _anonymous->isChecked();
    if (poll.question.isEmpty() || poll.options.size() < kMinOptions)
        return std::nullopt;
    return poll;
}

// An incomplete form emits nothing, so the sheet stays open with what the user typed.
void PollComposerSheet::send()
{
    if (const std::optional<PollComposerResult> poll = composed())
        Q_EMIT sent(*poll);
}

void PollComposerSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // As a QRectF the right and bottom edges are x + width and y + height; those of the QRect
    // would lie one pixel short.
    const QRectF box(rect());
    shape.moveTo(box.bottomLeft());
    shape.lineTo(box.left(), box.top() + kTopRadius);
    // The box's corner is the control point of the curve, which rounds the two top corners. The
    // bottom ones stay square because the sheet stands on the window's lower edge.
    shape.quadTo(box.topLeft(), QPointF(box.left() + kTopRadius, box.top()));
    shape.lineTo(box.right() - kTopRadius, box.top());
    shape.quadTo(box.topRight(), QPointF(box.right(), box.top() + kTopRadius));
    shape.lineTo(box.bottomRight());
    shape.closeSubpath();
    p.fillPath(shape, _dark ? QColor::fromRgba(kDarkSurface) : QColor(Qt::white));
}

// Opens the sheet over the context's window and resumes when the surface has closed. Gives no poll
// for a null context or when the user closes the sheet without sending.
QCoro::Task<std::optional<PollComposerResult>> PollComposerSheet::show(QWidget *context)
{
    if (!context)
        co_return std::nullopt;
    auto *sheet = new PollComposerSheet(isDarkContext(context));
    // The sheet is created without a parent; the surface's scroll area takes ownership of it.
    auto *surface = new BottomSheetSurface(context->window(), sheet);
    // Shared with the connection, which may outlive this frame when the task is dropped.
    const auto result = std::make_shared<std::optional<PollComposerResult>>();
    // The surface is the receiver, so the connection ends with it. The poll must be stored before
    // dismiss(), because closing is what ends the wait below.
    QObject::connect(sheet, &PollComposerSheet::sent, surface, [surface, result](const PollComposerResult &poll) {
        *result = poll;
        surface->dismiss();
    });
    surface->show();
    surface->raise();
    sheet->questionField()->setFocus();
    co_await NextEmission(surface, &NavigatorSurface::closed);
    // Only `result` is used after the wait, so it does not matter whether the surface and the
    // sheet still exist.
    co_return *result;
}

// Puts the content into a scroll area, which the casts in this class rely on. The window is
// watched for its size and the content for layout changes. layoutContent() comes last because it
// needs the content to be set in the scroll area.
BottomSheetSurface::BottomSheetSurface(QWidget *window, QWidget *content) : NavigatorSurface(window), _content(new QScrollArea(this))
{
    setObjectName(QStringLiteral("bottomSheet"));
    setAccessibleName(QStringLiteral("Dismiss"));
    setFocusPolicy(Qt::StrongFocus);
    auto *scroll = static_cast<QScrollArea *>(_content);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    window->installEventFilter(this);
    content->installEventFilter(this);
    layoutContent();
}

// The check lets Escape and a press outside both ask for closing while the surface is marked
// closed just once.
void BottomSheetSurface::dismiss()
{
    if (!isClosed())
        markClosed();
}

void BottomSheetSurface::layoutContent()
{
    // The surface takes the parent's size first, since the measures below are derived from it.
    setGeometry(parentWidget()->rect());
    auto *scroll = static_cast<QScrollArea *>(_content);
    QWidget *sheet = scroll->widget();
    const int width = qMin(BottomSheetSurface::kMaxWidth, this->width());
    sheet->setFixedWidth(width);
    // In a window 600 high, a sheet that wants 400 starts at y = 200. One that wants 900 gets 600,
    // starts at 0 and scrolls.
    const int height = qMin(sheet->sizeHint().height(), this->height());
    scroll->setGeometry((this->width() - width) / 2, this->height() - height, width, height);
}

bool BottomSheetSurface::eventFilter(QObject *watched, QEvent *event)
{
    // A LayoutRequest on the content comes, for example, from an added option row. Resizes are
    // followed for the parent only: layoutContent() resizes the content itself and would otherwise
    // call itself again.
    if ((watched == parentWidget() && event->type() == QEvent::Resize) || event->type() == QEvent::LayoutRequest)
        layoutContent();
    return NavigatorSurface::eventFilter(watched, event);
}

void BottomSheetSurface::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Black at alpha 138 of 255 covers the whole surface and dims the window by a little over
    // half.
    p.fillRect(rect(), QColor(0, 0, 0, 138));
}

void BottomSheetSurface::mousePressEvent(QMouseEvent *event)
{
    // Accepted in every case, so that a press does not travel on to the window below. Presses that
    // the sheet leaves unhandled also arrive here, which is why the position is checked before
    // closing.
    event->accept();
    if (!_content->geometry().contains(event->position().toPoint()))
        dismiss();
}

void BottomSheetSurface::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        // Closes like a press outside, so show() returns no poll. Other keys go on to the base
        // class.
        dismiss();
        return;
    }
    NavigatorSurface::keyPressEvent(event);
}
