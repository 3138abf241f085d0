#include "features/labels/ui/labels_screen.h"

#include "core/async/exceptions.h"
#include "core/async/launch.h"
#include "features/labels/labels_repository.h"
#include "features/labels/ui/label_dialogs.h"
#include "widgets/desktop_shell_colors.h"
#include "widgets/desktop_theme.h"
#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"
#include "widgets/shell_glyphs.h"
#include "widgets/snackbar_helper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>

namespace {

constexpr QRgb kDeleteRed = 0xFFE53935;

QLabel *textLabel(const QString &text, const TextStyle &style)
{
    auto *label = new QLabel(text);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel *iconLabel(ShellGlyph glyph, int size, const QColor &color)
{
    auto *label = new QLabel;
    label->setPixmap(ShellGlyphs::pixmap(glyph, size, color, 2.0));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QToolButton *toolButton(ShellGlyph glyph, const QString &tooltip, const QColor &color)
{
    auto *button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIcon(QIcon(ShellGlyphs::pixmap(glyph, 20, color, 2.0)));
    button->setIconSize(QSize(20, 20));
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A centred column of `parts` in a page of the stack.
QWidget *centredPage(std::initializer_list<QWidget *> parts)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    for (QWidget *part : parts)
        column->addWidget(part, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

} // namespace

LabelsScreen::LabelsScreen(ProviderContainer &container, QWidget *parent)
    : QWidget(parent), _container(container), _dark(DesktopTheme::isDark()), _stack(new QStackedWidget)
{
    setObjectName(QStringLiteral("LabelsScreen"));
    const QColor muted = _dark ? QColor(0xAE, 0xBA, 0xC1) : QColor(0x54, 0x65, 0x6F);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(18, 0, 10, 0);
    QLabel *title = textLabel(QStringLiteral("Labels"), DesktopTypography::sectionTitle(_dark));
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    _add = toolButton(ShellGlyph::plus, QStringLiteral("Add Label"), muted);
    header->addWidget(title, 1);
    header->addWidget(_add);
    column->addLayout(header);
    connect(_add, &QToolButton::clicked, this, [this] { showAddEditDialog(); });

    _loading = centredPage({new ProgressRing(32)});
    auto *retry = new QPushButton(QStringLiteral("Retry"));
    retry->setObjectName(QStringLiteral("labelsRetry"));
    connect(retry, &QPushButton::clicked, this, &LabelsScreen::loadLabels);
    const TextStyle body = DesktopTypography::listSubtitle(false, _dark);
    _failed = centredPage({iconLabel(ShellGlyph::errorOutline, 48, QColor(0xE53935)), textLabel(QStringLiteral("Failed to load labels"), body), retry});
    _empty = centredPage({iconLabel(ShellGlyph::label, 56, muted), textLabel(QStringLiteral("No labels yet"), DesktopTypography::listTitle(false, _dark)),
                          textLabel(QStringLiteral("Click + to create your first label"), body)});
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *cards = new QWidget;
    _cards = new QVBoxLayout(cards);
    _cards->setContentsMargins(12, 4, 12, 12);
    _cards->setSpacing(8);
    scroll->setWidget(cards);
    cards->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    _list = scroll;
    for (QWidget *page : {_loading, _failed, _empty, _list})
        _stack->addWidget(page);
    column->addWidget(_stack, 1);
    loadLabels();
}

void LabelsScreen::show(View view)
{
    _view = view;
    _stack->setCurrentWidget(view == View::loading ? _loading : view == View::failed ? _failed : view == View::empty ? _empty : _list);
}

void LabelsScreen::loadLabels()
{
    show(View::loading);
    launchGuarded(load(), QStringLiteral("Load labels"));
}

QCoro::Task<> LabelsScreen::load()
{
    QPointer<LabelsScreen> self(this);
    const quint64 generation = ++_generation;
    std::optional<QList<Label>> labels;
    try {
        labels = co_await _container.read(labelsRepositoryProvider).getLabels();
    } catch (...) {
        // The screen says only that the load failed; the cause is the repository's text.
    }
    if (!stillAlive(self) || generation != _generation)
        co_return;
    if (!labels) {
        show(View::failed);
        co_return;
    }
    _labels = *labels;
    rebuildList();
    show(_labels.isEmpty() ? View::empty : View::list);
}

void LabelsScreen::rebuildList()
{
    while (QLayoutItem *item = _cards->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QColor primary = DesktopTheme::current().scheme.primary;
    const QColor muted = _dark ? QColor(0xAE, 0xBA, 0xC1) : QColor(0x54, 0x65, 0x6F);
    for (const Label &label : std::as_const(_labels)) {
        auto *card = new QWidget;
        card->setObjectName(QStringLiteral("labelCard:") + QString::number(label.id));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: 12px; }")
                                .arg(card->objectName(), _dark ? QStringLiteral("#202C33") : QStringLiteral("#FFFFFF")));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(14, 8, 8, 8);
        row->addWidget(iconLabel(ShellGlyph::label, 22, primary));
        QLabel *name = textLabel(label.name, DesktopTypography::listTitle(false, _dark));
        name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(name, 1);
        QToolButton *edit = toolButton(ShellGlyph::edit, QStringLiteral("Edit"), muted);
        QToolButton *remove = toolButton(ShellGlyph::trash, QStringLiteral("Delete"), QColor::fromRgba(kDeleteRed));
        row->addWidget(edit);
        row->addWidget(remove);
        connect(edit, &QToolButton::clicked, this, [this, label] { showAddEditDialog(label); });
        connect(remove, &QToolButton::clicked, this, [this, label] { deleteLabel(label); });
        _cards->addWidget(card);
    }
    _cards->addStretch(1);
}

void LabelsScreen::showAddEditDialog(std::optional<Label> label)
{
    launchGuarded(addOrEdit(std::move(label)), QStringLiteral("Label dialog"));
}

void LabelsScreen::deleteLabel(Label label)
{
    launchGuarded(remove(std::move(label)), QStringLiteral("Delete label"));
}

QCoro::Task<> LabelsScreen::addOrEdit(std::optional<Label> label)
{
    QPointer<LabelsScreen> self(this);
    LabelsRepository &repository = _container.read(labelsRepositoryProvider);
    // Plain locals: a conditional's temporaries inside a co_await expression are not safe here.
    const QString title = label ? QStringLiteral("Edit Label") : QStringLiteral("Add Label");
    const QString current = label ? label->name : QString();
    const std::optional<QString> name = co_await LabelDialogs::askName(this, title, QStringLiteral("Save"), current);
    if (!name || !stillAlive(self))
        co_return;
    try {
        if (label)
            (void)co_await repository.updateLabel(label->id, *name);
        else
            (void)co_await repository.createLabel(*name);
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(self, QStringLiteral("Failed: ") + describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    loadLabels();
    SnackbarHelper::showSuccess(self, label ? QStringLiteral("Label updated") : QStringLiteral("Label added"));
}

QCoro::Task<> LabelsScreen::remove(Label label)
{
    QPointer<LabelsScreen> self(this);
    LabelsRepository &repository = _container.read(labelsRepositoryProvider);
    const bool confirmed = co_await LabelDialogs::confirmDelete(this);
    if (!confirmed || !stillAlive(self))
        co_return;
    try {
        co_await repository.deleteLabel(label.id);
    } catch (...) {
        if (stillAlive(self))
            SnackbarHelper::showError(self, describeException(std::current_exception()));
        co_return;
    }
    if (!stillAlive(self))
        co_return;
    loadLabels();
    SnackbarHelper::showSuccess(self, QStringLiteral("Label deleted"));
}
