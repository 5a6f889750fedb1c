// Grapheme boundaries and the text chunker: the boundaries are those of a
// full segmentation of the whole text (never inside a surrogate pair); chunks
// at separators without overlap are bounded, never empty and give the text
// back without its separators; token windows are stretches of the text.

#include "fuzz_support.h"

#include "llm/grapheme_boundaries.h"
#include "llm/text_chunker.h"

#include <QTextBoundaryFinder>

#include <vector>

using namespace kavro;
using namespace kavro::fuzz;

namespace {

std::vector<qsizetype> fullSegmentation(const QString& text) {
    std::vector<qsizetype> offsets{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype p = finder.toNextBoundary(); p >= 0; p = finder.toNextBoundary()) {
        if (p > 0 && p < text.size() && !(text[p - 1].isHighSurrogate() && text[p].isLowSurrogate()))
            offsets.push_back(p);
    }
    if (!text.isEmpty())
        offsets.push_back(text.size());
    return offsets;
}

std::vector<qsizetype> offsetsOf(const GraphemeBoundaries& characters) {
    std::vector<qsizetype> offsets;
    for (qsizetype i = 0; i <= characters.count(); ++i)
        offsets.push_back(characters.offset(i));
    return offsets;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int chunkSize = input.integer(1, 16);
    const int tokenLength = input.integer(1, 4);
    const int overlap = input.integer(0, 4);
    const int separatorChoice = input.integer(0, 3);
    const QString text = input.utf16Rest();

    const GraphemeBoundaries characters(text);
    fuzzCheck(offsetsOf(characters) == fullSegmentation(text), "boundaries of the whole text", text);

    // Chunks at ASCII separators, without overlap.
    const QStringList separators = separatorChoice == 0 ? QStringList{}
                                   : separatorChoice == 1
                                       ? QStringList{QStringLiteral("\n")}
                                       : QStringList{QStringLiteral("\n"), QStringLiteral(".")};
    const QStringList chunks = TextChunker::chunk(text, separators, chunkSize, 0);
    QString joined;
    for (const QString& chunk : chunks) {
        fuzzCheck(!chunk.isEmpty(), "no chunk is empty", text);
        joined += chunk;
    }
    QString withoutSeparators;
    for (qsizetype i = 0; i < characters.count(); ++i) {
        const QStringView character = characters.view(text, i, i + 1);
        if (!separators.contains(character.toString()))
            withoutSeparators += character;
    }
    fuzzCheck(joined == withoutSeparators, "chunks give the text without separators", text);
    // Each chunk is whole characters of the text, at most chunkSize of them.
    qsizetype character = 0;
    for (const QString& chunk : chunks) {
        qsizetype units = 0;
        qsizetype count = 0;
        while (units < chunk.size() && character < characters.count()) {
            const QStringView c = characters.view(text, character, character + 1);
            ++character;
            if (separators.contains(c.toString()))
                continue;
            units += c.size();
            ++count;
        }
        fuzzCheck(units == chunk.size(), "a chunk ends at a character boundary", text);
        fuzzCheck(count <= chunkSize, "a chunk holds at most chunkSize characters", text);
    }

    // Token windows: every chunk is a stretch of the text, the first starts it.
    const QStringList windows = TextChunker::chunk(text, chunkSize, tokenLength, overlap);
    fuzzCheck(overlap < chunkSize || windows.isEmpty(), "no windows when the overlap is too large", text);
    for (const QString& window : windows)
        fuzzCheck(text.contains(window), "a window is a stretch of the text", text);
    if (!windows.isEmpty())
        fuzzCheck(text.startsWith(windows.front()), "the first window starts the text", text);

    (void)TextChunker::chunk(text, chunkSize, overlap);
    return 0;
}
