#pragma once

// The summarization pipeline's failures: the video caption service, the
// content summariser and downloader, and the summary engine.

#include "foundation/error_prefixes.h"
#include "foundation/kavro_error.h"

namespace kavro {

enum class YSErrorCase {
    invalidURLComponents,
    invalidURLResponse,
    invalidHTML,
    invalidCaptionSplit,
    emptyVideoDetails,
    unableToConvertToData,
    invalidCaptionURL,
    invalidBuiltCaptionURL,
    unableToParseXML,
};
using YSError = EnumError<YSErrorCase, ErrorPrefixes::youTubeService>;

enum class CSErrorCase { rawConversionFailed, processingStopped };
using CSError = EnumError<CSErrorCase, ErrorPrefixes::contentSummarizer>;

// The last three guard what a download may be: only http(s) from the network
// and readable local files, a successful status, and a body a summary can use.
enum class CDErrorCase {
    rawConversionFailed,
    pdfStringExtractionFailed,
    noYouTubeVideoID,
    unsupportedURL,
    unsuccessfulStatus,
    contentTooLarge,
};
using CDError = EnumError<CDErrorCase, ErrorPrefixes::contentDownloader>;

enum class SummaryErrorCase { summaryEmpty };
using SummaryError = EnumError<SummaryErrorCase, ErrorPrefixes::summary>;

} // namespace kavro
