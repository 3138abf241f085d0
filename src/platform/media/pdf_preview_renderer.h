#pragma once

#include <QCoroTask>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

// A picture of a PDF's first page and how many pages it has.
struct PdfPreview {
    QImage firstPage; // opaque: the page on white
    int pageCount = 0;
};

// Renders the first page of a saved PDF. Rendering runs off the UI thread; the answer is none for
// a file that is missing, not a PDF, has no pages or yields no picture (one debug line says why).
class PdfPreviewRenderer {
public:
    virtual ~PdfPreviewRenderer() = default;
    [[nodiscard]] virtual QCoro::Task<std::optional<PdfPreview>> renderFirstPage(QString path, QSize size) = 0;
};
