#pragma once

// A watch page and caption document shaped like the video service's, for the
// caption-service and downloader tests.

#include <string>

namespace kavro::test {

// The first track is German although the video speaks English: the service
// takes it all the same.
inline const std::string kCaptionsJson =
    R"({"playerCaptionsTracklistRenderer":{"captionTracks":[)"
    R"({"baseUrl":"/api/timedtext?v=abc&lang=de","name":{"runs":[{"text":"Deutsch"}]},"vssId":".de",)"
    R"("languageCode":"de","isTranslatable":true,"trackName":""},)"
    R"({"baseUrl":"/api/timedtext?v=abc&lang=en","languageCode":"en"}],)"
    R"("audioTracks":[{"captionTrackIndices":[0,1],"defaultCaptionTrackIndex":1,"visibility":"UNKNOWN",)"
    R"("hasDefaultTrack":true,"captionsInitialState":"CAPTIONS_INITIAL_STATE_OFF_RECOMMENDED"}],)"
    R"("translationLanguages":[{"languageCode":"fr","languageName":{"runs":[{"text":"French"}]}}]}})";

inline const std::string kDetailsJson =
    R"({"videoId":"abc","title":"A talk about caf\u00e9s","lengthSeconds":"61","keywords":["coffee"],)"
    R"("channelId":"UC1","isOwnerViewing":false,"shortDescription":"d","isCrawlable":true,)"
    R"("thumbnail":{"thumbnails":[{"url":"https://i.example/1.jpg","width":120,"height":90}]},)"
    R"("allowRatings":true,"viewCount":"1234","author":"Someone","isPrivate":false,)"
    R"("isUnpluggedCorpus":false,"isLiveContent":false})";

inline std::string watchPage(const std::string& captions, const std::string& details) {
    return R"(<!DOCTYPE html><html><head><title>A talk - Video</title></head><body><script>)"
           R"(var ytInitialPlayerResponse = {"responseContext":{"serviceTrackingParams":[]},)"
           R"("playabilityStatus":{"status":"OK"},"captions":)" +
           captions + R"(,"videoDetails":)" + details +
           R"(,"playerConfig":{"audioConfig":{"loudnessDb":1.5}}};</script></body></html>)";
}

inline const std::string kCaptionXml = R"(<?xml version="1.0" encoding="utf-8" ?><transcript>)"
                                       R"(<text start="0.5" dur="2.1">Hallo Welt</text>)"
                                       "\n"
                                       R"(<text start="2.6" dur="1.9">so geht&amp;#39;s</text></transcript>)";

} // namespace kavro::test
