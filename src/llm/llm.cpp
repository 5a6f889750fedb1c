#include "llm/llm.h"

#include "foundation/detached_work.h"
#include "foundation/failure_cases.h"
#include "foundation/log.h"
#include "llm/cut_points.h"
#include "llm/grapheme_boundaries.h"
#include "llm/llm_texts.h"
#include "llm/text_chunker.h"

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <optional>
#include <vector>

namespace kavro {

namespace {

QCoro::Task<void> runStream(std::shared_ptr<LanguageModel> model, QString prompt, TokenCallback onToken,
                            LLM::CompletionCallback onComplete) {
    // Let the caller carry on first, whatever the model does.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    QString answer;
    std::exception_ptr error;
    try {
        answer = co_await model->generateResponse(std::move(prompt), std::move(onToken));
    } catch (...) {
        error = std::current_exception();
    }
    if (!onComplete)
        co_return;
    if (error)
        answer.clear();
    try {
        // No conditional or braced temporary inside a co_await: g++ 12 destroys those twice.
        QCoro::Task<void> completion = onComplete(std::move(answer), error);
        co_await std::move(completion);
    } catch (...) {
        KLOG(LogLevel::kRecoverable, LLMTexts::kCompletionHandlerFailed, std::current_exception());
    }
}

QCoro::Task<void> runGeneration(std::shared_ptr<LanguageModel> model, QString prompt, TokenCallback onToken,
                                LLM::GenerationCallback onComplete) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    GeneratedAnswer answer;
    std::exception_ptr error;
    try {
        answer = co_await model->generateAnswer(std::move(prompt), std::move(onToken));
    } catch (...) {
        error = std::current_exception();
    }
    if (!onComplete)
        co_return;
    if (error)
        answer = GeneratedAnswer{};
    try {
        QCoro::Task<void> completion = onComplete(std::move(answer), error);
        co_await std::move(completion);
    } catch (...) {
        KLOG(LogLevel::kRecoverable, LLMTexts::kCompletionHandlerFailed, std::current_exception());
    }
}

// Hands a piece to the caller's callback, unless the caller asked to stop: then
// the generation ends here, and with it the model's transfer.
QCoro::Task<void> forwardPiece(StopFlag stop, ChunkTokenCallback endpointCall, QString piece, int chunk) {
    if (stop.isStopped())
        throw LLMError(LLMErrorCase::processingStopped);
    if (endpointCall)
        co_await endpointCall(std::move(piece), chunk);
    co_return;
}

// Characters two neighbouring windows share by design: 60 tokens of four.
constexpr qsizetype kOverlapCharacters = qsizetype(LLM::kOverlapTokens) * LLM::kTokenLength;

// The windows of a cleaned text for a window of at most `contextLimit`
// tokens of four characters, as many as the sliding token window makes and
// laid evenly at words (TextChunker::evenWordWindows), neighbours sharing
// `overlap` characters, never more than a quarter of a window.
std::vector<TextSpan> windowsOf(const QString& cleaned, const GraphemeBoundaries& characters,
                                int contextLimit, qsizetype overlap = kOverlapCharacters) {
    const qsizetype count = characters.count();
    if (count == 0)
        return {};
    const qsizetype length = qsizetype(LLM::chunkSize(count, contextLimit)) * LLM::kTokenLength;
    const qsizetype shared = std::clamp<qsizetype>(overlap, 0, length / 4);
    const qsizetype step = length - shared;
    const qsizetype windows = count <= length ? 1 : 1 + (count - length + step - 1) / step;
    return TextChunker::evenWordWindows(cleaned, characters, TextSpan{0, count}, windows, shared, length);
}

// What a character is likely to cost a tokenizer that falls back to bytes
// outside its vocabulary: a quarter of a token for ASCII (English runs about
// four characters a token), a token per UTF-8 byte for the rest. Only the
// proportions matter: the model's own count of a stretch scales them.
double estimatedTokens(QStringView character) {
    double tokens = 0;
    for (const char32_t code : character.toUcs4()) {
        if (code < 0x80)
            tokens += 1.0 / LLM::kTokenLength;
        else
            tokens += code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    }
    return tokens;
}

double estimatedTokens(const QString& text, const GraphemeBoundaries& characters, TextSpan span) {
    double estimate = 0;
    for (qsizetype i = span.first; i < span.last; ++i)
        estimate += estimatedTokens(characters.view(text, i, i + 1));
    return estimate;
}

// The designed overlap, in characters of a text the model makes `tokens`
// of: 60 of the model's own tokens, so a text that costs it more than a
// token per four characters (a denser script, a run of emoji) shares fewer
// characters. Never more than the designed 240 characters.
qsizetype overlapFor(qsizetype characterCount, std::optional<qint64> tokens) {
    if (!tokens || *tokens <= 0 || characterCount == 0)
        return kOverlapCharacters;
    const double perEstimate =
        static_cast<double>(*tokens) / (static_cast<double>(characterCount) / LLM::kTokenLength);
    return static_cast<qsizetype>(
        std::floor(static_cast<double>(kOverlapCharacters) / std::max(perEstimate, 1.0)));
}

// `window`, `tokens` of the model's own long, laid again as the fewest
// windows that each fit `budget` tokens, with a tenth to spare, spread by
// what each character is likely to cost (scaled so the window costs what the
// model counted): a passage of English next to a run of emoji families
// gives long windows of the one and short ones of the other, down to single
// characters. Neighbours share about the designed overlap's tokens, never
// more than a quarter of a window, so the overlap shrinks with the windows.
// They start that overlap before the end of `previous`, the window last
// taken, and end that overlap into `next`, the window still to come, rather
// than where the window started and ended, so none merely repeats a
// neighbour.
std::vector<TextSpan> recut(const QString& text, const GraphemeBoundaries& characters, TextSpan window,
                            qint64 tokens, qint64 budget, std::optional<TextSpan> previous,
                            std::optional<TextSpan> next) {
    const double estimate = estimatedTokens(text, characters, window);
    const double scale = estimate > 0 ? static_cast<double>(tokens) / estimate : 1.0;
    const double fitting = static_cast<double>(budget) * 0.9;
    return TextChunker::windowsWithin(
        text, characters, window, fitting, std::min<double>(LLM::kOverlapTokens, fitting / 4), previous, next,
        [scale](QStringView character) { return estimatedTokens(character) * scale; });
}

// A window taken to be sent, and the model's count of its tokens.
struct CountedWindow {
    TextSpan span;
    qint64 tokens = 0;
};

// Whether `inner` lies within `outer`.
bool liesWithin(TextSpan inner, TextSpan outer) {
    return inner.first >= outer.first && inner.last <= outer.last;
}

// The start of `window` moved on so that what it shares with `previous`,
// `shared` of the model's tokens, comes to no more than `allowed` of them,
// by what its characters likely cost: at the first word start there, or
// the first place outside a number or an address.
qsizetype startSharingAtMost(const QString& text, const GraphemeBoundaries& characters, TextSpan window,
                             TextSpan previous, qint64 shared, double allowed) {
    const TextSpan stretch{window.first, previous.last};
    const double estimate = estimatedTokens(text, characters, stretch);
    const double scale = estimate > 0 ? static_cast<double>(shared) / estimate : 1.0;
    // The first place from which the rest of the stretch costs `allowed` or less.
    qsizetype from = stretch.last;
    double cost = 0;
    while (from > stretch.first) {
        const double character = estimatedTokens(characters.view(text, from - 1, from)) * scale;
        if (cost + character > allowed)
            break;
        cost += character;
        --from;
    }
    const CutPoints cuts(text, characters);
    if (std::optional<qsizetype> start = cuts.firstStart(from, stretch.last)) {
        // Whitespace where the two meet belongs to neither.
        while (*start < window.last - 1 && cuts.isWhitespace(*start))
            ++*start;
        return *start;
    }
    // The whole stretch lies inside one number or address: share it whole.
    const std::optional<TextSpan> token = cuts.tokenSplitAt(from);
    return token && token->first >= window.first ? token->first : window.first;
}

// The windows, each counted by the model itself: one that holds more tokens
// than a chunk may have (a passage in a denser script, code, a table of
// numbers) is cut again into windows that fit, until all do or one cannot
// be cut further (the model then refuses it). Each shares with the one
// before at most the designed overlap of the model's tokens and a quarter
// of either (it starts later where it would share more), and none lies
// within another. As laid when the model cannot count.
QCoro::Task<QStringList> fitWindows(std::shared_ptr<LanguageModel> model, QString text,
                                    std::shared_ptr<const GraphemeBoundaries> characters,
                                    std::vector<TextSpan> windows, std::optional<qint64> budget,
                                    StopFlag stop) {
    const auto windowText = [&](TextSpan span) {
        return characters->view(text, span.first, span.last).toString();
    };
    QStringList chunks;
    if (!budget) {
        for (const TextSpan& window : windows)
            chunks.append(windowText(window));
        co_return chunks;
    }
    std::deque<TextSpan> pending(windows.begin(), windows.end());
    std::vector<CountedWindow> taken;
    while (!pending.empty()) {
        if (stop.isStopped())
            throw LLMError(LLMErrorCase::processingStopped);
        const TextSpan window = pending.front();
        pending.pop_front();
        if (!taken.empty() && liesWithin(window, taken.back().span))
            continue;
        const std::optional<qint64> tokens = co_await model->countTokens(windowText(window));
        std::vector<TextSpan> parts;
        if (tokens && *tokens > *budget) {
            const std::optional<TextSpan> previous =
                taken.empty() ? std::nullopt : std::optional<TextSpan>(taken.back().span);
            const std::optional<TextSpan> next =
                pending.empty() ? std::nullopt : std::optional<TextSpan>(pending.front());
            parts = recut(text, *characters, window, *tokens, *budget, previous, next);
        }
        // Every part must be shorter than the window, so cutting again ends;
        // a window of one character too many tokens is sent as it is.
        const bool cut = !parts.empty() && std::all_of(parts.begin(), parts.end(), [&](const TextSpan& part) {
            return part.length() < window.length();
        });
        if (cut) {
            KLOG(LogLevel::kDetail, QString::fromLatin1(LLMTexts::kWindowTooLong)
                                        .arg(window.length())
                                        .arg(*tokens)
                                        .arg(*budget)
                                        .arg(parts.size()));
            pending.insert(pending.begin(), parts.begin(), parts.end());
            continue;
        }
        CountedWindow counted{window, tokens.value_or(*budget)};
        // A window the one before lies within takes its place.
        while (!taken.empty() && liesWithin(taken.back().span, window))
            taken.pop_back();
        if (!taken.empty() && window.first < taken.back().span.last) {
            // What it shares with the window before may come to 60 of the
            // model's tokens, a quarter of that window, and a quarter of what
            // this one keeps: a third of what it holds besides.
            const CountedWindow& previous = taken.back();
            std::optional<qint64> shared =
                co_await model->countTokens(windowText(TextSpan{window.first, previous.span.last}));
            const qint64 own = std::max<qint64>(counted.tokens - shared.value_or(0), 0);
            const double allowed =
                std::min({static_cast<double>(LLM::kOverlapTokens), static_cast<double>(previous.tokens) / 4,
                          static_cast<double>(own) / 3});
            bool moved = false;
            // Counted again after each move: the estimate spreads the count
            // over the stretch only roughly.
            while (shared && static_cast<double>(*shared) > allowed) {
                const qsizetype start =
                    startSharingAtMost(text, *characters, counted.span, previous.span, *shared, allowed);
                if (start <= counted.span.first)
                    break;
                counted.span.first = start;
                moved = true;
                if (start >= previous.span.last)
                    break;
                shared = co_await model->countTokens(windowText(TextSpan{start, previous.span.last}));
            }
            if (moved) {
                const std::optional<qint64> left = co_await model->countTokens(windowText(counted.span));
                counted.tokens = left.value_or(counted.tokens);
            }
        }
        taken.push_back(counted);
    }
    for (const CountedWindow& window : taken)
        chunks.append(windowText(window.span));
    co_return chunks;
}

QCoro::Task<QList<LLM::ResponsePacket>> processChunks(std::shared_ptr<LanguageModel> model, QString content,
                                                      std::optional<int> contextLimit, StopFlag stop,
                                                      ChunkTokenCallback endpointCall) {
    if (stop.isStopped())
        throw LLMError(LLMErrorCase::processingStopped);

    QString cleaned = LLM::cleanText(content);
    if (!contextLimit) {
        // Sized for the model's real context, so no prompt is cut short.
        const int limit = co_await model->chunkTokenLimit(cleaned);
        if (stop.isStopped())
            throw LLMError(LLMErrorCase::processingStopped);
        contextLimit = limit;
    }
    auto characters = std::make_shared<const GraphemeBoundaries>(cleaned);
    // A model that counts its own tokens has the overlap measured in them.
    std::optional<qint64> budget;
    std::optional<qint64> textTokens;
    if (characters->count() > 0) {
        budget = co_await model->chunkTokenBudget();
        if (budget)
            textTokens = co_await model->countTokens(cleaned);
        if (stop.isStopped())
            throw LLMError(LLMErrorCase::processingStopped);
    }
    std::vector<TextSpan> windows =
        windowsOf(cleaned, *characters, *contextLimit, overlapFor(characters->count(), textTokens));
    QCoro::Task<QStringList> fitting =
        fitWindows(model, std::move(cleaned), std::move(characters), std::move(windows), budget, stop);
    const QStringList chunks = co_await std::move(fitting);
    const ChunkTokenCallback forward = [stop, endpointCall](QString piece, int chunk) {
        return forwardPiece(stop, endpointCall, std::move(piece), chunk);
    };

    QList<LLM::ResponsePacket> packets;
    const auto count = chunks.size();
    for (qsizetype i = 0; i < count; ++i) {
        KLOG_WITH(LLMTexts::kJoined, LogLevel::kDetail, LLMTexts::kProcessingChunk, i, "/", count);
        if (stop.isStopped())
            throw LLMError(LLMErrorCase::processingStopped);

        GeneratedAnswer answer;
        std::exception_ptr failure;
        try {
            answer = co_await model->generateAnswer(chunks[i], static_cast<int>(i), forward);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            const bool stopped = stop.isStopped() && failureIs<LLMError>(failure);
            if (!stopped)
                KLOG(LogLevel::kFailure,
                     QString::fromLatin1(LLMTexts::kFailedToProcessChunk) + QString::number(i) + u':',
                     failure);
            std::rethrow_exception(failure);
        }
        packets.append(LLM::ResponsePacket{answer.text, chunks[i], answer.isCut()});
        KLOG_WITH(LLMTexts::kJoined, LogLevel::kCompletion, LLMTexts::kFinishedProcessingChunk, i, ", ",
                  answer.text);
    }
    co_return packets;
}

QCoro::Task<QList<EmbeddedChunk>> embed(std::shared_ptr<LanguageModel> model, QString text, int maxLength) {
    co_return co_await model->getEmbeddings(std::move(text), maxLength);
}

} // namespace

