#include "llm/whole_tokens.h"

#include <QChar>
#include <QStringView>

namespace kavro {

namespace {

// Letters, digits and the punctuation of addresses (RFC 3986's unreserved
// and reserved characters, and "%").
bool isAddressCharacter(char16_t c) {
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
        return true;
    return QStringView(u"-._~:/?#[]@!$&'()*+,;=%").contains(QChar(c));
}

// Full-width point and comma, as Chinese and Japanese write numbers.
constexpr char16_t kFullWidthPoint = 0xFF0E;
constexpr char16_t kFullWidthComma = 0xFF0C;

// What numbers the blocks and lots of a Japanese address: the counters
// between and after its numbers ("1丁目9番1号", "3番地") and the full-width
// hyphen ("１－９－１"). Alone, or among words without a digit, they are
// no token.
bool isAddressNumbering(char16_t c) {
    return QStringView(u"\u4E01\u76EE\u756A\u5730\u53F7\uFF0D").contains(QChar(c)); // 丁目番地号－
}

bool isTokenCharacter(QChar c) {
    if (c.unicode() < 0x80)
        return isAddressCharacter(c.unicode());
    return c.isDigit() || c.unicode() == kFullWidthPoint || c.unicode() == kFullWidthComma ||
           isAddressNumbering(c.unicode());
}

bool opensAToken(QChar c) {
    return QStringView(u"([{<'\"").contains(c);
}

bool closesAToken(QChar c) {
    return QStringView(u".,;:!?)]}>'\"").contains(c) || c.unicode() == kFullWidthPoint ||
           c.unicode() == kFullWidthComma;
}

bool isLetterOrDigit(QChar c) {
    return c.isLetterOrNumber();
}

// Whether the stretch (brackets and closing punctuation already left out) is
// a number or an address rather than a plain word.
bool isToken(QStringView run) {
    if (run.size() < 2)
        return false;
    if (run.contains(u"://") || run.startsWith(u"www."))
        return true;
    bool digit = false;
    for (qsizetype i = 0; i < run.size(); ++i) {
        const QChar c = run[i];
        digit = digit || c.isDigit();
        if (i == 0 || i + 1 == run.size())
            continue;
        const QChar before = run[i - 1];
        const QChar after = run[i + 1];
        const bool joinsWords =
            c == u'.' || c == u':' || c == u'/' || c == u'@' || c.unicode() == kFullWidthPoint;
        if (joinsWords && isLetterOrDigit(before) && isLetterOrDigit(after))
            return true;
        const bool joinsDigits = c == u',' || c.unicode() == kFullWidthComma;
        if (joinsDigits && before.isDigit() && after.isDigit())
            return true;
    }
    return digit;
}

} // namespace

WholeTokens::WholeTokens(QStringView text)
    : m_text(text) {}

std::optional<WholeTokens::Span> WholeTokens::splitAt(qsizetype offset) const {
    const Run run = runAround(offset);
    if (run.token && run.token->first < offset && offset < run.token->last)
        return run.token;
    return std::nullopt;
}

WholeTokens::Run WholeTokens::runAround(qsizetype offset) const {
    if (offset <= 0 || offset >= m_text.size())
        return {};
    if (m_last.first < offset && offset < m_last.last)
        return m_last;
    if (!isTokenCharacter(m_text[offset - 1]) || !isTokenCharacter(m_text[offset]))
        return {};
    Run run;
    run.first = offset - 1;
    while (run.first > 0 && isTokenCharacter(m_text[run.first - 1]))
        --run.first;
    run.last = offset;
    while (run.last < m_text.size() && isTokenCharacter(m_text[run.last]))
        ++run.last;
    qsizetype first = run.first;
    qsizetype last = run.last;
    while (first < last && opensAToken(m_text[first]))
        ++first;
    while (last > first && closesAToken(m_text[last - 1]))
        --last;
    if (isToken(m_text.sliced(first, last - first)))
        run.token = Span{first, last};
    m_last = run;
    return run;
}

} // namespace kavro
