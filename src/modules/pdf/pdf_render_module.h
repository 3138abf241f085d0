#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// The PDF module's one entry point (libcorvessa_pdf.so, loaded by QtPdfPreviewRenderer on the first
// preview): renders the first page of the PDF at `path` into `page` at `size` and tells how many
// pages it has. False, with `failure` saying why, for a file that cannot be opened or yields no
// picture; true with no picture for a PDF without pages. Runs on the calling thread.
extern "C" bool corvessa_pdf_render_first_page(const QString &path, QSize size, QImage &page, int &pageCount, QString &failure);
using PdfRenderFirstPage = decltype(corvessa_pdf_render_first_page);
