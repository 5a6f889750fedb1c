// Summarises a page or a text file with a llama.cpp server that is already
// running, as the local model does: the summary prompt, the page's text as
// the downloader makes it, windows sized by the server's context and counted
// by its tokenizer. Prints every window sent (its characters, the server's
// count of its tokens and what a window may have) and the server's answer to
// it, then the bytes sent over the bytes of the text; exits 1 when the page
// shows a reader no text (nothing but whitespace, zero-width characters or
// an icon font's glyphs), or a window is refused or the server cuts a prompt
// short.
//
//   local_summary_check --port 8080 [--model 0-7] page.html|text.txt
//
// For checking the local model against a real server by hand; nothing runs
// it on its own.

#include "foundation/log.h"
#include "llm/llama.h"
#include "llm/llm.h"
#include "summarization/content_cleaning.h"
#include "summarization/html_text_extractor.h"
#include "summarization/summarization_texts.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include <cstdio>

using namespace kavro;

namespace {

QTextStream& out() {
    static QTextStream stream(stdout);
    return stream;
}

// The log's window lines ("A window of ... cut in ...") and refusals, on stderr.
class StderrSink final : public LogSink {
public:
    void write(const LogRecord& record) override {
        std::fprintf(stderr, "[%d] %s\n", record.level, record.message.toUtf8().constData());
    }
};

struct Options {
    int port = 0;
    LLMModel model = LLMModel::zephyr;
    QString file;
};

std::optional<Options> parse(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == u"--port" && i + 1 < arguments.size()) {
            options.port = arguments[++i].toInt();
        } else if (arguments[i] == u"--model" && i + 1 < arguments.size()) {
            // The model's raw value, 0 to 7 (its chat template).
            const std::optional<LLMModel> model = llmModelFromRawValue(arguments[++i].toInt());
            if (!model)
                return std::nullopt;
            options.model = *model;
        } else {
            options.file = arguments[i];
        }
    }
    if (options.port <= 0 || options.file.isEmpty())
        return std::nullopt;
    return options;
}

QCoro::Task<int> check(Options options, QString text) {
    auto llama = std::make_shared<Llama>(
        options.model, QString::fromLatin1(SummarizationTexts::kSummaryPrompt), options.port);
    const std::optional<qint64> budget = co_await llama->chunkTokenBudget();
    out() << "text: " << text.size() << " characters; a window may have "
          << (budget ? QString::number(*budget) : QStringLiteral("(unknown)")) << " tokens" << Qt::endl;
    try {
        const LLM llm(llama);
        const QList<LLM::ResponsePacket> packets = co_await llm.chunkAndProcess(text, 0, StopFlag(), {});
        int index = 0;
        qsizetype sentBytes = 0;
        for (const LLM::ResponsePacket& packet : packets) {
            sentBytes += packet.chunk.toUtf8().size();
            const std::optional<qint64> tokens = co_await llama->countTokens(packet.chunk);
            out() << "window " << index++ << ": " << packet.chunk.size() << " characters, "
                  << (tokens ? QString::number(*tokens) : QStringLiteral("?")) << " tokens"
                  << (packet.cut ? ", answer cut at its length limit" : "") << "; answer "
                  << packet.content.size() << " characters" << Qt::endl;
        }
        out() << packets.size() << " windows summarised, none refused or truncated; " << sentBytes
              << " bytes sent for " << LLM::cleanText(text).toUtf8().size() << " bytes of text" << Qt::endl;
        co_return 0;
    } catch (const std::exception& error) {
        out() << "failed: " << error.what() << Qt::endl;
        co_return 1;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const std::optional<Options> options = parse(QCoreApplication::arguments());
    if (!options) {
        std::fprintf(stderr, "usage: local_summary_check --port PORT [--model 0-7] page.html|text.txt\n");
        return 2;
    }
    QFile file(options->file);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(options->file));
        return 2;
    }
    const QByteArray body = file.readAll();
    const QString text = options->file.endsWith(QLatin1String(".html"))
                             ? HTMLTextExtractor::extract(body).text
                             : QString::fromUtf8(body);
    // A text nobody sees would be summarised from nothing, not a success.
    if (!ContentCleaning::showsText(text)) {
        std::fprintf(stderr, "%s gives no text to summarise\n", qPrintable(options->file));
        return 1;
    }
    Log::addSink(std::make_shared<StderrSink>());
    Log::setMaximumLevel(LogLevel::kDetail);
    return QCoro::waitFor(check(*options, text));
}