LLM::LLM(std::shared_ptr<LanguageModel> languageModel)
    : m_languageModel(std::move(languageModel)) {}

void LLM::streamResponse(QString prompt, TokenCallback onToken, CompletionCallback onComplete) const {
    // Detached: the task owns its arguments and a reference to the model.
    startDetached(runStream(m_languageModel, std::move(prompt), std::move(onToken), std::move(onComplete)),
                  "Streaming a response failed:");
}

void LLM::streamGeneration(QString prompt, TokenCallback onToken, GenerationCallback onComplete) const {
    startDetached(
        runGeneration(m_languageModel, std::move(prompt), std::move(onToken), std::move(onComplete)),
        "Streaming a generation failed:");
}

QCoro::Task<QList<LLM::ResponsePacket>> LLM::chunkAndProcess(QString content, int /*chunksAlreadyProcessed*/,
                                                             StopFlag stopProcessing,
                                                             ChunkTokenCallback endpointCall) const {
    return processChunks(m_languageModel, std::move(content), std::nullopt, std::move(stopProcessing),
                         std::move(endpointCall));
}

QCoro::Task<QList<LLM::ResponsePacket>> LLM::chunkAndProcess(QString content, int contextLimit,
                                                             int /*chunksAlreadyProcessed*/,
                                                             StopFlag stopProcessing,
                                                             ChunkTokenCallback endpointCall) const {
    return processChunks(m_languageModel, std::move(content), contextLimit, std::move(stopProcessing),
                         std::move(endpointCall));
}

