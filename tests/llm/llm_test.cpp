#include "foundation/log.h"
#include "llama_test_server.h"
#include "llm/grapheme_boundaries.h"
#include "llm/llama_wire_format.h"
#include "llm/llm.h"
#include "llm/llm_texts.h"
#include "llm/sllama_client.h"
#include "scripted_model.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <string>

using namespace kavro;
using kavro::test::ScriptedModel;

namespace {

QString repeated(const QString& unit, qsizetype count) {
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += unit;
    return text;
}

// Distinct characters, so a chunk's place in the text is visible.
QString letters(qsizetype count) {
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += QChar(u'a' + static_cast<char16_t>(i % 26));
    return text;
}

struct ProcessRun {
    QList<LLM::ResponsePacket> packets;
    std::exception_ptr error;
    std::vector<std::pair<QString, int>> pieces;
};

QCoro::Task<ProcessRun> process(LLM llm, QString content, int contextLimit, StopFlag stop,
                                std::function<void(const QString&, int)> onPiece = {}) {
    ProcessRun run;
    auto pieces = std::make_shared<std::vector<std::pair<QString, int>>>();
    // Built outside the co_await: g++ 12 destroys a capturing closure that is a
    // temporary of a co_await expression twice.
    ChunkTokenCallback onToken = chunkTokenCallback([pieces, onPiece](QString piece, int chunk) {
        pieces->emplace_back(piece, chunk);
        if (onPiece)
            onPiece(piece, chunk);
    });
    try {
        run.packets =
            co_await llm.chunkAndProcess(std::move(content), contextLimit, 5, stop, std::move(onToken));
    } catch (...) {
        run.error = std::current_exception();
    }
    run.pieces = *pieces;
    co_return run;
}

bool isProcessingStopped(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LLM::LLMError& e) {
        return e.errorCase() == LLM::LLMErrorCase::processingStopped && e.errorPrefix() == 150 &&
               e.errorCode() == 0;
    } catch (...) {
        return false;
    }
}

QString messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

// --- cleaning and sizing ------------------------------------------------------

// Runs of full stops are tidied, but whitespace stays where it stood, so no
// two words run together: a run of stops becomes one separator, never
// nothing, and the stops of abbreviations and extensions stay.
TEST(LLMCleanText, TidiesRunsOfStopsAndKeepsWordsApart) {
    const std::vector<std::pair<QString, QString>> cases{
        // A double stop before whitespace is one stop.
        {"a.. b", "a. b"},
        {"every two years.. The operator", "every two years. The operator"},
        {"a..\nb", "a.\nb"},
        {"a..\u00A0b", "a.\u00A0b"},
        {"end.. ", "end. "},
        // An ellipsis is no double stop.
        {"We are not there yet... but the curve", "We are not there yet... but the curve"},
        {"wrote... \"cheaper", "wrote... \"cheaper"},
        {"Wait.... What", "Wait.... What"},
        // Spaced stops (leaders) give way to one whitespace character, a line
        // feed where one stood, however many there are.
        {"a . . b", "a b"},
        {"Intro . . . . 5", "Intro 5"},
        {"Intro . .\n5", "Intro\n5"},
        {"Chapter 1 . . . . . 12", "Chapter 1 12"},
        {"Intro .\n. . 5", "Intro\n5"},
        {"the end. . . Next", "the end. Next"},
        // The stops of abbreviations and extensions are no leaders.
        {"the U.S. .NET was", "the U.S. .NET was"},
        {"Save as .txt. .csv", "Save as .txt. .csv"},
        {"a. .b", "a. .b"},
        // Six stops or more in a row: one separator between words, an
        // ellipsis after one, nothing at the ends of the text.
        {"Loading......done.", "Loading done."},
        {"Loading.......done.", "Loading done."},
        {"Introduction............1", "Introduction 1"},
        {"Contents...... 5", "Contents... 5"},
        {"Intro ...... 5", "Intro 5"},
        {"Intro\n............ 5", "Intro\n5"},
        {"see ......done", "see done"},
        {"Contents...... . . . 5", "Contents... 5"},
        {"......", ""},
        {".......", ""},
        {"...... ", ""},
        // Stops inside words and numbers are left alone.
        {"Keep. This.", "Keep. This."},
        {"3.14 NOK at https://example.org/a..b", "3.14 NOK at https://example.org/a..b"},
    };
    for (const auto& [text, cleaned] : cases)
        EXPECT_EQ(LLM::cleanText(text).toStdString(), cleaned.toStdString()) << text.toStdString();
}

