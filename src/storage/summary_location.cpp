#include "storage/summary_location.h"

#include "storage/storage_texts.h"
#include "storage/summary.h"

namespace kavro {

void JsonCodec<SummaryLocation>::write(JsonStreamWriter& writer, const SummaryLocation& location) {
    writer.beginObject();
    switch (location.locationCase()) {
    case SummaryLocation::Case::url:
        writer.key("url");
        writer.beginObject();
        writer.key("_0");
        writeUrl(writer, location.url());
        writer.endObject();
        break;
    case SummaryLocation::Case::app:
        writer.key("app");
        writer.beginObject();
        writer.endObject();
        break;
    case SummaryLocation::Case::none:
        writer.key("none");
        writer.beginObject();
        writer.endObject();
        break;
    }
    writer.endObject();
}

SummaryLocation JsonCodec<SummaryLocation>::read(JsonStreamReader& reader) {
    int knownKeys = 0;
    std::optional<SummaryLocation> location;
    reader.beginObject();
    std::string_view key;
    while (reader.nextKey(key)) {
        if (key == "url") {
            ++knownKeys;
            std::optional<QUrl> url;
            reader.beginObject();
            std::string_view inner;
            while (reader.nextKey(inner)) {
                if (inner == "_0")
                    url = readUrl(reader);
                else
                    reader.skipValue();
            }
            if (!url)
                throw JsonDecodingError(JsonDecodingError::Kind::keyNotFound,
                                        QStringLiteral("No value associated with key \"_0\"."));
            location = SummaryLocation::fromUrl(*url);
        } else if (key == "app" || key == "none") {
            ++knownKeys;
            location = key == "app" ? SummaryLocation::app() : SummaryLocation::none();
            reader.beginObject();
            std::string_view inner;
            while (reader.nextKey(inner))
                reader.skipValue();
        } else {
            reader.skipValue();
        }
    }
    if (knownKeys != 1)
        throw JsonDecodingError(JsonDecodingError::Kind::typeMismatch,
                                QString::fromUtf8(StorageTexts::kInvalidNumberOfKeys));
    return *location;
}

} // namespace kavro
