#pragma once

// The parts of a video watch page's embedded player data that the caption
// service reads: the caption tracks (after "\"captions\":") and the video
// details (after ",\"videoDetails\":").
//
// Decoding is strict, as a typed decoder would be: a required key must be
// present and not null, an optional key may be missing or null, a value of
// another JSON type fails the whole record (also in an optional field: a
// `viewCount` sent as a number fails), integers must be whole numbers, and keys
// not listed are ignored. Only `captionTracks[0].baseUrl` and `title` are used;
// the other fields are decoded because their shape is part of the contract.
//
//   const auto captions = YoutubeCaptionsParent::decode(jsonBytes);   // throws PlayerDataDecodingError

#include "foundation/kavro_error.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kavro {

// A cut-out JSON text that is not the expected record: malformed, a missing
// required key, or a value of the wrong type. The message names the key path.
class PlayerDataDecodingError final : public Error {
public:
    using Error::Error;
    [[nodiscard]] QString domain() const override { return QStringLiteral("JSONDecoder"); }
};

struct YoutubeCaptionsParent {
    struct Run {
        std::optional<QString> text;
    };
    struct Name {
        std::optional<QList<Run>> runs;
    };
    struct CaptionTrack {
        QString baseUrl;
        std::optional<Name> name;
        std::optional<QString> vssId;
        std::optional<QString> languageCode;
        std::optional<bool> isTranslatable;
        std::optional<QString> trackName;
    };
    struct AudioTrack {
        QList<qint64> captionTrackIndices;
        std::optional<qint64> defaultCaptionTrackIndex;
        std::optional<QString> visibility;
        std::optional<bool> hasDefaultTrack;
        std::optional<QString> captionsInitialState;
    };
    struct TranslationLanguage {
        std::optional<QString> languageCode;
        std::optional<Name> languageName;
    };
    struct YoutubeCaptionsResult {
        QList<CaptionTrack> captionTracks;
        QList<AudioTrack> audioTracks;
        QList<TranslationLanguage> translationLanguages;
    };

    YoutubeCaptionsResult playerCaptionsTracklistRenderer;

    [[nodiscard]] static YoutubeCaptionsParent fromJson(const QJsonObject& object);
    // A whole JSON text holding one object; anything after it fails.
    [[nodiscard]] static YoutubeCaptionsParent decode(const QByteArray& json);
};

struct VideoDetails {
    struct Thumbnail {
        std::optional<QString> url;
        std::optional<qint64> width;
        std::optional<qint64> height;
    };
    struct ThumbnailWrapper {
        QList<Thumbnail> thumbnails;
    };

    std::optional<QString> videoId;
    std::optional<QString> title;
    std::optional<QString> length;
    std::optional<QList<QString>> keywords;
    std::optional<QString> channelId;
    std::optional<bool> isOwnerViewing;
    std::optional<QString> shortDescription;
    std::optional<bool> isCrawlable;
    std::optional<ThumbnailWrapper> thumbnail;
    std::optional<bool> allowRatings;
    std::optional<QString> viewCount;
    std::optional<QString> author;
    std::optional<bool> isPrivate;
    std::optional<bool> isUnpluggedCorpus;
    std::optional<bool> isLiveContent;

    [[nodiscard]] static VideoDetails fromJson(const QJsonObject& object);
    [[nodiscard]] static VideoDetails decode(const QByteArray& json);
};

} // namespace kavro
