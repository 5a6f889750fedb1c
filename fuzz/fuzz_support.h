#pragma once

// What every harness shares: reading structured choices out of the fuzzer's
// bytes, and failing loudly when a property does not hold (libFuzzer then
// keeps the input as a crash).
//
//   extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
//       FuzzInput input(data, size);
//       const int chunkSize = input.integer(1, 64);
//       const QString text = input.utf16Rest();
//       fuzzCheck(roundTrip(text) == text, "round trip", text);
//       return 0;
//   }

#include "foundation/log.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace kavro::fuzz {

class FuzzInput final {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size)
        : m_data(data)
        , m_size(size) {}

    [[nodiscard]] bool empty() const { return m_position == m_size; }

    // A byte, 0 when the input is used up.
    [[nodiscard]] std::uint8_t byte() { return empty() ? 0 : m_data[m_position++]; }

    // An integer in [low, high], from one byte.
    [[nodiscard]] int integer(int low, int high) { return low + byte() % (high - low + 1); }

    // Bytes up to the next 0xFF (dropped) or the end, so a seed can hold several fields.
    [[nodiscard]] QByteArray field() {
        const std::size_t start = m_position;
        while (m_position < m_size && m_data[m_position] != 0xFF)
            ++m_position;
        QByteArray result(reinterpret_cast<const char*>(m_data + start),
                          static_cast<qsizetype>(m_position - start));
        if (m_position < m_size)
            ++m_position;
        return result;
    }

    [[nodiscard]] QByteArray rest() {
        QByteArray result(reinterpret_cast<const char*>(m_data + m_position),
                          static_cast<qsizetype>(m_size - m_position));
        m_position = m_size;
        return result;
    }

    // The rest as UTF-16 units, little-endian (an odd last byte is dropped).
    // Any unit may come up: lone surrogates included.
    [[nodiscard]] QString utf16Rest() {
        QString text;
        text.reserve(static_cast<qsizetype>((m_size - m_position) / 2));
        while (m_size - m_position >= 2) {
            text.append(QChar(static_cast<char16_t>(m_data[m_position] | (m_data[m_position + 1] << 8))));
            m_position += 2;
        }
        m_position = m_size;
        return text;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_position = 0;
};

inline std::string printable(const QString& text) {
    std::string result;
    for (const QChar c : text) {
        if (c.unicode() >= 0x20 && c.unicode() < 0x7F)
            result += static_cast<char>(c.unicode());
        else
            result += "\\u" + QString::number(c.unicode(), 16).rightJustified(4, u'0').toStdString();
    }
    return result;
}

inline std::string printable(const QByteArray& bytes) {
    return printable(QString::fromLatin1(bytes));
}

// Aborts with what broke, for libFuzzer to keep the input.
template <typename Detail>
void fuzzCheck(bool holds, const char* property, const Detail& detail) {
    if (holds)
        return;
    std::fprintf(stderr, "property broken: %s\n  %s\n", property, printable(detail).c_str());
    std::abort();
}

// For a harness of several checks of one kind of input: the first byte picks
// the check (its value modulo their number), which is given the rest. A seed
// reaches its check by that byte, so new checks go at the end of the list.
//
//   return checkOneOf(data, size, {checkCaptions, [](const QByteArray& bytes) { ... }});
using Check = void (*)(const QByteArray& bytes);

inline int checkOneOf(const std::uint8_t* data, std::size_t size, std::initializer_list<Check> checks) {
    FuzzInput input(data, size);
    const int picked = input.integer(0, static_cast<int>(checks.size()) - 1);
    checks.begin()[picked](input.rest());
    return 0;
}

// No sinks are installed, so log lines go nowhere; this spares formatting them.
inline void quietLogs() {
    Log::setMaximumLevel(LogLevel::kMissing - 1);
}

} // namespace kavro::fuzz

// The initializer of a harness that needs nothing but quiet logs. A macro:
// each harness defines libFuzzer's entry point itself, under the name its
// build gives it.
#define KAVRO_FUZZ_QUIET_INITIALIZER                                                                         \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                                     \
        kavro::fuzz::quietLogs();                                                                            \
        return 0;                                                                                            \
    }
