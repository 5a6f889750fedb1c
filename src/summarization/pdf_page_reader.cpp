// The one function libkavro_pdf_pages.so exports (see pdf_page_reader.h).

#include "summarization/pdf_page_reader.h"

#include <poppler-qt6.h>

#include <QRectF>

#include <memory>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) bool kavro_pdf_page_texts(const QByteArray& pdf,
                                                                            QStringList& pages) {
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document)
        return false;
    pages.clear();
    if (document->isLocked())
        return true;
    const int count = document->numPages();
    pages.reserve(count);
    for (int index = 0; index < count; ++index) {
        const std::unique_ptr<Poppler::Page> page = document->page(index);
        // The physical layout keeps words and lines apart where the raw order runs them together.
        pages.append(page ? page->text(QRectF(), Poppler::Page::PhysicalLayout) : QString());
    }
    return true;
}

// The exported function has the type the application resolves it as.
static_assert(std::is_same_v<decltype(kavro_pdf_page_texts), kavro::PdfPageTexts>);
