#include "summarization/pdf_text_extractor.h"

#include "foundation/shared_library.h"
#include "summarization/content_cleaning.h"
#include "summarization/pdf_page_reader.h"
#include "summarization/summarization_errors.h"
#include "summarization/summarization_texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

namespace kavro {

namespace {

// The page reader beside the running program (the installed application's
// folder); elsewhere (a test program) its name, which the run path resolves.
QByteArray pageReaderLocation() {
    const QFileInfo program(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    const QString beside = program.dir().filePath(QString::fromLatin1(kPdfPageReaderLibrary));
    return QFileInfo::exists(beside) ? QFile::encodeName(beside) : QByteArray(kPdfPageReaderLibrary);
}

// Loaded with the first PDF document read; throws CDError while the library is missing.
PdfPageTexts& pageTextsFunction() {
    try {
        static PdfPageTexts* const function = [] {
            const SharedLibrary library(pageReaderLocation());
            PdfPageTexts* resolved = nullptr;
            library.resolve(resolved, kPdfPageTextsFunction);
            return resolved;
        }();
        return *function;
    } catch (const SharedLibraryError& error) {
        throw CDError(CDErrorCase::rawConversionFailed,
                      QStringLiteral("PDF documents cannot be read: ") + error.message());
    }
}

bool isLineBreak(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x0b) ||
           c == QChar(0x0c) || c == QChar(0x85);
}

// From the start up to the first line break, trimmed.
QString firstLineOf(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && !isLineBreak(text[end]))
        ++end;
    return text.left(end).trimmed();
}

// Only whole lines, or the head of the page's opening line, are taken for a
// running header: the same words inside a sentence stay.
QString withoutRunningHeader(const QString& page, const QString& header) {
    QStringList lines = page.split(u'\n');
    QStringList kept;
    kept.reserve(lines.size());
    bool opening = true;
    for (QString& line : lines) {
        const QString trimmed = line.trimmed();
        if (trimmed == header)
            continue;
        if (opening && !trimmed.isEmpty()) {
            if (trimmed.startsWith(header) && trimmed.size() > header.size() &&
                trimmed[header.size()].isSpace())
                line = trimmed.mid(header.size());
            opening = false;
        }
        kept.append(line);
    }
    return kept.join(u'\n');
}

// A page's lines, each trimmed of spaces and tabs (the layout pads them),
// without "<EOS>" and "<pad>"; a run of blank lines becomes one, and none
// leads or trails.
QString pageLines(const QString& page) {
    QStringList lines;
    bool blankBefore = false;
    for (const QString& line : page.split(u'\n')) {
        QString cleaned = line;
        cleaned.remove(QLatin1String(SummarizationTexts::kEndOfSequenceToken));
        cleaned.remove(QLatin1String(SummarizationTexts::kPaddingToken));
        cleaned = ContentCleaning::trimSpacesAndTabs(cleaned);
        if (cleaned.isEmpty() || cleaned == u"\r") {
            blankBefore = !lines.isEmpty();
            continue;
        }
        if (blankBefore)
            lines.append(QString());
        blankBefore = false;
        lines.append(cleaned);
    }
    return lines.join(u'\n');
}

} // namespace

QString PDFTextExtractor::extract(const QByteArray& pdf) {
    QStringList pages;
    if (!pageTextsFunction()(pdf, pages))
        throw CDError(CDErrorCase::rawConversionFailed,
                      QStringLiteral("The content is no text and no PDF document."));
    const QString whole = pages.join(u'\n');
    if (whole.trimmed().isEmpty())
        throw CDError(CDErrorCase::pdfStringExtractionFailed,
                      QStringLiteral("The PDF document holds no text."));

    const QString firstLine = firstLineOf(whole);
    QString content = firstLine + u'\n';
    bool first = true;
    for (qsizetype index = 0; index < pages.size(); ++index) {
        const QString page =
            index > 0 && !firstLine.isEmpty() ? withoutRunningHeader(pages[index], firstLine) : pages[index];
        const QString lines = pageLines(page);
        if (lines.isEmpty())
            continue;
        if (!first)
            content += u'\n';
        content += lines;
        first = false;
    }
    return content;
}

} // namespace kavro
