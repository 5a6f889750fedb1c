#pragma once

// Cuts a long text into pieces small enough for one language-model or
// embedding call. Pure functions: no settings, no logging, no state; safe on
// any thread.
//
// Every length and position counts user-perceived characters (grapheme
// clusters, see GraphemeBoundaries), and separators match whole characters
// up to canonical equivalence, so a carriage return + line feed is never a
// line-feed separator.
//
//   TextChunker::chunk(text, {"\n", "."}, 512, 0);   // embeddings
//   TextChunker::chunk(text, 430, 4, 60);            // chunk-and-process windows
//   TextChunker::chunk(text, 100, 10);               // word windows

#include <QString>
#include <QStringList>

namespace kavro {

class GraphemeBoundaries;

struct TextChunker final {
    // Splits at every separator (dropped) and packs the pieces, joined with
    // nothing between them, into chunks of at most `chunkSize` characters;
    // longer pieces are cut. Each new chunk starts with the last `overlap`
    // characters of the one before, which can make it longer than `chunkSize`.
    // No chunk is empty. `separators` holds single characters; a `chunkSize`
    // below 1 counts as 1 and a negative overlap as 0.
    [[nodiscard]] static QStringList chunk(const QString& text, const QStringList& separators, int chunkSize,
                                           int overlap);

    // A sliding window over tokens of `tokenLength` characters: every chunk
    // but the last holds `chunkSize` tokens, and consecutive chunks share
    // `overlap` tokens. Empty when `overlap` is not below `chunkSize`; one empty
    // chunk for an empty text. A `tokenLength` below 1 counts as 1 and a
    // negative overlap as 0.
    [[nodiscard]] static QStringList chunk(const QString& text, int chunkSize, int tokenLength, int overlap);

    // Word windows: words are runs of characters other than the space within a
    // line (lines end at line feeds). Each chunk after the first starts with the
    // last `overlapWords` words of the one before and a space. A short line is
    // joined to the next one. `wordsPerChunk` below 1 counts as 1; the overlap
    // is kept between 0 and `wordsPerChunk` - 1.
    [[nodiscard]] static QStringList chunk(const QString& text, int wordsPerChunk, int overlapWords);

    // The token window over characters already segmented.
    [[nodiscard]] static QStringList chunk(const QString& text, const GraphemeBoundaries& characters,
                                           int chunkSize, int tokenLength, int overlap);
};

} // namespace kavro
