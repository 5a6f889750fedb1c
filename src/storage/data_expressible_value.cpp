#include "storage/data_expressible_value.h"

namespace kavro::list_envelope {

QByteArray encode(const QList<QByteArray>& entries) {
    JsonStreamWriter writer;
    writer.beginArray();
    for (const QByteArray& entry : entries) {
        const QByteArray base64 = entry.toBase64();
        writer.value(std::string_view(base64.constData(), static_cast<size_t>(base64.size())));
    }
    writer.endArray();
    return writer.take();
}

std::optional<QList<QByteArray>> decode(QByteArrayView bytes) {
    try {
        JsonStreamReader reader(bytes);
        QList<QByteArray> entries;
        reader.beginArray();
        while (reader.hasNextElement()) {
            const QByteArray base64 = reader.readString().toLatin1();
            // Standard Base64 with its padding: nothing else counts.
            if (base64.size() % 4 != 0)
                return std::nullopt;
            auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return std::nullopt;
            entries.append(std::move(decoded.decoded));
        }
        reader.finish();
        return entries;
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

} // namespace kavro::list_envelope
