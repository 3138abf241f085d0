/*
 * Stacks four pages and shows the one the owner names through showView(); showFailure() sets the
 * message before switching. Retry only emits retryRequested(), so loading again and changing the
 * page are left to the owner. The empty page starts blank and can be replaced at any time.
 */
#include "widgets/list_state_pages.h"

#include "widgets/desktop_typography.h"
#include "widgets/progress_ring.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ListStatePages::ListStatePages(QWidget *list, const QString &namePrefix, bool dark, QWidget *parent)
    : QStackedWidget(parent), _retry(new QPushButton(QStringLiteral("Retry"))), _failureIcon(new QLabel), _failure(new QLabel), _list(list)
{
    _loading = centredPage({new ProgressRing(32)});
    _retry->setObjectName(namePrefix + QStringLiteral("Retry"));
    connect(_retry, &QPushButton::clicked, this, &ListStatePages::retryRequested);
    const TextStyle body = DesktopTypography::listSubtitle(false, dark);
    _failure->setFont(body.font);
    QPalette palette = _failure->palette();
    palette.setColor(QPalette::WindowText, body.color);
    _failure->setPalette(palette);
    _failure->setAlignment(Qt::AlignCenter);
    _failure->setWordWrap(true);
    _failure->setObjectName(namePrefix + QStringLiteral("Error"));
    _failureIcon->setAlignment(Qt::AlignCenter);
    // A hidden label takes no room in the column; setFailureIcon() shows it once there is a
    // picture.
    _failureIcon->hide();
    _failed = centredPage({_failureIcon, _failure, _retry});
    _empty = new QWidget;
    // Adding a page hands its ownership to the stack, the caller's list included. The first page
    // added becomes the current one, so the loading page matches the initial value of `_view`.
    for (QWidget *page : {_loading, _failed, _empty, _list})
        addWidget(page);
}

QWidget *ListStatePages::centredPage(const QList<QWidget *> &parts)
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->addStretch(1);
    for (QWidget *part : parts)
        column->addWidget(part, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return page;
}

QString ListStatePages::failureText() const
{
    return _failure->text();
}

void ListStatePages::setEmptyPage(const QList<QWidget *> &parts)
{
    QWidget *page = centredPage(parts);
    insertWidget(indexOf(_empty), page);
    // Read before the old page is deleted, because the stack picks another current page when it
    // loses the one shown.
    const bool shown = currentWidget() == _empty;
    delete _empty;
    _empty = page;
    if (shown)
        setCurrentWidget(_empty);
}

void ListStatePages::setFailureIcon(const QPixmap &icon)
{
    _failureIcon->setPixmap(icon);
    _failureIcon->show();
}

void ListStatePages::showView(View view)
{
    _view = view;
    setCurrentWidget(view == View::loading ? _loading : view == View::failed ? _failed : view == View::empty ? _empty : _list);
}

void ListStatePages::showFailure(const QString &text)
{
    _failure->setText(text);
    showView(View::failed);
}
