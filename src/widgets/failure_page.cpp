/*
 * Stacks an error label and a Retry button between two equal stretches, which keep the pair in the
 * middle of the page at any height.
 */
#include "widgets/failure_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

FailurePage makeFailurePage(QWidget *parent, std::function<void()> onRetry)
{
    auto *page = new QWidget(parent);
    auto *layout = new QVBoxLayout(page);
    layout->addStretch();
    // Starts without text: the caller writes the message through the returned `error`.
    auto *error = new QLabel(page);
    error->setObjectName(QStringLiteral("errorText"));
    error->setAlignment(Qt::AlignCenter);
    error->setWordWrap(true);
    layout->addWidget(error);
    layout->addSpacing(8);
    auto *retry = new QPushButton(QStringLiteral("Retry"), page);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry->setCursor(Qt::PointingHandCursor);
    // The page as context ends the connection when it is destroyed.
    QObject::connect(retry, &QPushButton::clicked, page, std::move(onRetry));
    layout->addWidget(retry, 0, Qt::AlignHCenter);
    layout->addStretch();
    return {page, error, retry};
}
