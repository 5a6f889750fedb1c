#pragma once

// A strict pull reader of JSON text (RFC 8259), for the stored summary columns.
//
// Values are read in document order by the caller, who knows what it expects;
// a value of another kind is a type mismatch, malformed text is corrupted data.
// Any value may stand at the top level, scalars included.
//
//   JsonStreamReader reader(bytes);
//   reader.beginArray();
//   while (reader.hasNextElement()) {
//       reader.beginObject();
//       std::string_view key;
//       while (reader.nextKey(key)) {
//           if (key == "header") header = reader.readString();
//           else reader.skipValue();
//       }
//   }
//   reader.finish();

#include "foundation/kavro_error.h"

#include <QByteArrayView>
#include <QString>

#include <bitset>
#include <string>
#include <string_view>

namespace kavro {

// Why a JSON text could not be read as the value asked for.
class JsonDecodingError final : public Error {
public:
    enum class Kind { dataCorrupted, typeMismatch, keyNotFound, valueNotFound };

    JsonDecodingError(Kind kind, QString description);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString domain() const override;
    [[nodiscard]] int code() const override { return static_cast<int>(m_kind); }

private:
    Kind m_kind;
};

class JsonStreamReader final {
public:
    enum class Kind { null, boolean, number, string, array, object };

    // The bytes must outlive the reader.
    explicit JsonStreamReader(QByteArrayView utf8);

    // The kind of the next value; throws on malformed text or at the end.
    [[nodiscard]] Kind peek();

    void beginArray();
    // True when another element follows (then read it); false at the end of the
    // array, which it consumes.
    [[nodiscard]] bool hasNextElement();

    void beginObject();
    // True when another member follows, with its key in `key` (valid until the
    // next call); then read its value. False at the end of the object.
    [[nodiscard]] bool nextKey(std::string_view& key);

    [[nodiscard]] QString readString();
    // A number that is exactly a whole value within the 64-bit range ("2",
    // "2.0" or "2e0"; not "2.5", nor "1.0000000000000000001").
    [[nodiscard]] qint64 readInt64();
    [[nodiscard]] double readDouble();
    // A number within the range of a 32-bit float.
    [[nodiscard]] float readFloat();
    [[nodiscard]] bool readBool();
    void readNull();
    // Reads past the next value, whatever it is.
    void skipValue();

    // Only white space may follow.
    void finish();

    // Nesting deeper than this is refused as corrupted data.
    static constexpr int kMaximumDepth = 512;

private:
    struct Number {
        std::string_view text;
    };

    [[noreturn]] void corrupted(const char* what) const;
    [[noreturn]] void mismatch(const char* expected);
    void skipWhiteSpace();
    [[nodiscard]] char current() const { return *m_pos; }
    [[nodiscard]] bool atEnd() const { return m_pos == m_end; }
    void expect(Kind kind, const char* expected);
    void push();
    Number scanNumber();
    // Reads the string at the cursor (just past its opening quote) into UTF-8.
    std::string_view scanString();
    void scanEscape(std::string& into);

    const char* m_pos;
    const char* m_end;
    const char* m_begin;
    // Per open container: no element read yet. Inline, as readers are made per column value.
    std::bitset<kMaximumDepth> m_first;
    int m_depth = 0;
    std::string m_buffer; // unescaped text when a string held escapes
};

} // namespace kavro
