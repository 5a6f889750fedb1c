#include "llm/sentence_ends.h"

#include <QString>

#include <string_view>

namespace kavro {

namespace {

// Common abbreviations, in lower case: of references, titles, months and
// companies. Runs of short groups of letters with stops ("U.S.", "e.g.",
// "a.m.", "Ph.D.") and "et al." are abbreviations too.
constexpr std::u16string_view kAbbreviations[] = {
    u"no.",   u"nos.", u"nr.",   u"vol.",  u"vols.",   u"p.",    u"pp.",  u"ch.",   u"sec.", u"fig.",
    u"figs.", u"eq.",  u"ref.",  u"refs.", u"approx.", u"ca.",   u"cf.",  u"vs.",   u"viz.", u"dr.",
    u"mr.",   u"mrs.", u"ms.",   u"prof.", u"st.",     u"mt.",   u"jr.",  u"sr.",   u"gen.", u"col.",
    u"lt.",   u"sgt.", u"rev.",  u"hon.",  u"jan.",    u"feb.",  u"mar.", u"apr.",  u"jun.", u"jul.",
    u"aug.",  u"sep.", u"sept.", u"oct.",  u"nov.",    u"dec.",  u"inc.", u"corp.", u"ltd.", u"co.",
    u"bros.", u"gov.", u"govt.", u"dept.", u"univ.",   u"assn.", u"est.", u"ed.",   u"eds.", u"ave.",
};

// Whether `word` (lower case, ending in a stop) is a run of short groups of
// letters, each followed by a stop: "u.s.", "e.g.", "ph.d.", "m.sc.".
bool isLettersWithStops(QStringView word) {
    qsizetype groups = 0;
    qsizetype letters = 0;
    for (const QChar c : word) {
        if (c.isLetter()) {
            if (++letters > 2)
                return false;
        } else if (c == u'.' && letters > 0) {
            ++groups;
            letters = 0;
        } else {
            return false;
        }
    }
    return groups >= 2 && letters == 0;
}

} // namespace

bool SentenceEnds::isAbbreviationBefore(QStringView text, qsizetype end) {
    qsizetype first = end;
    while (first > 0 && !text[first - 1].isSpace())
        --first;
    const qsizetype wordStart = first;
    while (first < end && QStringView(u"(\"'[").contains(text[first]))
        ++first;
    const QString word = text.sliced(first, end - first).toString().toLower();
    if (word.size() < 2 || !word.endsWith(u'.'))
        return false;
    for (const std::u16string_view abbreviation : kAbbreviations) {
        if (QStringView(abbreviation) == word)
            return true;
    }
    // "et al.": the word before it says so.
    if (word == u"al.") {
        qsizetype before = wordStart;
        while (before > 0 && text[before - 1].isSpace())
            --before;
        return before >= 2 && text.sliced(before - 2, 2).compare(u"et", Qt::CaseInsensitive) == 0 &&
               (before == 2 || text[before - 3].isSpace());
    }
    return isLettersWithStops(word);
}

bool SentenceEnds::standsAlone(QStringView text, qsizetype offset) {
    while (offset > 0 && text[offset - 1] == u'.')
        --offset;
    return offset == 0 || text[offset - 1].isSpace();
}

bool SentenceEnds::isUnspacedEnd(QStringView text, qsizetype offset) {
    switch (text[offset].unicode()) {
    case 0x3002: // ideographic full stop
    case 0xFF01: // full-width exclamation mark
    case 0xFF1F: // full-width question mark
    case 0xFF61: // half-width ideographic full stop
        return true;
    case 0xFF0E: // full-width full stop
        return offset + 1 == text.size() || !text[offset + 1].isDigit();
    default:
        return false;
    }
}

bool SentenceEnds::isSpacedEnd(QChar c) {
    return QStringView(u"!?\u0964\u0965\u061F\u06D4\u1362\u104B\u17D4").contains(c);
}

bool SentenceEnds::closes(QChar c) {
    return c.category() == QChar::Punctuation_Close || c.category() == QChar::Punctuation_FinalQuote;
}

} // namespace kavro
