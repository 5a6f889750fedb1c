#pragma once

// The text of a PDF document for the summary prompt, with Poppler (loaded
// with the first document read, pdf_page_reader.h).
//
//   const QString text = PDFTextExtractor::extract(bytes);
//
// The text starts with the document's first line and one line feed, then the
// pages in order, joined by one line feed. Each line of a page stays a line
// of its own (so a heading never runs into the sentence before it), trimmed
// of spaces and tabs at both ends; "<EOS>" and "<pad>" go, and a run of blank
// lines becomes one. From the second page on, lines that repeat the first
// line (a running header or footer) are dropped, and a page's opening line
// loses it when it starts with it ("Annual Report   7").
//
// Throws CDError::rawConversionFailed when the bytes are no PDF document, and
// CDError::pdfStringExtractionFailed when the document holds no text (a scan, a
// locked document); CDError::rawConversionFailed too when Poppler's library
// cannot be loaded. Pure; safe on any thread.

#include <QByteArray>
#include <QString>

namespace kavro {

class PDFTextExtractor final {
public:
    [[nodiscard]] static QString extract(const QByteArray& pdf);
};

} // namespace kavro
