#include "context/c1.h"
#include "context/c1_core.h"
#include "context/log_messages.h"
#include "context/text_classifier_model.h"
#include "foundation/log.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

using namespace kavro;

namespace {

// A model that answers whatever the test scripts, and counts its predictions.
class ScriptedModel final : public PredictionModel {
public:
    using Answer = std::function<std::shared_ptr<const FeatureProvider>(const FeatureProvider&)>;

    explicit ScriptedModel(Answer answer, std::shared_ptr<std::atomic<int>> calls)
        : m_answer(std::move(answer))
        , m_calls(std::move(calls)) {}

    std::shared_ptr<const FeatureProvider> prediction(const FeatureProvider& input) const override {
        ++*m_calls;
        return m_answer(input);
    }

private:
    Answer m_answer;
    std::shared_ptr<std::atomic<int>> m_calls;
};

std::unique_ptr<const PredictionModel> answering(std::optional<QString> label,
                                                 std::shared_ptr<std::atomic<int>> calls = nullptr) {
    if (!calls)
        calls = std::make_shared<std::atomic<int>>(0);
    return std::make_unique<ScriptedModel>(
        [label](const FeatureProvider&) {
            QHash<QString, QVariant> values;
            if (label)
                values.insert(QStringLiteral("label"), *label);
            return std::make_shared<DictionaryFeatureProvider>(values);
        },
        std::move(calls));
}

QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& contents) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
}

} // namespace

