/*
 * Loads a PDF and renders its first page at the requested size, reporting the page count or the
 * reason for failure through the reference parameters.
 */
#include "modules/pdf/pdf_render_module.h"

#include <QPdfDocument>

extern "C" Q_DECL_EXPORT bool corvessa_pdf_render_first_page(const QString &path, QSize size, QImage &page, int &pageCount, QString &failure)
{
    QPdfDocument document;
    const QPdfDocument::Error error = document.load(path);
    if (error != QPdfDocument::Error::None) {
        failure = QStringLiteral("cannot open the file (%1)").arg(static_cast<int>(error));
        return false;
    }
    pageCount = document.pageCount();
    // A document without pages counts as success and leaves `page` untouched, so callers have to
    // look at `pageCount` before using the image.
    if (pageCount < 1)
        return true;
    page = document.render(0, size);
    if (page.isNull()) {
        failure = QStringLiteral("the page yields no image");
        return false;
    }
    return true;
}
