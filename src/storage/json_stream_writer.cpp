#include "storage/json_stream_writer.h"

#include <charconv>
#include <cmath>

namespace kavro {

void JsonStreamWriter::beforeValue() {
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasElements.empty()) {
        if (m_hasElements.back())
            m_out.append(',');
        m_hasElements.back() = true;
    }
}

void JsonStreamWriter::beginObject() {
    beforeValue();
    m_out.append('{');
    m_hasElements.push_back(false);
}

void JsonStreamWriter::endObject() {
    m_out.append('}');
    m_hasElements.pop_back();
}

void JsonStreamWriter::beginArray() {
    beforeValue();
    m_out.append('[');
    m_hasElements.push_back(false);
}

void JsonStreamWriter::endArray() {
    m_out.append(']');
    m_hasElements.pop_back();
}

void JsonStreamWriter::key(std::string_view name) {
    beforeValue();
    writeString(name);
    m_out.append(':');
    m_afterKey = true;
}

void JsonStreamWriter::value(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    value(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

void JsonStreamWriter::value(std::string_view utf8Text) {
    beforeValue();
    writeString(utf8Text);
}

void JsonStreamWriter::value(qint64 number) {
    beforeValue();
    char buffer[24];
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), number);
    m_out.append(buffer, result.ptr - buffer);
}

template <typename Floating>
void JsonStreamWriter::writeFloating(Floating number) {
    beforeValue();
    if (!std::isfinite(number)) {
        m_failed = true;
        return;
    }
    char buffer[32];
    // The shortest text that reads back as the same number.
    const auto result = std::to_chars(std::begin(buffer), std::end(buffer), number);
    m_out.append(buffer, result.ptr - buffer);
}

void JsonStreamWriter::value(double number) {
    writeFloating(number);
}

void JsonStreamWriter::value(float number) {
    writeFloating(number);
}

void JsonStreamWriter::value(bool flag) {
    beforeValue();
    m_out.append(flag ? "true" : "false");
}

void JsonStreamWriter::null() {
    beforeValue();
    m_out.append("null");
}

QByteArray JsonStreamWriter::take() {
    if (m_failed)
        return {};
    return std::exchange(m_out, QByteArray());
}

void JsonStreamWriter::writeString(std::string_view utf8) {
    static constexpr char kHex[] = "0123456789abcdef";
    m_out.reserve(m_out.size() + static_cast<qsizetype>(utf8.size()) + 2);
    m_out.append('"');
    const char* run = utf8.data();
    const char* const end = utf8.data() + utf8.size();
    for (const char* p = run; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\' && c != '/')
            continue;
        m_out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"':
            m_out.append("\\\"");
            break;
        case '\\':
            m_out.append("\\\\");
            break;
        case '/':
            m_out.append("\\/");
            break;
        case '\b':
            m_out.append("\\b");
            break;
        case '\f':
            m_out.append("\\f");
            break;
        case '\n':
            m_out.append("\\n");
            break;
        case '\r':
            m_out.append("\\r");
            break;
        case '\t':
            m_out.append("\\t");
            break;
        default: {
            const char escaped[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
            m_out.append(escaped, sizeof escaped);
        }
        }
    }
    m_out.append(run, end - run);
    m_out.append('"');
}

} // namespace kavro
