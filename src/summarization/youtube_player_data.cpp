#include "summarization/youtube_player_data.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <concepts>

namespace kavro {

namespace {

[[noreturn]] void fail(const QString& path, const char* expected) {
    throw PlayerDataDecodingError(QStringLiteral("%1: expected %2").arg(path, QLatin1String(expected)));
}

// One strictly read JSON object; `path` names it in error messages.
class Fields final {
public:
    Fields(const QJsonObject& object, QString path)
        : m_object(object)
        , m_path(std::move(path)) {}

    template <typename T>
    [[nodiscard]] T required(const char* key) const {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            throw PlayerDataDecodingError(QStringLiteral("%1: missing").arg(pathOf(key)));
        return read<T>(value, pathOf(key));
    }

    template <typename T>
    [[nodiscard]] std::optional<T> optional(const char* key) const {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return read<T>(value, pathOf(key));
    }

    template <typename T>
    [[nodiscard]] static T read(const QJsonValue& value, const QString& path);

private:
    [[nodiscard]] QString pathOf(const char* key) const { return m_path + u'.' + QLatin1String(key); }

    const QJsonObject& m_object;
    QString m_path;
};

template <typename T>
struct Reader;

template <>
struct Reader<QString> {
    static QString read(const QJsonValue& value, const QString& path) {
        if (!value.isString())
            fail(path, "a string");
        return value.toString();
    }
};

template <>
struct Reader<bool> {
    static bool read(const QJsonValue& value, const QString& path) {
        if (!value.isBool())
            fail(path, "a boolean");
        return value.toBool();
    }
};

template <>
struct Reader<qint64> {
    static qint64 read(const QJsonValue& value, const QString& path) {
        constexpr double kLimit = 9007199254740992.0; // 2^53: beyond it a double is no exact integer
        const double number = value.toDouble();
        if (!value.isDouble() || std::trunc(number) != number || std::fabs(number) > kLimit)
            fail(path, "an integer");
        return static_cast<qint64>(number);
    }
};

template <typename T>
struct Reader<QList<T>> {
    static QList<T> read(const QJsonValue& value, const QString& path) {
        if (!value.isArray())
            fail(path, "an array");
        const QJsonArray array = value.toArray();
        QList<T> list;
        list.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString itemPath = path + QStringLiteral("[%1]").arg(i);
            if (array[i].isNull())
                throw PlayerDataDecodingError(itemPath + QStringLiteral(": missing"));
            list.append(Reader<T>::read(array[i], itemPath));
        }
        return list;
    }
};

// Records: anything with a fromFields(Fields).
template <typename T>
requires requires(const Fields& fields) {
    { T::fromFields(fields) } -> std::same_as<T>;
}
struct Reader<T> {
    static T read(const QJsonValue& value, const QString& path) {
        if (!value.isObject())
            fail(path, "an object");
        const QJsonObject object = value.toObject();
        return T::fromFields(Fields(object, path));
    }
};

template <typename T>
T Fields::read(const QJsonValue& value, const QString& path) {
    return Reader<T>::read(value, path);
}

QJsonObject parseObject(const QByteArray& json, const char* record) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        throw PlayerDataDecodingError(QStringLiteral("%1: %2 at offset %3")
                                          .arg(QLatin1String(record), error.errorString())
                                          .arg(error.offset));
    if (!document.isObject())
        fail(QLatin1String(record), "an object");
    return document.object();
}

} // namespace

