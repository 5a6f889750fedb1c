#pragma once

// Compact JSON text, written the way the stored summary columns have always
// been written: no added white space, keys in the order they are written (no
// sorting), "/" escaped as "\/", and non-finite numbers refused.
//
//   JsonStreamWriter writer;
//   writer.beginObject();
//   writer.key("header");
//   writer.value(QStringLiteral("a/b"));   // "a\/b"
//   writer.endObject();
//   const QByteArray json = writer.take(); // {"header":"a\/b"}

#include <QByteArray>
#include <QString>

#include <string_view>
#include <utility>
#include <vector>

namespace kavro {

class JsonStreamWriter final {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The key of the next value inside an object.
    void key(std::string_view name);

    void value(const QString& text);
    void value(std::string_view utf8Text);
    void value(qint64 number);
    void value(int number) { value(static_cast<qint64>(number)); }
    // NaN and the infinities have no JSON form: writing one marks the output failed.
    void value(double number);
    void value(float number);
    void value(bool flag);
    void null();

    // True once a value could not be written; the text is then unusable.
    [[nodiscard]] bool failed() const { return m_failed; }
    // The text written so far; empty when failed().
    [[nodiscard]] QByteArray take();

private:
    void beforeValue();
    template <typename Floating>
    void writeFloating(Floating number);
    void writeString(std::string_view utf8);

    QByteArray m_out;
    // One entry per open container: whether it already holds an element.
    std::vector<bool> m_hasElements;
    bool m_afterKey = false;
    bool m_failed = false;
};

} // namespace kavro
