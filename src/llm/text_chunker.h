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
//   TextChunker::windowsWithin(text, characters, window, 720, 60, previous, next, costOf);
//                                                    // a window counted as too long, again
//   TextChunker::chunk(text, 100, 10);               // word windows

#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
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
    // "3.14" and "example.org" are no sentence ends, and neither is the stop
    // of a common abbreviation ("Dr. Nordby", "no. 7", "the U.S. delegation").
    // With the full stop a separator, the sentence ends of other scripts are
    // too: "。", "！" and "？" wherever they stand (with the closing brackets
    // and quotes after them), "!", "?" and the like before whitespace.
    // Pieces are trimmed of whitespace. Pieces joined in one chunk keep what
    // stood between them in one character: the whitespace separator (the
    // line feed), else one whitespace character of those there (a space),
    // else nothing ("3.14" stays whole). So "matter.\nNorwegian" never
    // becomes "matterNorwegian". A piece longer than a chunk is cut at its
    // last word end before whitespace that leaves a full enough head (not
    // after an abbreviation if it can), else at a boundary of Unicode's word
    // rules that near (between Chinese characters), else at the last place
    // between two characters; never inside a number or an address ("2.05",
    // "https://example.org/a.b") unless one is longer than a chunk, and then
    // between two of its words ("&token14=" | "15gvwl") where it has any,
    // else where the chunk is full. Each new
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
    // `overlap` tokens. Then the edges of each pair of neighbours move
    // inwards, within the stretch they share, so no window starts or ends
    // inside a word, a number or an address: a window starts at the beginning
    // of a word and ends at the end of one, whitespace at those edges left
    // out. The later one starts at the first such place of the stretch and
    // the earlier one ends at the last, so they share what they can, or only
    // meet. Words end at whitespace, else (only where the stretch has no
    // whitespace) where Unicode's word rules put a boundary (between Chinese
    // characters, between emoji), else between any two characters. Where the
    // whole shared stretch lies inside one number or address, the two
    // windows meet where it starts or ends, one of them growing as long as
    // it stays within `chunkSize` tokens; else they cut it. A window that
    // would fall within the one before it is left out.
    [[nodiscard]] static QStringList wordWindows(const QString& text, const GraphemeBoundaries& characters,
                                                 int chunkSize, int tokenLength, int overlap);
    // The same windows, as stretches of the text.
    [[nodiscard]] static std::vector<TextSpan> wordWindowSpans(const QString& text,
                                                               const GraphemeBoundaries& characters,
                                                               int chunkSize, int tokenLength, int overlap);
    // `count` windows laid evenly over `range` as above, `overlap` being in
    // characters: the first starts where the range starts, the last ends
    // where it ends, edges inside the range move to words, and no window
    // grows past `longestWindow` characters (past its own length when that
    // is less) to hold a token whole. The range whole when `count` is below
    // 2 or the range no longer than the overlap.
    [[nodiscard]] static std::vector<TextSpan>
    evenWordWindows(const QString& text, const GraphemeBoundaries& characters, TextSpan range,
                    qsizetype count, qsizetype overlap, qsizetype longestWindow = 0);
    // What one character costs in a window: the model's tokens, estimated.
    using CharacterCost = std::function<double(QStringView character)>;
    // `window` (one a model counted as too long) laid again as the fewest
    // windows that cost at most `budget` (by `costOf`), spread evenly by
    // cost, so a window of a denser script holds fewer characters: down to
    // single characters where one costs most of the budget. Neighbours share
    // about `overlap` of cost (at most a quarter of the budget), then meet at
    // words as above (one growing by up to a quarter to hold a token whole). The first starts that much
    // before the end of `previous` (the window before it), the last ends that much into `next` (the window
    // after it), at words, so none merely repeats a neighbour. Every one lies within `window`.
    [[nodiscard]] static std::vector<TextSpan>
    windowsWithin(const QString& text, const GraphemeBoundaries& characters, TextSpan window, double budget,
                  double overlap, std::optional<TextSpan> previous, std::optional<TextSpan> next,
                  const CharacterCost& costOf);
    // `text` in two, at the whitespace nearest its middle, else the end of an
    // unspaced script's sentence ("。") nearest it, else the word boundary,
    // else the place between characters nearest it outside a number or an
    // address (else between two of its words, else the middle character),
    // each half trimmed; none for fewer
    // than two characters. For a chunk a server refuses as too long to embed
    // in one pass.
    [[nodiscard]] static std::optional<std::pair<QString, QString>> halves(const QString& text);
};

} // namespace kavro
