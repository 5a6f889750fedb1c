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
//   TextChunker::chunk(text, 430, 4, 60);            // token windows
//   TextChunker::wordWindows(text, characters, 430, 4, 60);  // chunk-and-process
//   TextChunker::chunk(text, 100, 10);               // word windows

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace kavro {

class GraphemeBoundaries;

// A stretch of a text: its characters [first, last).
struct TextSpan {
    qsizetype first = 0;
    qsizetype last = 0;
    [[nodiscard]] qsizetype length() const { return last - first; }
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

struct TextChunker final {
    // Cuts the text after every separator and packs the pieces into chunks of
    // at most `chunkSize` characters. A whitespace separator (a line feed) is
    // dropped from its piece, any other (a full stop) ends the piece it
    // closes, and only where whitespace or the end of the text follows it:
    // "3.14" and "example.org" are no sentence ends. Pieces are trimmed of
    // whitespace. Pieces joined in one chunk
    // keep what stood between them in one character: the whitespace separator
    // (the line feed), else one whitespace character of those there (a
    // space), else nothing ("3.14" stays whole). So "matter.\nNorwegian" never becomes
    // "matterNorwegian". A piece longer than a chunk is cut at its last
    // whitespace that leaves a full enough head, else at `chunkSize`. Each new
    // chunk starts with the last `overlap` characters of the one before, which
    // can make it longer than `chunkSize`. No chunk is empty. `separators`
    // holds single characters; a `chunkSize` below 1 counts as 1 and a
    // negative overlap as 0.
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

    // Windows at words for chunk-and-process: as many as chunk() gives
    // (none when `overlap` is not below `chunkSize`), laid evenly over the
    // text, so the last one never merely repeats the one before: all of one
    // length, no longer than `chunkSize` tokens, neighbours sharing at least
    // `overlap` tokens. Then each edge inside the text moves inwards to the
    // nearest word boundary, so no window starts or ends inside a word: a
    // window starts at the beginning of a word and ends at the end of one,
    // whitespace at those edges left out. An edge moves at most a quarter of
    // the overlap (in characters) each way, so consecutive windows still
    // meet; where no boundary lies that near (a run without spaces longer
    // than that, or no overlap at all) it stays. Words end at whitespace, or
    // where Unicode's word rules put a boundary (between Chinese characters).
    // A window that would fall within the one before it is left out.
    [[nodiscard]] static QStringList wordWindows(const QString& text, const GraphemeBoundaries& characters,
                                                 int chunkSize, int tokenLength, int overlap);
    // The same windows, as stretches of the text.
    [[nodiscard]] static std::vector<TextSpan> wordWindowSpans(const QString& text,
                                                               const GraphemeBoundaries& characters,
                                                               int chunkSize, int tokenLength, int overlap);
    // `count` windows laid evenly over `range` as above, `overlap` being in
    // characters: the first starts where the range starts, the last ends
    // where it ends, edges inside the range move to words. The range whole
    // when `count` is below 2 or the range no longer than the overlap.
    [[nodiscard]] static std::vector<TextSpan> evenWordWindows(const QString& text,
                                                               const GraphemeBoundaries& characters,
                                                               TextSpan range, qsizetype count,
                                                               qsizetype overlap);
    // `text` in two, at the whitespace nearest its middle (else at the middle
    // character), each half trimmed; none for fewer than two characters. For
    // a chunk a server refuses as too long to embed in one pass.
    [[nodiscard]] static std::optional<std::pair<QString, QString>> halves(const QString& text);

    // The start of the first word at or after `position`, looked for as far
    // as `reach` characters on (as window edges are), else `position`;
    // whitespace there skipped.
    [[nodiscard]] static qsizetype wordStart(const QString& text, const GraphemeBoundaries& characters,
                                             qsizetype position, qsizetype reach);
    // The end of the last word at or before `position`, looked for as far as
    // `reach` characters back, else `position`; whitespace there left out.
    [[nodiscard]] static qsizetype wordEnd(const QString& text, const GraphemeBoundaries& characters,
                                           qsizetype position, qsizetype reach);
};

} // namespace kavro
