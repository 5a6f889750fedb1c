// What the video caption service reads from outside: the timed-text XML, the
// player data cut out of a watch page, and the watch page itself.
// - Captions: the same document gives the same text every time, and no
//   document (entity declarations and references included) gives more than
//   two characters for each of its bytes: one of text and one space after
//   each piece between element boundaries.
// - Player data: a record reads as the same record once Qt has written its
//   JSON again (no dependence on spacing, escapes or number spelling).
// - Watch page: the same page gives the same answer, and a failure is one of
//   the service's own errors.

#include "fuzz_support.h"

#include "summarization/summarization_errors.h"
#include "summarization/timed_text_parser.h"
#include "summarization/youtube_player_data.h"
#include "summarization/youtube_service.h"

#include <QJsonDocument>

#include <optional>

using namespace kavro;
using namespace kavro::fuzz;

namespace {

std::optional<QString> captions(const QByteArray& xml) {
    try {
        return TimedTextParser::parse(xml);
    } catch (const YSError&) {
        return std::nullopt;
    }
}

void checkCaptions(const QByteArray& xml) {
    const std::optional<QString> text = captions(xml);
    const std::optional<QString> again = captions(xml);
    fuzzCheck(text == again, "the same captions give the same text", xml);
    if (text)
        fuzzCheck(text->size() <= 2 * xml.size() + 1, "entities never grow the captions", xml);
}

// The fields of a record, as one text, for comparing two decodings.
QString described(const YoutubeCaptionsParent& parent) {
    const auto& result = parent.playerCaptionsTracklistRenderer;
    QStringList parts;
    for (const auto& track : result.captionTracks)
        parts << track.baseUrl << track.vssId.value_or(QStringLiteral("-"))
              << track.languageCode.value_or(QStringLiteral("-"));
    for (const auto& track : result.audioTracks) {
        for (const qint64 index : track.captionTrackIndices)
            parts << QString::number(index);
        parts << QString::number(track.defaultCaptionTrackIndex.value_or(-1));
    }
    parts << QString::number(result.translationLanguages.size());
    return parts.join(u'|');
}

QString described(const VideoDetails& details) {
    QStringList parts{details.videoId.value_or(QStringLiteral("-")),
                      details.title.value_or(QStringLiteral("-")),
                      details.viewCount.value_or(QStringLiteral("-"))};
    parts << details.keywords.value_or(QStringList());
    if (details.thumbnail) {
        for (const auto& thumbnail : details.thumbnail->thumbnails)
            parts << thumbnail.url.value_or(QStringLiteral("-"))
                  << QString::number(thumbnail.width.value_or(-1))
                  << QString::number(thumbnail.height.value_or(-1));
    }
    return parts.join(u'|');
}

template <typename Record>
std::optional<QString> decoded(const QByteArray& json) {
    try {
        return described(Record::decode(json));
    } catch (const PlayerDataDecodingError&) {
        return std::nullopt;
    }
}

template <typename Record>
void checkPlayerData(const QByteArray& json) {
    const std::optional<QString> record = decoded<Record>(json);
    if (!record)
        return;
    const QByteArray rewritten = QJsonDocument::fromJson(json).toJson(QJsonDocument::Compact);
    fuzzCheck(decoded<Record>(rewritten) == record, "player data reads alike once rewritten", json);
}

std::optional<QString> metadata(const QByteArray& page) {
    try {
        const YouTubeService::VideoMetadata answer = YouTubeService::metadataFromWatchPage(page);
        return answer.captionBaseURL + u'|' + answer.title;
    } catch (const YSError& error) {
        return QStringLiteral("failure %1").arg(error.errorCode());
    } catch (const PlayerDataDecodingError& error) {
        return QStringLiteral("decoding failure ") + error.message();
    }
}

} // namespace

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return checkOneOf(data, size,
                      {checkCaptions, checkPlayerData<YoutubeCaptionsParent>, checkPlayerData<VideoDetails>,
                       [](const QByteArray& bytes) {
                           fuzzCheck(metadata(bytes) == metadata(bytes),
                                     "the same watch page gives the same answer", bytes);
                       }});
}
