#include "platform/media/qt_pdf_preview_renderer.h"

#include "modules/pdf/pdf_render_module.h"
#include "platform/modules/program_module.h"

#include <QCoroFuture>
#include <QDebug>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

QCoro::Task<std::optional<PdfPreview>> QtPdfPreviewRenderer::renderFirstPage(QString path, QSize size)
{
    // A named future: GCC 12 destroys the temporaries of a co_await expression twice.
    const QFuture<std::optional<PdfPreview>> rendered = QtConcurrent::run([path, size] { return render(path, size); });
    co_return co_await rendered;
}

std::optional<PdfPreview> QtPdfPreviewRenderer::render(const QString &path, QSize size)
{
    // Qt Pdf's engine is mapped only once a PDF is first previewed, off the UI thread.
    static ProgramModule pdfModule(QStringLiteral("corvessa_pdf"));
    PdfRenderFirstPage *renderFirstPage = pdfModule.resolve<PdfRenderFirstPage>("corvessa_pdf_render_first_page");
    if (!renderFirstPage) {
        qDebug().noquote() << "PDF thumbnail error: " << QStringLiteral("no PDF module (%1)").arg(pdfModule.where());
        return std::nullopt;
    }
    QImage page;
    int pageCount = 0;
    QString failure;
    if (!renderFirstPage(path, size, page, pageCount, failure)) {
        qDebug().noquote() << "PDF thumbnail error: " << failure;
        return std::nullopt;
    }
    if (pageCount < 1)
        return std::nullopt;
    // Pages render with a transparent background: put them on paper.
    QImage paper(page.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, page);
    painter.end();
    return PdfPreview{paper, pageCount};
}
