#include "summarization/pdf_text_extractor.h"

#include "summarization/content_cleaning.h"
#include "summarization/summarization_errors.h"
#include "summarization/summarization_texts.h"

#include <poppler-qt6.h>

#include <QStringList>

#include <memory>

namespace kavro {

namespace {

QStringList pageTexts(const Poppler::Document& document) {
    QStringList texts;
    const int count = document.numPages();
    texts.reserve(count);
    for (int index = 0; index < count; ++index) {
        const std::unique_ptr<Poppler::Page> page = document.page(index);
        // The physical layout keeps words and lines apart where the raw order runs them together.
        texts.append(page ? page->text(QRectF(), Poppler::Page::PhysicalLayout) : QString());
    }
    return texts;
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
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(pdf);
    if (!document)
        throw CDError(CDErrorCase::rawConversionFailed,
                      QStringLiteral("The content is no text and no PDF document."));
    const QStringList pages = document->isLocked() ? QStringList() : pageTexts(*document);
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