TEST(LLMChunkSize, OneTwoOrThreeWindowsWithinTheContext) {
    struct Case {
        qsizetype characters;
        int contextLimit;
        int tokens;
    };
    const std::vector<Case> cases{
        // One window for the whole text: every character counted, so no
        // second window repeats most of the first.
        {0, 4068, 0},
        {481, 4068, 121},
        {3199, 100000, 800},
        // Never more than the context allows.
        {100, 10, 10},
        {3199, 100, 100},
        {3200, 100000, 430},
        {3200, 300, 300},
        {6399, 100000, 830},
        {6400, 100000, 574},
        {6400, 500, 500},
        {100000, 4068, 4068},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LLM::chunkSize(c.characters, c.contextLimit), c.tokens)
            << c.characters << "/" << c.contextLimit;
}

TEST(LLMProcessingChunks, CleanedTextCutIntoOverlappingWindows) {
    const QString text = letters(3200);
    EXPECT_EQ(LLM::processingChunks(text, 100000), (QStringList{text.left(1720), text.mid(1480)}));
    // Cleaning comes first: the removed stops do not count.
    EXPECT_EQ(LLM::processingChunks(text + QStringLiteral(" . . ......"), 100000),
              (QStringList{text.left(1720), text.mid(1480)}));
    // Characters, not code units: 3,200 accented letters written with combining marks.
    const QString accented = repeated(QStringLiteral("e\u0301"), 3200);
    const QStringList windows = LLM::processingChunks(accented, 100000);
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0], accented.left(2 * 1720));

    EXPECT_TRUE(LLM::processingChunks(QString(), 4068).isEmpty());
    EXPECT_TRUE(LLM::processingChunks(QStringLiteral("......"), 4068).isEmpty());
    // Too short for a window larger than the overlap: still one chunk, not nothing.
    EXPECT_EQ(LLM::processingChunks(QStringLiteral("Short note.. here"), 4068),
              QStringList{"Short note. here"});
}

// --- chunk-and-process --------------------------------------------------------

TEST(LLMChunkAndProcess, SendsEveryChunkInOrderAndLogs) {
    LogCapture capture;
    auto model = std::make_shared<ScriptedModel>();
    const QString text = letters(3200);
    const ProcessRun run = test::await(process(LLM(model), text, 100000, StopFlag()));

    ASSERT_FALSE(run.error) << messageOf(run.error).toStdString();
    ASSERT_EQ(model->calls.size(), 2u);
    EXPECT_EQ(model->calls[0].prompt, text.left(1720));
    EXPECT_EQ(model->calls[1].prompt, text.mid(1480));
    EXPECT_EQ(model->calls[0].chunk, 0); // chunks already processed (5) change nothing
    EXPECT_EQ(model->calls[1].chunk, 1);
    EXPECT_EQ(run.packets, (QList<LLM::ResponsePacket>{{"Summary|1720", text.left(1720)},
                                                       {"Summary|1720", text.mid(1480)}}));
    const std::vector<std::pair<QString, int>> pieces{{"Sum", 0}, {"mary", 0}, {"|1720", 0},
                                                      {"Sum", 1}, {"mary", 1}, {"|1720", 1}};
    EXPECT_EQ(run.pieces, pieces);

    EXPECT_EQ(capture.messages(),
              (QStringList{"Processing Chunk 0/2", "Finished Processing chunk 0, Summary|1720",
                           "Processing Chunk 1/2", "Finished Processing chunk 1, Summary|1720"}));
    EXPECT_TRUE(capture.contains(QStringLiteral("Processing Chunk 0/2"), 5));
    EXPECT_TRUE(capture.contains(QStringLiteral("Finished Processing chunk 1, Summary|1720"), 4));
}

