#include "platform/media/qt_pdf_preview_renderer.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPainter>
#include <QPdfDocument>
#include <QtConcurrent/QtConcurrentRun>

QCoro::Task<std::optional<PdfPreview>> QtPdfPreviewRenderer::renderFirstPage(QString path, QSize size)
{
    // A named future: GCC 12 destroys the temporaries of a co_await expression twice.
    const QFuture<std::optional<PdfPreview>> rendered = QtConcurrent::run([path, size] { return render(path, size); });
    co_return co_await rendered;
}

std::optional<PdfPreview> QtPdfPreviewRenderer::render(const QString &path, QSize size)
{
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(path);
    if (error != QPdfDocument::Error::None) {
        qDebug().noquote() << "PDF thumbnail error: " << QStringLiteral("cannot open the file (%1)").arg(static_cast<int>(error));
        return std::nullopt;
    }
    if (document.pageCount() < 1)
        return std::nullopt;
    const QImage page = document.render(0, size);
    if (page.isNull()) {
        qDebug().noquote() << "PDF thumbnail error: " << QStringLiteral("the page yields no image");
        return std::nullopt;
    }
    // Pages render with a transparent background: put them on paper.
    QImage paper(page.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, page);
    painter.end();
    return PdfPreview{paper, document.pageCount()};
}