QCoro::Task<QList<EmbeddedChunk>> LLM::getEmbeddings(QString text, int maxLength) const {
    return embed(m_languageModel, std::move(text), maxLength);
}

namespace {

// Where a run of full stops stands: its groups of stops in a row, which
// whitespace alone may separate (". . .", dot leaders), and whether a
// character other than whitespace touches its first or its last stop.
struct StopRun {
    struct Group {
        qsizetype first;
        qsizetype last;
        [[nodiscard]] qsizetype length() const { return last - first; }
    };
    std::vector<Group> groups;
    bool attachedBefore = false;
    bool attachedAfter = false;

    [[nodiscard]] qsizetype end() const { return groups.back().last; }

    static StopRun at(QStringView text, qsizetype first) {
        StopRun run;
        qsizetype at = first;
        while (true) {
            const qsizetype start = at;
            while (at < text.size() && text[at] == u'.')
                ++at;
            run.groups.push_back(Group{start, at});
            qsizetype next = at;
            while (next < text.size() && text[next].isSpace())
                ++next;
            if (next == at || next == text.size() || text[next] != u'.')
                break;
            at = next;
        }
        run.attachedBefore = first > 0 && !text[first - 1].isSpace();
        run.attachedAfter = run.end() < text.size() && !text[run.end()].isSpace();
        return run;
    }
};

// The stops a word keeps at its end, followed by whitespace: two are one
// sentence's end ("years.. The"), six or more an ellipsis ("waited......").
QStringView stopsEndingAWord(QStringView stops) {
    if (stops.size() == 2)
        return stops.first(1);
    if (stops.size() >= 6)
        return u"...";
    return stops;
}

// Builds the cleaned text. A separator stands for whitespace and stops that
// are no part of a word: it takes the place of the whitespace already written
// before it and of the whitespace after it, and becomes one whitespace
// character (a line feed where one stood) between two words, nothing at the
// start or the end of the text.
class CleanedText final {
public:
    explicit CleanedText(QStringView text)
        : m_text(text) {
        m_out.reserve(text.size());
    }