TEST(LLMChunkAndProcess, TheShortFormAsksTheModelForItsLimit) {
    auto model = std::make_shared<ScriptedModel>();
    model->limit = 300;
    const LLM llm(model);
    const auto packets =
        test::await(llm.chunkAndProcess(letters(3200) + QStringLiteral(" ......"), 0, StopFlag(), {}));
    // 800 tokens need four windows of at most 300 sharing 60: four of 245,
    // spread evenly (characters 0, 740, 1,480 and 2,220 on).
    ASSERT_EQ(packets.size(), 4);
    for (qsizetype i = 0; i < 4; ++i)
        EXPECT_EQ(packets[i].chunk, letters(3200).mid(740 * i, 980)) << i;
    // Asked once, about the cleaned text.
    EXPECT_EQ(model->limitsAskedFor, QStringList{letters(3200)});
}

// English, then a passage in a script that takes a token or more a
// character, then English again; every sentence numbered, so each window's
// place in the text is plain.
QString mixedDensityText() {
    QString text;
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("Offshore wind farm %1 grows larger every year. ").arg(i);
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("\u6D6E\u4F53\u5F0F\u98A8\u529B%1\u767A\u96FB\u306F\u6D77\u306E\u4E0A\u3067"
                               "\u5B89\u5B9A\u3057\u305F\u3002 ")
                    .arg(i);
    for (int i = 50; i < 100; ++i)
        text += QStringLiteral("Offshore wind farm %1 grows larger every year. ").arg(i);
    return text.trimmed();
}

// A model that counts its own tokens has each window counted: a window of
// the dense passage, far over what a chunk may have, is laid again as
// windows that fit, and the text is still covered in order, each window
// sharing only the designed overlap with the one before.
TEST(LLMChunkAndProcess, AWindowTheModelCountsAsTooLongIsCutAgainUntilItFits) {
    const LogCapture capture;
    auto model = std::make_shared<ScriptedModel>();
    model->limit = 600; // windows of at most 2,400 characters
    model->tokenBudget = 700;
    model->countOf = test::byteFallbackTokens;
    const QString text = mixedDensityText();
    const ProcessRun run = test::await(process(LLM(model), text, 600, StopFlag()));
    ASSERT_FALSE(run.error) << messageOf(run.error).toStdString();

    ASSERT_GT(model->calls.size(), 3u);
    qsizetype covered = 0;
    for (const auto& call : model->calls) {
        EXPECT_LE(test::byteFallbackTokens(call.prompt), 700) << call.prompt.toStdString();
        const qsizetype start = text.indexOf(call.prompt, std::max<qsizetype>(covered - 300, 0));
        ASSERT_GE(start, 0) << "not a stretch of the text: " << call.prompt.toStdString();
        EXPECT_LE(start, covered + 1) << "a gap before " << call.prompt.toStdString();
        const qsizetype shared = covered - start;
        EXPECT_LE(shared, 241) << call.prompt.toStdString();
        EXPECT_LT(2 * shared, call.prompt.size()) << "mostly overlap: " << call.prompt.toStdString();
        covered = start + call.prompt.size();
    }
    EXPECT_EQ(covered, text.size());
    EXPECT_GE(capture.countStartingWith(QStringLiteral("A window of "), LogLevel::kDetail), 1);

    // A model that cannot count gets the windows as laid.
    auto uncounted = std::make_shared<ScriptedModel>();
    uncounted->limit = 600;
    ASSERT_FALSE(test::await(process(LLM(uncounted), text, 600, StopFlag())).error);
    EXPECT_EQ(uncounted->calls.size(), LLM::processingChunks(text, 600).size());
    EXPECT_TRUE(uncounted->countsAskedFor.isEmpty());
}

