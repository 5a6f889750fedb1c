#include "storage/json_stream_reader.h"

#include "storage/json_characters.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace kavro {

namespace {

const char* kindName(JsonStreamReader::Kind kind) {
    switch (kind) {
    case JsonStreamReader::Kind::null:
        return "null";
    case JsonStreamReader::Kind::boolean:
        return "a boolean";
    case JsonStreamReader::Kind::number:
        return "a number";
    case JsonStreamReader::Kind::string:
        return "a string";
    case JsonStreamReader::Kind::array:
        return "an array";
    case JsonStreamReader::Kind::object:
        return "a dictionary";
    }
    return "a value";
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The first byte at or after `p` that ends the plain run of a string: a quote,
// a backslash or a control character; `end` when there is none.
const char* endOfPlainRun(const char* p, const char* end) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i lastControl = _mm_set1_epi8(0x1F);
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Unsigned bytes up to 0x1F are the ones max(byte, 0x1F) leaves at 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(bytes, lastControl), lastControl);
        const __m128i special = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)), control);
        const int mask = _mm_movemask_epi8(special);
        if (mask != 0)
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        p += 16;
    }
#endif
    while (p != end) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20)
            return p;
        ++p;
    }
    return end;
}

void appendUtf8(std::string& into, char32_t code) {
    if (code < 0x80) {
        into.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        into.push_back(static_cast<char>(0xC0 | (code >> 6)));
        into.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        into.push_back(static_cast<char>(0xE0 | (code >> 12)));
        into.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        into.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        into.push_back(static_cast<char>(0xF0 | (code >> 18)));
        into.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        into.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        into.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

JsonDecodingError::JsonDecodingError(Kind kind, QString description)
    : Error(std::move(description))
    , m_kind(kind) {}

QString JsonDecodingError::domain() const {
    return QStringLiteral("JSONDecoding");
}

JsonStreamReader::JsonStreamReader(QByteArrayView utf8)
    : m_pos(utf8.data())
    , m_end(utf8.data() + utf8.size())
    , m_begin(utf8.data()) {}

void JsonStreamReader::corrupted(const char* what) const {
    throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted,
                            QStringLiteral("The given data was not valid JSON: %1 at offset %2.")
                                .arg(QString::fromLatin1(what))
                                .arg(m_pos - m_begin));
}

void JsonStreamReader::mismatch(const char* expected) {
    const Kind found = peek();
    throw JsonDecodingError(JsonDecodingError::Kind::typeMismatch,
                            QStringLiteral("Expected to decode %1 but found %2 instead.")
                                .arg(QString::fromLatin1(expected), QString::fromLatin1(kindName(found))));
}

void JsonStreamReader::skipWhiteSpace() {
    while (m_pos != m_end && json_characters::isSpace(*m_pos))
        ++m_pos;
}

JsonStreamReader::Kind JsonStreamReader::peek() {
    skipWhiteSpace();
    if (atEnd())
        corrupted("unexpected end of data");
    switch (current()) {
    case '{':
        return Kind::object;
    case '[':
        return Kind::array;
    case '"':
        return Kind::string;
    case 't':
    case 'f':
        return Kind::boolean;
    case 'n':
        return Kind::null;
    default:
        if (current() == '-' || json_characters::isDigit(current()))
            return Kind::number;
        corrupted("unexpected character");
    }
}

void JsonStreamReader::expect(Kind kind, const char* expected) {
    if (peek() != kind)
        mismatch(expected);
}

void JsonStreamReader::push() {
    if (m_depth >= kMaximumDepth)
        corrupted("too deeply nested");
    ++m_pos;
    m_first.set(static_cast<size_t>(m_depth++));
}

void JsonStreamReader::beginArray() {
    expect(Kind::array, "an array");
    push();
}

bool JsonStreamReader::hasNextElement() {
    skipWhiteSpace();
    if (atEnd())
        corrupted("unterminated array");
    if (current() == ']') {
        ++m_pos;
        --m_depth;
        return false;
    }
    if (!m_first.test(static_cast<size_t>(m_depth - 1))) {
        if (current() != ',')
            corrupted("expected ',' or ']'");
        ++m_pos;
    }
    m_first.reset(static_cast<size_t>(m_depth - 1));
    return true;
}

void JsonStreamReader::beginObject() {
    expect(Kind::object, "a dictionary");
    push();
}

bool JsonStreamReader::nextKey(std::string_view& key) {
    skipWhiteSpace();
    if (atEnd())
        corrupted("unterminated object");
    if (current() == '}') {
        ++m_pos;
        --m_depth;
        return false;
    }
    if (!m_first.test(static_cast<size_t>(m_depth - 1))) {
        if (current() != ',')
            corrupted("expected ',' or '}'");
        ++m_pos;
        skipWhiteSpace();
    }
    if (atEnd() || current() != '"')
        corrupted("expected a key");
    ++m_pos;
    key = scanString();
    skipWhiteSpace();
    if (atEnd() || current() != ':')
        corrupted("expected ':'");
    ++m_pos;
    m_first.reset(static_cast<size_t>(m_depth - 1));
    return true;
}

std::string_view JsonStreamReader::scanString() {
    const char* const start = m_pos;
    // Fast path: no escapes, the text is the input itself.
    m_pos = endOfPlainRun(m_pos, m_end);
    if (m_pos == m_end)
        corrupted("unterminated string");
    if (*m_pos == '"') {
        std::string_view text(start, static_cast<size_t>(m_pos - start));
        ++m_pos;
        return text;
    }
    if (*m_pos != '\\')
        corrupted("unescaped control character in string");

    m_buffer.assign(start, m_pos);
    while (m_pos != m_end) {
        const char* const run = m_pos;
        m_pos = endOfPlainRun(m_pos, m_end);
        m_buffer.append(run, m_pos);
        if (m_pos == m_end)
            break;
        if (*m_pos == '"') {
            ++m_pos;
            return m_buffer;
        }
        if (*m_pos != '\\')
            corrupted("unescaped control character in string");
        ++m_pos;
        scanEscape(m_buffer);
    }
    corrupted("unterminated string");
}

void JsonStreamReader::scanEscape(std::string& into) {
    if (atEnd())
        corrupted("unterminated escape");
    const char c = *m_pos++;
    switch (c) {
    case '"':
    case '\\':
    case '/':
        into.push_back(c);
        return;
    case 'b':
        into.push_back('\b');
        return;
    case 'f':
        into.push_back('\f');
        return;
    case 'n':
        into.push_back('\n');
        return;
    case 'r':
        into.push_back('\r');
        return;
    case 't':
        into.push_back('\t');
        return;
    case 'u':
        break;
    default:
        corrupted("invalid escape");
    }
    const auto readUnit = [this]() -> char32_t {
        if (m_end - m_pos < 4)
            corrupted("short unicode escape");
        char32_t unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_pos[i]);
            if (digit < 0)
                corrupted("invalid unicode escape");
            unit = (unit << 4) | static_cast<char32_t>(digit);
        }
        m_pos += 4;
        return unit;
    };
    char32_t code = readUnit();
    if (code >= 0xDC00 && code <= 0xDFFF)
        corrupted("unpaired surrogate");
    if (code >= 0xD800 && code <= 0xDBFF) {
        if (m_end - m_pos < 2 || m_pos[0] != '\\' || m_pos[1] != 'u')
            corrupted("unpaired surrogate");
        m_pos += 2;
        const char32_t low = readUnit();
        if (low < 0xDC00 || low > 0xDFFF)
            corrupted("unpaired surrogate");
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(into, code);
}