    void append(QStringView piece) { m_out += piece; }
    void append(QChar character) { m_out += character; }

    // A separator for the stops [first, last), whose neighbours are
    // whitespace or words; returns where the text goes on.
    qsizetype separate(qsizetype first, qsizetype last) {
        QString whitespace;
        while (!m_out.isEmpty() && m_out.back().isSpace()) {
            whitespace.prepend(m_out.back());
            m_out.chop(1);
        }
        for (qsizetype i = first; i < last; ++i) {
            if (m_text[i].isSpace())
                whitespace += m_text[i];
        }
        while (last < m_text.size() && m_text[last].isSpace())
            whitespace += m_text[last++];
        if (m_out.isEmpty() || last == m_text.size())
            return last;
        if (whitespace.contains(u'\n'))
            m_out += u'\n';
        else
            m_out += whitespace.isEmpty() ? QChar(u' ') : whitespace.front();
        return last;
    }

    [[nodiscard]] QString take() { return std::move(m_out); }

private:
    QStringView m_text;
    QString m_out;
};

} // namespace

QString LLM::cleanText(const QString& text) {
    const QStringView view(text);
    CleanedText cleaned(view);
    qsizetype i = 0;
    while (i < view.size()) {
        if (view[i] != u'.') {
            cleaned.append(view[i++]);
            continue;
        }
        const StopRun run = StopRun::at(view, i);
        const auto stops = [&](const StopRun::Group& group) {
            return view.sliced(group.first, group.length());
        };
        if (run.groups.size() == 1) {
            const StopRun::Group& group = run.groups.front();
            const bool followedBySpace = !run.attachedAfter && run.end() < view.size();
            if (group.length() >= 6 && !(run.attachedBefore && !run.attachedAfter)) {
                // Between words, or before one: a separator ("Loading......done",
                // "Introduction............1").
                i = cleaned.separate(group.first, group.last);
                continue;
            }
            if (followedBySpace || (run.attachedBefore && group.length() >= 6))
                cleaned.append(stopsEndingAWord(stops(group)));
            else
                cleaned.append(stops(group));
            i = run.end();
            continue;
        }
        // Stops set apart by whitespace. One touching a word at either end of
        // the run is that word's ("U.S. .NET", "as .txt. .csv"); the others
        // are leaders, which give way to a separator.
        const std::size_t firstLeader = run.attachedBefore ? 1 : 0;
        const std::size_t endLeader = run.groups.size() - (run.attachedAfter ? 1 : 0);
        if (firstLeader >= endLeader) {
            cleaned.append(view.sliced(i, run.end() - i));
            i = run.end();
            continue;
        }
        if (run.attachedBefore)
            cleaned.append(stopsEndingAWord(stops(run.groups.front())));
        // From the end of the word's stops, so the whitespace after them counts.
        const qsizetype leadersFirst =
            run.attachedBefore ? run.groups.front().last : run.groups[firstLeader].first;
        qsizetype leadersLast = run.groups[endLeader - 1].last;
        // Stops before a word go with the separator when they are a run of
        // six or more ("...... done"), else they are the word's (".NET").
        const bool keepsLast = run.attachedAfter && run.groups.back().length() < 6;
        if (run.attachedAfter && !keepsLast)
            leadersLast = run.end();
        i = cleaned.separate(leadersFirst, leadersLast);
        if (keepsLast) {
            cleaned.append(stops(run.groups.back()));
            i = run.end();
        }
    }
    return cleaned.take();
}

int LLM::chunkSize(qsizetype characterCount, int contextLimit) {
    const qsizetype tokens = characterCount / kTokenLength;
    if (characterCount < kOneWindowLimit) {
        // Every character counts: the estimate rounded down would leave the
        // last few for a second window that repeats most of the first.
        const qsizetype covering = (characterCount + kTokenLength - 1) / kTokenLength;
        return static_cast<int>(std::min<qsizetype>(covering, contextLimit));
    }
    const double windows = characterCount < kTwoWindowLimit ? 2.0 : 3.0;
    const double covering =
        std::ceil((static_cast<double>(tokens) + kOverlapTokens * (windows - 1)) / windows);
    return static_cast<int>(std::min(covering, static_cast<double>(contextLimit)));
}

QStringList LLM::processingChunks(const QString& content, int contextLimit) {
    return chunksOfCleanedText(cleanText(content), contextLimit);
}

QStringList LLM::chunksOfCleanedText(const QString& cleaned, int contextLimit) {
    const GraphemeBoundaries characters(cleaned);
    QStringList chunks;
    for (const TextSpan& window : windowsOf(cleaned, characters, contextLimit))
        chunks.append(characters.view(cleaned, window.first, window.last).toString());
    return chunks;
}

} // namespace kavro