// Dense text of every kind is cut again until each window fits, down to
// single characters, and the overlap shrinks with the windows: neighbours
// share less than half of either's tokens, and no window starts or ends
// inside an address.
TEST(LLMChunkAndProcess, DenseWindowsAreCutDownToCharactersAndKeepAddressesWhole) {
    // Every family, sentence and address different, so each window's place is plain.
    const auto tonedFamilies = [](int count) { // 30 tokens each
        QString text;
        for (int i = 0; i < count; ++i) {
            const auto tone = [](int n) { return char32_t(0x1F3FB + n % 5); };
            text += QString::fromUcs4(std::u32string{U'\U0001F468', tone(i), U'\u200D', U'\U0001F469',
                                                     tone(i / 5), U'\u200D', U'\U0001F467', tone(i / 25)}
                                          .c_str());
        }
        return text;
    };
    const auto families = [](int count) { // 25 tokens each
        const char32_t members[] = {U'\U0001F468', U'\U0001F469', U'\U0001F467', U'\U0001F466'};
        QString text;
        for (int i = 0; i < count; ++i)
            text += QString::fromUcs4(std::u32string{members[i % 4], U'\u200D', members[i / 4 % 4], U'\u200D',
                                                     members[i / 16 % 4], U'\u200D', members[i / 64 % 4]}
                                          .c_str());
        return text;
    };
    const auto numbered = [](const char16_t* sentence, int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += QString::fromUtf16(sentence).arg(i);
        return text;
    };
    const struct {
        const char* name;
        QString text;
        qint64 budget;
    } cases[] = {
        {"150 families with skin tones", tonedFamilies(150), 800},
        {"150 families with skin tones, a larger context", tonedFamilies(150), 3056},
        {"100 families joined without tones", families(100), 800},
        {"families between English",
         numbered(u"The farm %1 grew. ", 40) + tonedFamilies(150) + numbered(u" The grid %1 grew.", 40), 800},
        {"addresses in Japanese",
         numbered(u"詳細はhttps://example.org/ja/a%1.b?x=1.5を参照。報告はexample.org/zh/r%1.htmlにある。",
                  40),
         800},
        {"one family over the budget", tonedFamilies(1), 20},
    };
    static const QRegularExpression addresses(
        QStringLiteral(R"((https://)?example\.org/[a-z/.?=0-9]*[a-z0-9])"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = std::make_shared<ScriptedModel>();
        model->limit = 2750;
        model->tokenBudget = c.budget;
        model->countOf = test::byteFallbackTokens;
        ASSERT_FALSE(test::await(process(LLM(model), c.text, 2750, StopFlag())).error);
        ASSERT_FALSE(model->calls.empty());
        std::vector<std::pair<qsizetype, qsizetype>> tokens;
        for (auto found = addresses.globalMatch(c.text); found.hasNext();) {
            const QRegularExpressionMatch match = found.next();
            tokens.emplace_back(match.capturedStart(), match.capturedEnd());
        }
        qsizetype covered = 0;
        qint64 previousTokens = 0;
        for (const auto& call : model->calls) {
            const QString& window = call.prompt;
            const qint64 tokenCount = test::byteFallbackTokens(window);
            if (GraphemeBoundaries(window).count() > 1) {
                EXPECT_LE(tokenCount, c.budget) << window.toStdString();
            }
            const qsizetype start = c.text.indexOf(window, std::max<qsizetype>(covered - 300, 0));
            ASSERT_GE(start, 0) << window.toStdString();
            EXPECT_LE(start, covered + 1) << "a gap before " << window.toStdString();
            const qint64 shared =
                start < covered ? test::byteFallbackTokens(c.text.mid(start, covered - start)) : 0;
            EXPECT_LT(2 * shared, tokenCount) << "mostly overlap: " << window.toStdString();
            EXPECT_LT(2 * shared, std::max<qint64>(previousTokens, 1)) << window.toStdString();
            for (const auto& [first, last] : tokens) {
                for (const qsizetype edge : {start, start + window.size()})
                    EXPECT_FALSE(first < edge && edge < last)
                        << "inside an address: " << window.toStdString();
            }
            covered = start + window.size();
            previousTokens = tokenCount;
        }
        EXPECT_EQ(covered, c.text.size());
    }
}

// Below 3,200 characters a text is one window, however close to a multiple
// of four tokens it is.
TEST(LLMProcessingChunks, ATextThatFitsOneWindowIsOneChunk) {
    for (const qsizetype length : {244, 245, 481, 1000, 3199}) {
        const QString text = repeated(QStringLiteral("Wind farms grow offshore. "), 200).left(length);
        EXPECT_EQ(LLM::processingChunks(text, 4068), QStringList{text}) << length;
    }
}

TEST(LLMChunkAndProcess, ShortContentIsOneChunk) {
    auto model = std::make_shared<ScriptedModel>();
    const ProcessRun run =
        test::await(process(LLM(model), QStringLiteral("A short meeting note."), 4068, StopFlag()));
    ASSERT_FALSE(run.error);
    ASSERT_EQ(run.packets.size(), 1);
    EXPECT_EQ(run.packets[0].chunk, "A short meeting note.");
    EXPECT_TRUE(test::await(process(LLM(model), QString(), 4068, StopFlag())).packets.isEmpty());
    EXPECT_EQ(model->calls.size(), 1u);
}

TEST(LLMChunkAndProcess, AStopFlagSetBeforehandStopsWithoutAWord) {
    LogCapture capture;
    auto model = std::make_shared<ScriptedModel>();
    StopFlag stop;
    stop.stop();
    const ProcessRun run = test::await(process(LLM(model), letters(3200), 4068, stop));
    EXPECT_TRUE(isProcessingStopped(run.error));
    EXPECT_TRUE(model->calls.empty());
    EXPECT_TRUE(capture.messages().isEmpty());
}

TEST(LLMChunkAndProcess, AStopDuringAChunkEndsItAndSendsNoMore) {
    LogCapture capture;
    auto model = std::make_shared<ScriptedModel>();
    StopFlag stop;
    const ProcessRun run = test::await(
        process(LLM(model), letters(7000), 100000, stop, [stop](const QString&, int) { stop.stop(); }));
    EXPECT_TRUE(isProcessingStopped(run.error));
    EXPECT_EQ(model->calls.size(), 1u);
    EXPECT_EQ(run.pieces.size(), 1u);
    EXPECT_EQ(model->piecesSent, 2); // the stop ended the generation at its next piece, not the third
    EXPECT_EQ(capture.countStartingWith(QString::fromLatin1(LLMTexts::kFailedToProcessChunk)), 0);
}

TEST(LLMChunkAndProcess, AModelFailureEndsTheRunAndIsLogged) {
    LogCapture capture;
    auto model = std::make_shared<ScriptedModel>();
    model->failingCall = 1;
    const ProcessRun run = test::await(process(LLM(model), letters(7000), 100000, StopFlag()));

    ASSERT_TRUE(run.error);
    EXPECT_EQ(messageOf(run.error), "the model failed");
    EXPECT_TRUE(run.packets.isEmpty());
    EXPECT_EQ(model->calls.size(), 2u); // the third chunk is never sent
    EXPECT_TRUE(capture.contains(QStringLiteral("Processing Chunk 0/3"), 5));
    EXPECT_TRUE(capture.contains(QStringLiteral("Finished Processing chunk 0, Summary|") +
                                     QString::number(model->calls[0].prompt.size()),
                                 4));
    EXPECT_TRUE(capture.contains(QStringLiteral("Failed to process chunk 1: the model failed"), 1));
    EXPECT_FALSE(capture.contains(QStringLiteral("Processing Chunk 2/3")));
}

// --- streaming one prompt -----------------------------------------------------

struct StreamOutcome {
    int completions = 0;
    QString answer;
    std::exception_ptr error;
    QStringList pieces;
};

QCoro::Task<void> recordCompletion(std::shared_ptr<StreamOutcome> outcome, QString answer,
                                   std::exception_ptr error) {
    ++outcome->completions;
    outcome->answer = std::move(answer);
    outcome->error = std::move(error);
    co_return;
}

TEST(LLMStreamResponse, CompletesExactlyOnce) {
    struct Case {
        const char* name;
        int failingCall;
        bool tokenFails;
        QString answer;
        QStringList pieces;
        QString error;
    };
    const std::vector<Case> cases{
        {"success", -1, false, "Summary|6", {"Sum", "mary", "|6"}, {}},
        {"model failure", 0, false, {}, {"Sum"}, "the model failed"},
        {"token callback failure", -1, true, {}, {"Sum"}, "no more"},
    };
    for (const auto& c : cases) {
        auto model = std::make_shared<ScriptedModel>();
        model->failingCall = c.failingCall;
        auto outcome = std::make_shared<StreamOutcome>();
        const bool tokenFails = c.tokenFails;

        LLM(model).streamResponse(QStringLiteral("prompt"),
                                  tokenCallback([outcome, tokenFails](QString piece) {
                                      outcome->pieces.append(piece);
                                      if (tokenFails)
                                          throw std::runtime_error("no more");
                                  }),
                                  [outcome](QString answer, std::exception_ptr error) {
                                      return recordCompletion(outcome, std::move(answer), std::move(error));
                                  });
        EXPECT_EQ(outcome->completions, 0) << c.name << ": returns before the model answers";
        EXPECT_TRUE(outcome->pieces.isEmpty()) << c.name;

        test::waitUntil([&] { return outcome->completions > 0; });
        test::processEventsFor(std::chrono::milliseconds(20));
        EXPECT_EQ(outcome->completions, 1) << c.name;
        EXPECT_EQ(outcome->answer, c.answer) << c.name;
        EXPECT_EQ(outcome->pieces, c.pieces) << c.name;
        if (c.error.isEmpty())
            EXPECT_FALSE(outcome->error) << c.name;
        else
            EXPECT_EQ(messageOf(outcome->error), c.error) << c.name;
    }
}

// --- embeddings ---------------------------------------------------------------

TEST(LLMGetEmbeddings, PassesTheModelsAnswerThrough) {
    auto model = std::make_shared<ScriptedModel>();
    model->embeddings = {{QStringLiteral("one"), {0.5, 1.0}}, {QStringLiteral("two"), {-1.0}}};
    const LLM llm(model);
    EXPECT_EQ(test::await(llm.getEmbeddings(QStringLiteral("one\ntwo"), 512)), model->embeddings);
    model->failEmbeddings = true;
    EXPECT_THROW((void)test::await(llm.getEmbeddings(QStringLiteral("one"), 512)), std::runtime_error);
}

// --- against a real server ----------------------------------------------------

// A model that streams its answers from the llama.cpp server, as the local
// model does: enough to see a stop reach the network.
class ServerModel final : public LanguageModel {
public:
    explicit ServerModel(sllama::Client client)
        : m_client(std::move(client)) {}

    [[nodiscard]] QString name() const override { return QStringLiteral("Server"); }
    [[nodiscard]] int contextLimit() const override { return 4068; }
    QCoro::Task<QString> generateResponse(QString prompt, int chunk, ChunkTokenCallback onToken) override {
        return generate(m_client, std::move(prompt), chunk, std::move(onToken));
    }
    QCoro::Task<QString> generateResponse(QString prompt, TokenCallback onToken) override {
        return generate(m_client, std::move(prompt), 0,
                        [onToken](QString piece, int) { return onToken(std::move(piece)); });
    }
    QCoro::Task<QList<EmbeddedChunk>> getEmbeddings(QString, int) override { return noEmbeddings(); }

private:
    static QCoro::Task<QList<EmbeddedChunk>> noEmbeddings() { co_return QList<EmbeddedChunk>(); }

    static QCoro::Task<QString> generate(sllama::Client client, QString prompt, int chunk,
                                         ChunkTokenCallback onToken) {
        auto events = client.stream(
            sllama::LlamaRequests::completion(sllama::CompletionSettings{.prompt = prompt, .stream = true}));
        QString answer;
        QCORO_FOREACH(const sllama::CompletionResult& result, events) {
            answer += result.content;
            co_await onToken(result.content, chunk);
        }
        co_return answer;
    }

    sllama::Client m_client;
};

TEST(LLMChunkAndProcess, AStopCancelsTheModelsTransfer) {
    test::LlamaTestServer server;
    auto reply = test::LlamaTestServer::Reply::events({R"(data: {"content":"tick","stop":false})"
                                                       "\n\n"});
    reply.endless = true;
    server.setReply("/completion", reply);
    auto session = std::make_shared<QNetworkAccessManager>();
    auto model =
        std::make_shared<ServerModel>(sllama::Client(QString::fromStdString(server.baseURL()), session));

    StopFlag stop;
    const ProcessRun run = test::await(
        process(LLM(model), letters(3200), 4068, stop, [stop](const QString&, int) { stop.stop(); }));
    EXPECT_TRUE(isProcessingStopped(run.error));
    EXPECT_EQ(run.pieces.size(), 1u);
    test::waitUntil([&] { return server.clientDisconnected(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