QString JsonStreamReader::readString() {
    expect(Kind::string, "String");
    ++m_pos;
    const std::string_view text = scanString();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

JsonStreamReader::Number JsonStreamReader::scanNumber() {
    const char* const start = m_pos;
    Number number;
    if (m_pos != m_end && *m_pos == '-')
        ++m_pos;
    if (m_pos == m_end || !json_characters::isDigit(*m_pos))
        corrupted("invalid number");
    if (*m_pos == '0') {
        ++m_pos;
    } else {
        while (m_pos != m_end && json_characters::isDigit(*m_pos))
            ++m_pos;
    }
    if (m_pos != m_end && *m_pos == '.') {
        ++m_pos;
        if (m_pos == m_end || !json_characters::isDigit(*m_pos))
            corrupted("invalid number");
        while (m_pos != m_end && json_characters::isDigit(*m_pos))
            ++m_pos;
    }
    if (m_pos != m_end && (*m_pos == 'e' || *m_pos == 'E')) {
        ++m_pos;
        if (m_pos != m_end && (*m_pos == '+' || *m_pos == '-'))
            ++m_pos;
        if (m_pos == m_end || !json_characters::isDigit(*m_pos))
            corrupted("invalid number");
        while (m_pos != m_end && json_characters::isDigit(*m_pos))
            ++m_pos;
    }
    number.text = std::string_view(start, static_cast<size_t>(m_pos - start));
    return number;
}

namespace {

[[noreturn]] void doesNotFit(std::string_view text, const char* type) {
    throw JsonDecodingError(JsonDecodingError::Kind::dataCorrupted,
                            QStringLiteral("Parsed JSON number <%1> does not fit in %2.")
                                .arg(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                     QString::fromLatin1(type)));
}

double parseDouble(std::string_view text) {
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value))
        doesNotFit(text, "Double");
    return value;
}

