// The by-hand summary check (tools/local_summary_check), run as its user runs
// it against a loopback llama.cpp server: a page or a text that shows a
// reader nothing fails before anything is sent, and the story after an ad
// slot that shows nothing is what the model gets.

#include "llm/llama_test_server.h"
#include "support/test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// A server of 4,096 tokens' context that counts a token for every four
// characters and answers every window with "ok".
void serveSummaryCheckModel(test::LlamaTestServer& server) {
    server.setReply("/props", test::LlamaTestServer::Reply::json(
                                  200, R"({"default_generation_settings":{"n_ctx":4096,"n_predict":-1},)"
                                       R"("total_slots":1,"build_info":"b4747-c392e509"})"));
    server.setResponder("/tokenize", test::tokenizer([](const QString& content, bool /*addSpecial*/) {
                            return content.size() / 4 + 1;
                        }));
    server.setReply("/completion",
                    test::LlamaTestServer::Reply::events({test::llamaEvent(QStringLiteral("ok"), true)}));
}

struct SummaryCheckRun {
    int exitCode = -1; // -1 when it crashed or never ended
    QString errors;
};

SummaryCheckRun runSummaryCheck(int port, const QString& file) {
    QProcess check;
    check.start(QStringLiteral(KAVRO_LOCAL_SUMMARY_CHECK),
                {QStringLiteral("--port"), QString::number(port), file});
    SummaryCheckRun run;
    if (!test::waitForFinished(check) || check.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = check.exitCode();
    run.errors = QString::fromUtf8(check.readAllStandardError());
    return run;
}

TEST(LocalSummaryCheck, FailsOnAPageThatShowsNoText) {
    QByteArray story;
    for (int i = 1; i <= 6; ++i)
        story += "<p>Paragraph " + QByteArray::number(i) +
                 ": the harbour authority said the new quay would take ferries and freight from "
                 "next spring.</p>";
    const QByteArray lastSentence = "Paragraph 6: the harbour authority said the new quay";
    const struct {
        const char* name;
        const char* file;
        QByteArray body;
        bool showsText;
    } cases[] = {
        {"page of zero-width spaces", "slot.html",
         "<html><head><meta charset=utf-8></head><body><article>\u200B\u200B</article></body></html>", false},
        {"text of zero-width spaces and a byte-order mark", "slot.txt", "\uFEFF\u200B \u200B\n", false},
        {"zero-width ad slot before the story", "story.html",
         "<html><head><meta charset=utf-8></head><body><article class=ad-slot>&#8203;&#8203;</article>"
         "<main><h1>New quay</h1>" +
             story + "</main></body></html>",
         true},
    };
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::LlamaTestServer server;
        serveSummaryCheckModel(server);
        const QString file = test::writeFile(folder.filePath(QString::fromLatin1(c.file)), c.body);

        const SummaryCheckRun run = runSummaryCheck(server.port(), file);

        bool storySent = false;
        for (const auto& request : server.requests())
            storySent = storySent || (request.path == "/completion" &&
                                      QByteArray::fromStdString(request.body).contains(lastSentence));
        if (c.showsText) {
            EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
            EXPECT_TRUE(storySent);
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_TRUE(run.errors.contains(QStringLiteral("gives no text to summarise")))
                << run.errors.toStdString();
            EXPECT_TRUE(server.requests().empty());
        }
    }
}

} // namespace
} // namespace kavro