// Texts not in the corpus, as the accessibility client would join them.
TEST(C1Core, ShippedModelClassifiesClearWindowTexts) {
    const C1Core core;
    ASSERT_TRUE(core.model().has_value());
    struct Case {
        const char* text;
        Classification expected;
    };
    const Case cases[] = {
        {"Back Forward Reload The quiet return of the night train Across Europe sleeper services are coming "
         "back "
         "after decades of decline as travellers look for slower greener journeys By Tom Hale 9 min read "
         "Share",
         Classification::reading},
        {"Slack #marketing Direct messages Lena 9:14 AM can you send me the final copy Omar replied Message "
         "#marketing",
         Classification::messaging},
        {"Zoom Meeting Mute Start Video Participants 4 Chat Share Screen Record End",
         Classification::onlineMeeting},
        {"Enter the 6-digit verification code we sent to your phone Resend code Verify",
         Classification::twoFactor},
        {"Add to Cart Buy Now In Stock Free delivery 4.5 out of 5 stars Quantity Subtotal Proceed to "
         "checkout",
         Classification::onlineShopping},
        {"server.py def handle(request): return Response(status=200) Terminal Problems Output Ln 4, Col 9 "
         "Python",
         Classification::programming},
        {"Flights from Berlin to Rome Depart Return 1 adult Economy Nonstop Search flights Hotels Check-in",
         Classification::travelResearch},
        {"MSFT 415.20 +1.2% Market cap P/E ratio Dividend yield 1D 5D 1M YTD 52-wk high Buy Sell",
         Classification::stocksResearch},
        {"Netflix Continue Watching Play Episodes Season 3 Top 10 Trailer My List",
         Classification::entertainment},
        {"", Classification::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core.predictContext(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(C1Core, LogsItsCreation) {
    LogCapture log;
    const C1Core core(std::unique_ptr<const PredictionModel>{});
    EXPECT_EQ(log.count(QStringLiteral("C1 Core init called"), 3), 1);
}

TEST(C1Core, AModelThatDoesNotLoadMakesEveryTextNoneAndLogsWhy) {
    QTemporaryDir dir;
    const QByteArray shipped = TextClassifierModel::train({{"reading", "a long article"}}).serialize();
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"missing", dir.filePath("absent.model")},
        {"folder", dir.path()},
        {"empty", writeFile(dir, "empty.model", "")},
        {"garbage", writeFile(dir, "garbage.model", "\x89PNG\r\n\x1a\n not a model")},
        {"truncated", writeFile(dir, "truncated.model", shipped.left(shipped.size() / 2))},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const C1Core core(c.path);
        EXPECT_FALSE(core.model().has_value()) << c.name;
        EXPECT_EQ(core.predictContext(QStringLiteral("Wikipedia The Free Encyclopedia article")),
                  Classification::none)
            << c.name;
        EXPECT_EQ(core.predictContext(QString()), Classification::none) << c.name;
        const QStringList messages = log.messages();
        ASSERT_EQ(messages.size(), 2) << c.name;
        EXPECT_EQ(log.countStartingWith(QString(ClassifierLog::modelUnavailable) + u' ' + c.path,
                                        LogLevel::kRecoverable),
                  1)
            << c.name;
        EXPECT_GT(messages[0].size(), QString(ClassifierLog::modelUnavailable).size() + 1 + c.path.size())
            << c.name; // the cause follows the path
        EXPECT_EQ(messages[1], QString(ClassifierLog::c1CoreInitCalled)) << c.name;
    }
}

TEST(C1Core, OnlyTheElevenLabelTextsBecomeTheirClass) {
    struct Case {
        std::optional<QString> label; // none: the output has no label
        Classification expected;
        bool logged;
    };
    const Case cases[] = {
        {"reading", Classification::reading, false},
        {"online_meeting", Classification::onlineMeeting, false},
        {"two_factor", Classification::twoFactor, false},
        {"none", Classification::none, false},
        {"Reading", Classification::none, true},
        {"onlineMeeting", Classification::none, true},
        {"reading ", Classification::none, true},
        {"", Classification::none, true},
        {std::nullopt, Classification::none, true},
    };
    for (const auto& c : cases) {
        const C1Core core(answering(c.label));
        LogCapture log;
        EXPECT_EQ(core.predictContext(QStringLiteral("any text")), c.expected)
            << c.label.value_or("(none)").toStdString();
        const QStringList expectedLines =
            c.logged ? QStringList{QStringLiteral("Invalid Classification: ") + c.label.value_or(QString())}
                     : QStringList{};
        EXPECT_EQ(log.messages(), expectedLines);
        EXPECT_EQ(log.count(expectedLines.value(0), 2), c.logged ? 1 : 0);
    }
}

TEST(C1Core, HandsTheTextUnchangedAndPassesOnTheModelsFailure) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    QString seen;
    const C1Core core(std::make_unique<ScriptedModel>(
        [&seen](const FeatureProvider& input) -> std::shared_ptr<const FeatureProvider> {
            EXPECT_EQ(input.featureNames(), QSet<QString>{QStringLiteral("text")});
            EXPECT_FALSE(input.featureValue(QStringLiteral("label")).isValid());
            seen = input.featureValue(QStringLiteral("text")).toString();
            if (seen.isEmpty())
                throw Error(QStringLiteral("model failed"));
            return std::make_shared<DictionaryFeatureProvider>(
                QHash<QString, QVariant>{{QStringLiteral("label"), QStringLiteral("messaging")}});
        },
        calls));
    EXPECT_EQ(core.predictContext(QStringLiteral("  Inbox\tCompose ")), Classification::messaging);
    EXPECT_EQ(seen, QStringLiteral("  Inbox\tCompose "));
    EXPECT_THROW((void)core.predictContext(QString()), Error);
    // The model stays after a failure.
    EXPECT_EQ(core.predictContext(QStringLiteral("again")), Classification::messaging);
    EXPECT_EQ(calls->load(), 3);
}

TEST(TextClassifierModel, SerializedModelPredictsLikeTheTrainedOne) {
    const std::vector<TextClassifierModel::Example> examples{
        {"messaging", "Inbox Compose Reply Forward Sent Drafts"},
        {"messaging", "Type a message Send Delivered Read"},
        {"reading", "Chapter one It was a bright cold day in April"},
        {"reading", "Analysis The economy grew faster than expected this quarter"},
        {"none", ""},
    };
    const auto trained = TextClassifierModel::train(examples);
    const auto bytes = trained.serialize();
    const auto parsed = TextClassifierModel::parse(bytes);
    EXPECT_EQ(parsed.serialize(), bytes);
    EXPECT_EQ(parsed.labels(), (QStringList{"messaging", "none", "reading"}));
    for (const char* text : {"Reply Forward Drafts", "It was a cold chapter", "", "SendMessage"})
        EXPECT_EQ(parsed.predictLabel(QString::fromUtf8(text)),
                  trained.predictLabel(QString::fromUtf8(text)));
    EXPECT_EQ(parsed.predictLabel(QStringLiteral("ReplyForwardDrafts")), QStringLiteral("messaging"));
    EXPECT_EQ(parsed.predictLabel(QString()), QStringLiteral("none"));
    EXPECT_THROW((void)parsed.prediction(DictionaryFeatureProvider({})), ClassifierModelError);
}

TEST(TextClassifierModel, RejectsMalformedFiles) {
    const QByteArray valid =
        "kavro-text-classifier 1\nbuckets 1048576\nlabels 2\na 1 10\nb 1 10\nfeatures 1\n7 0:10 1:10\n";
    ASSERT_NO_THROW((void)TextClassifierModel::parse(valid));
    const struct {
        const char* name;
        QByteArray from;
        QByteArray to;
    } cases[] = {
        {"header", "kavro-text-classifier 1", "kavro-text-classifier 2"},
        {"buckets", "buckets 1048576", "buckets 1024"},
        {"no labels", "labels 2\na 1 10\nb 1 10", "labels 0"},
        {"label index", "7 0:10 1:10", "7 0:10 2:10"},
        {"feature count", "features 1", "features 2"},
        {"negative weight", "7 0:10 1:10", "7 0:-1"},
        {"weight text", "a 1 10", "a 1 ten"},
        {"bucket range", "7 0:10", "1048576 0:10"},
        {"pair", "7 0:10 1:10", "7 0:10:1"},
    };
    for (const auto& c : cases) {
        QByteArray broken = valid;
        broken.replace(c.from, c.to);
        EXPECT_THROW((void)TextClassifierModel::parse(broken), ClassifierModelError) << c.name;
    }
    EXPECT_THROW((void)TextClassifierModel::train({}), ClassifierModelError);
}