// The exact value of a scanned number when it is a whole number within the
// 64-bit range. The digits are read as written, never through a double: a
// double cannot tell 2^63 - 1 from 2^63 nor 1 from 1.0000000000000000001.
std::optional<qint64> exactInt64(std::string_view text) {
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    const char* const digitsStart = p;
    while (p != end && json_characters::isDigit(*p))
        ++p;
    const std::string_view integerPart(digitsStart, static_cast<size_t>(p - digitsStart));
    std::string_view fraction;
    if (p != end && *p == '.') {
        const char* const fractionStart = ++p;
        while (p != end && json_characters::isDigit(*p))
            ++p;
        fraction = std::string_view(fractionStart, static_cast<size_t>(p - fractionStart));
    }
    // Saturates: any exponent this large makes a non-zero value too large or
    // too small, and a zero value zero.
    constexpr qint64 kExponentLimit = 1'000'000'000;
    qint64 exponent = 0;
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p != end && *p == '-';
        if (p != end && (*p == '+' || *p == '-'))
            ++p;
        for (; p != end; ++p)
            exponent = std::min(exponent * 10 + (*p - '0'), kExponentLimit);
        if (negativeExponent)
            exponent = -exponent;
    }

    std::string significant;
    significant.reserve(integerPart.size() + fraction.size());
    significant.append(integerPart).append(fraction);
    qint64 scale = exponent - static_cast<qint64>(fraction.size());
    const size_t firstNonZero = significant.find_first_not_of('0');
    if (firstNonZero == std::string::npos)
        return 0;
    const size_t lastNonZero = significant.find_last_not_of('0');
    scale += static_cast<qint64>(significant.size() - 1 - lastNonZero);
    // The significant digits, scaled by 10^scale.
    const std::string_view digits =
        std::string_view(significant).substr(firstNonZero, lastNonZero - firstNonZero + 1);
    if (scale < 0)
        return std::nullopt; // a fraction other than zeros
    // 2^63 has 19 digits; anything longer does not fit.
    if (static_cast<qint64>(digits.size()) + scale > 19)
        return std::nullopt;
    quint64 magnitude = 0;
    for (const char digit : digits)
        magnitude = magnitude * 10 + static_cast<quint64>(digit - '0');
    for (qint64 i = 0; i < scale; ++i)
        magnitude *= 10;
    // Nineteen digits stay below 2^64, so nothing above has wrapped.
    constexpr quint64 kMaximum = static_cast<quint64>(std::numeric_limits<qint64>::max());
    if (negative) {
        if (magnitude > kMaximum + 1)
            return std::nullopt;
        return magnitude == kMaximum + 1 ? std::numeric_limits<qint64>::min()
                                         : -static_cast<qint64>(magnitude);
    }
    if (magnitude > kMaximum)
        return std::nullopt;
    return static_cast<qint64>(magnitude);
}

} // namespace

qint64 JsonStreamReader::readInt64() {
    expect(Kind::number, "Int64");
    const Number number = scanNumber();
    const std::optional<qint64> value = exactInt64(number.text);
    if (!value)
        doesNotFit(number.text, "Int64");
    return *value;
}

double JsonStreamReader::readDouble() {
    expect(Kind::number, "Double");
    return parseDouble(scanNumber().text);
}

float JsonStreamReader::readFloat() {
    expect(Kind::number, "Float");
    const Number number = scanNumber();
    // Parsed as a float itself: the shortest text of a float may lie just
    // outside the float range when read as a double (FLT_MAX reads back exactly).
    float value = 0;
    const auto result = std::from_chars(number.text.data(), number.text.data() + number.text.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value))
        doesNotFit(number.text, "Float");
    return value;
}

bool JsonStreamReader::readBool() {
    expect(Kind::boolean, "Bool");
    const auto matches = [this](std::string_view literal) {
        if (static_cast<size_t>(m_end - m_pos) < literal.size() ||
            std::memcmp(m_pos, literal.data(), literal.size()) != 0)
            return false;
        m_pos += literal.size();
        return true;
    };
    if (matches("true"))
        return true;
    if (matches("false"))
        return false;
    corrupted("invalid literal");
}

void JsonStreamReader::readNull() {
    expect(Kind::null, "null");
    if (m_end - m_pos < 4 || std::memcmp(m_pos, "null", 4) != 0)
        corrupted("invalid literal");
    m_pos += 4;
}

void JsonStreamReader::skipValue() {
    switch (peek()) {
    case Kind::null:
        readNull();
        return;
    case Kind::boolean:
        (void)readBool();
        return;
    case Kind::number:
        (void)scanNumber();
        return;
    case Kind::string:
        ++m_pos;
        (void)scanString();
        return;
    case Kind::array:
        beginArray();
        while (hasNextElement())
            skipValue();
        return;
    case Kind::object: {
        beginObject();
        std::string_view key;
        while (nextKey(key))
            skipValue();
        return;
    }
    }
}

void JsonStreamReader::finish() {
    skipWhiteSpace();
    if (!atEnd())
        corrupted("unexpected data after the value");
}

} // namespace kavro
