#pragma once

#include "platform/media/pdf_preview_renderer.h"

// Qt Pdf on a worker thread of the global pool.
class QtPdfPreviewRenderer final : public PdfPreviewRenderer {
public:
    [[nodiscard]] QCoro::Task<std::optional<PdfPreview>> renderFirstPage(QString path, QSize size) override;

    // The work itself, on the calling thread.
    [[nodiscard]] static std::optional<PdfPreview> render(const QString &path, QSize size);
};
