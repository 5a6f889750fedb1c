#include "llm/grapheme_boundaries.h"

#include <QTextBoundaryFinder>

namespace kavro {

namespace {

bool isAscii(QChar c) {
    return c.unicode() < 0x80;
}

} // namespace

// Full segmentation with QTextBoundaryFinder is far slower than our callers
// (embedding a whole document) can afford, and most text is ASCII. Between two
// ASCII characters the only non-break is a carriage return before a line feed,
// so only the runs of other characters go through the finder, each with one
// ASCII neighbour on either side: no rule looks further than that neighbour,
// since no ASCII character is an extender, a joiner, a prepend mark, a
// regional indicator or a pictograph.
GraphemeBoundaries::GraphemeBoundaries(QStringView text) {
    const qsizetype length = text.size();
    m_offsets.reserve(static_cast<std::size_t>(length) + 1);
    m_offsets.push_back(0);
    std::vector<unsigned char> scratch;

    qsizetype i = 0;
    while (i < length) {
        if (isAscii(text[i])) {
            qsizetype end = i;
            while (end < length && isAscii(text[end]))
                ++end;
            for (qsizetype k = i; k + 1 < end; ++k) {
                if (!(text[k] == u'\r' && text[k + 1] == u'\n'))
                    m_offsets.push_back(k + 1);
            }
            // The break before text[end], a non-ASCII character, is the next run's to decide.
            i = end;
            continue;
        }

        qsizetype runEnd = i;
        while (runEnd < length && !isAscii(text[runEnd]))
            ++runEnd;
        const qsizetype islandStart = i > 0 ? i - 1 : 0;
        const qsizetype islandEnd = runEnd < length ? runEnd + 1 : length;
        const qsizetype islandLength = islandEnd - islandStart;
        if (static_cast<qsizetype>(scratch.size()) < islandLength + 1)
            scratch.resize(static_cast<std::size_t>(islandLength) + 1);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data() + islandStart, islandLength,
                                   scratch.data(), static_cast<qsizetype>(scratch.size()));
        for (qsizetype p = finder.toNextBoundary(); p >= 0; p = finder.toNextBoundary()) {
            const qsizetype offset = islandStart + p;
            // Qt's Indic tailoring breaks everywhere after a mark without a
            // base, even inside a surrogate pair; a chunk must never end there.
            if (offset > islandStart && offset < islandEnd &&
                !(text[offset - 1].isHighSurrogate() && text[offset].isLowSurrogate()))
                m_offsets.push_back(offset);
        }
        i = runEnd;
    }
    if (m_offsets.back() != length)
        m_offsets.push_back(length);
}

} // namespace kavro