// Reader<T> needs fromFields on the record types themselves; these adapters
// keep the public structs free of the private Fields type.
namespace {

struct RunRecord : YoutubeCaptionsParent::Run {
    static RunRecord fromFields(const Fields& fields) { return {{fields.optional<QString>("text")}}; }
};

struct NameRecord : YoutubeCaptionsParent::Name {
    static NameRecord fromFields(const Fields& fields) {
        NameRecord name;
        if (const auto runs = fields.optional<QList<RunRecord>>("runs")) {
            name.runs.emplace();
            for (const RunRecord& run : *runs)
                name.runs->append(run);
        }
        return name;
    }
};

std::optional<YoutubeCaptionsParent::Name> optionalName(const Fields& fields, const char* key) {
    if (auto name = fields.optional<NameRecord>(key))
        return YoutubeCaptionsParent::Name(*name);
    return std::nullopt;
}

struct CaptionTrackRecord : YoutubeCaptionsParent::CaptionTrack {
    static CaptionTrackRecord fromFields(const Fields& fields) {
        CaptionTrackRecord track;
        track.baseUrl = fields.required<QString>("baseUrl");
        track.name = optionalName(fields, "name");
        track.vssId = fields.optional<QString>("vssId");
        track.languageCode = fields.optional<QString>("languageCode");
        track.isTranslatable = fields.optional<bool>("isTranslatable");
        track.trackName = fields.optional<QString>("trackName");
        return track;
    }
};

struct AudioTrackRecord : YoutubeCaptionsParent::AudioTrack {
    static AudioTrackRecord fromFields(const Fields& fields) {
        AudioTrackRecord track;
        track.captionTrackIndices = fields.required<QList<qint64>>("captionTrackIndices");
        track.defaultCaptionTrackIndex = fields.optional<qint64>("defaultCaptionTrackIndex");
        track.visibility = fields.optional<QString>("visibility");
        track.hasDefaultTrack = fields.optional<bool>("hasDefaultTrack");
        track.captionsInitialState = fields.optional<QString>("captionsInitialState");
        return track;
    }
};

struct TranslationLanguageRecord : YoutubeCaptionsParent::TranslationLanguage {
    static TranslationLanguageRecord fromFields(const Fields& fields) {
        TranslationLanguageRecord language;
        language.languageCode = fields.optional<QString>("languageCode");
        language.languageName = optionalName(fields, "languageName");
        return language;
    }
};

struct CaptionsResult : YoutubeCaptionsParent::YoutubeCaptionsResult {
    static CaptionsResult fromFields(const Fields& fields) {
        CaptionsResult result;
        for (const CaptionTrackRecord& track : fields.required<QList<CaptionTrackRecord>>("captionTracks"))
            result.captionTracks.append(track);
        for (const AudioTrackRecord& track : fields.required<QList<AudioTrackRecord>>("audioTracks"))
            result.audioTracks.append(track);
        for (const TranslationLanguageRecord& language :
             fields.required<QList<TranslationLanguageRecord>>("translationLanguages"))
            result.translationLanguages.append(language);
        return result;
    }
};

struct ThumbnailRecord : VideoDetails::Thumbnail {
    static ThumbnailRecord fromFields(const Fields& fields) {
        ThumbnailRecord thumbnail;
        thumbnail.url = fields.optional<QString>("url");
        thumbnail.width = fields.optional<qint64>("width");
        thumbnail.height = fields.optional<qint64>("height");
        return thumbnail;
    }
};

struct ThumbnailWrapperRecord : VideoDetails::ThumbnailWrapper {
    static ThumbnailWrapperRecord fromFields(const Fields& fields) {
        ThumbnailWrapperRecord wrapper;
        for (const ThumbnailRecord& thumbnail : fields.required<QList<ThumbnailRecord>>("thumbnails"))
            wrapper.thumbnails.append(thumbnail);
        return wrapper;
    }
};

} // namespace

YoutubeCaptionsParent YoutubeCaptionsParent::fromJson(const QJsonObject& object) {
    const Fields fields(object, QStringLiteral("YoutubeCaptionsParent"));
    YoutubeCaptionsParent parent;
    parent.playerCaptionsTracklistRenderer =
        fields.required<CaptionsResult>("playerCaptionsTracklistRenderer");
    return parent;
}

YoutubeCaptionsParent YoutubeCaptionsParent::decode(const QByteArray& json) {
    return fromJson(parseObject(json, "YoutubeCaptionsParent"));
}

VideoDetails VideoDetails::fromJson(const QJsonObject& object) {
    const Fields fields(object, QStringLiteral("VideoDetails"));
    VideoDetails details;
    details.videoId = fields.optional<QString>("videoId");
    details.title = fields.optional<QString>("title");
    details.length = fields.optional<QString>("length");
    details.keywords = fields.optional<QList<QString>>("keywords");
    details.channelId = fields.optional<QString>("channelId");
    details.isOwnerViewing = fields.optional<bool>("isOwnerViewing");
    details.shortDescription = fields.optional<QString>("shortDescription");
    details.isCrawlable = fields.optional<bool>("isCrawlable");
    if (const auto thumbnail = fields.optional<ThumbnailWrapperRecord>("thumbnail"))
        details.thumbnail = *thumbnail;
    details.allowRatings = fields.optional<bool>("allowRatings");
    details.viewCount = fields.optional<QString>("viewCount");
    details.author = fields.optional<QString>("author");
    details.isPrivate = fields.optional<bool>("isPrivate");
    details.isUnpluggedCorpus = fields.optional<bool>("isUnpluggedCorpus");
    details.isLiveContent = fields.optional<bool>("isLiveContent");
    return details;
}

VideoDetails VideoDetails::decode(const QByteArray& json) {
    return fromJson(parseObject(json, "VideoDetails"));
}

} // namespace kavro
