#pragma once

// The text of each page of a PDF document, read with Poppler in a library of
// its own, libkavro_pdf_pages.so, which the application loads the first time
// it reads a PDF document: Poppler brings sixteen libraries (NSS, the image
// codecs) that every start would otherwise load and relocate, and few
// sessions read a PDF document. The application finds the library beside
// itself, the test programs in the build tree (their run path).
//
//   const SharedLibrary library(kPdfPageReaderLibrary);
//   PdfPageTexts* pageTexts = nullptr;
//   library.resolve(pageTexts, kPdfPageTextsFunction);

#include <QByteArray>
#include <QStringList>

namespace kavro {

inline constexpr char kPdfPageReaderLibrary[] = "libkavro_pdf_pages.so";
inline constexpr char kPdfPageTextsFunction[] = "kavro_pdf_page_texts";

// Whether `pdf` is a PDF document; if it is, `pages` gets the text of each of
// its pages in order, in their physical layout (nothing for a locked document).
using PdfPageTexts = bool(const QByteArray& pdf, QStringList& pages);

} // namespace kavro
