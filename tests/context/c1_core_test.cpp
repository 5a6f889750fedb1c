#include "context/c1.h"
#include "context/c1_core.h"
#include "context/classifier_corpus.h"
#include "context/context_texts.h"
#include "context/text_classifier_model.h"
#include "foundation/log.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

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
    for (const auto& c : cases) {
        const QString spaced = QString::fromUtf8(c.text);
        EXPECT_EQ(core.predictContext(spaced), c.expected) << c.text;
        // The client glues element texts together, and element texts mostly
        // start with a capital or a digit: the class must not change.
        const QString glued = QString(spaced).remove(QRegularExpression(QStringLiteral(" (?=[A-Z0-9#])")));
        EXPECT_EQ(core.predictContext(glued), c.expected) << qPrintable(glued);
    }
}

// The figures the shipped model reached on the held-out windows when it was
// trained, and the floor every shipped model must keep.
TEST(C1Core, ShippedModelKeepsItsHeldOutFigures) {
    const QString folder = QStringLiteral(KAVRO_CLASSIFIER_RESOURCES);
    QFile figuresFile(folder + QStringLiteral("/held_out_figures.txt"));
    ASSERT_TRUE(figuresFile.open(QIODevice::ReadOnly));
    std::map<QString, std::pair<int, int>> recorded; // "" for the whole set
    for (const QByteArray& line : figuresFile.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "accuracy")
            recorded[QString()] = {parts[1].toInt(), parts[2].toInt()};
        else if (parts.size() == 4 && parts[0] == "recall")
            recorded[QString::fromUtf8(parts[1])] = {parts[2].toInt(), parts[3].toInt()};
    }
    ASSERT_EQ(recorded.size(), 12U);

    const C1Core core;
    std::map<QString, std::pair<int, int>> measured;
    for (const auto& example : readClassifierCorpus(folder + QStringLiteral("/held_out"))) {
        const bool right = rawValue(core.predictContext(example.text)) == example.label;
        for (const QString& key : {QString(), example.label}) {
            measured[key].first += right ? 1 : 0;
            measured[key].second += 1;
        }
    }
    for (const auto& [label, figure] : recorded) {
        const auto [right, total] = measured[label];
        EXPECT_EQ(total, figure.second) << qPrintable(label);
        EXPECT_GE(right, figure.first) << qPrintable(label);
        // At least 92 % of all windows, and 80 % of each class's.
        const double floor = label.isEmpty() ? 0.92 : 0.80;
        EXPECT_GE(right, floor * total) << qPrintable(label);
    }
}

// The accessibility client glues element texts without a separator; words
// are found again where case, digits or punctuation change.
TEST(TextClassifierModel, SplitsGluedElementTexts) {
    const struct {
        const char* text;
        QStringList words;
    } cases[] = {
        {"InboxComposeReply all", {"inbox", "compose", "reply", "all"}},
        {"9:41PMSend", {"0", "00", "pm", "send"}},
        {"USDBuyEURSell", {"usd", "buy", "eur", "sell"}},
        {"HTMLParser iOS", {"html", "parser", "i", "os"}},
        {"dinner?Yes", {"dinner", "yes"}},
        {"Line\nbreak\ttab", {"line", "break", "tab"}},
        {"ÉtéCafé", {"été", "café"}},
        {"A", {"a"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextClassifierModel::words(QString::fromUtf8(c.text)), c.words) << c.text;
}

// Beyond the cap only the head and the tail are read, so a huge window costs
// what a long one does.
TEST(TextClassifierModel, ReadsOnlyTheHeadAndTailOfLongTexts) {
    const QString head = QStringLiteral("Inbox ")
                             .repeated(TextClassifierModel::kHeadLength / 6 + 1)
                             .left(TextClassifierModel::kHeadLength);
    const QString tail = QStringLiteral(" Send")
                             .repeated(TextClassifierModel::kTailLength / 5 + 1)
                             .right(TextClassifierModel::kTailLength);
    const QString shortMiddle = head + QStringLiteral(" quarterly earnings ") + tail;
    const QString longMiddle = head + QStringLiteral(" flight hotel ").repeated(10000) + tail;
    EXPECT_EQ(TextClassifierModel::words(shortMiddle), TextClassifierModel::words(longMiddle));
    EXPECT_EQ(TextClassifierModel::features(shortMiddle), TextClassifierModel::features(longMiddle));
    // Up to the cap every character counts.
    const QString atCap = head + tail.left(TextClassifierModel::kTailLength - 6) + QStringLiteral(" stock");
    ASSERT_EQ(atCap.size(), TextClassifierModel::kMaxTextLength);
    EXPECT_TRUE(TextClassifierModel::words(atCap).contains(QStringLiteral("stock")));

    // Features form a unit vector whatever the length.
    for (const QString& text : {QStringLiteral("a"), shortMiddle, QString()}) {
        double squares = 0;
        for (const auto& feature : TextClassifierModel::features(text))
            squares += static_cast<double>(feature.second) * feature.second;
        EXPECT_NEAR(squares, 1.0, 1e-5);
    }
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
        {"empty", test::writeFile(dir.filePath(QStringLiteral("empty.model")), "")},
        {"garbage",
         test::writeFile(dir.filePath(QStringLiteral("garbage.model")), "\x89PNG\r\n\x1a\n not a model")},
        {"truncated",
         test::writeFile(dir.filePath(QStringLiteral("truncated.model")), shipped.left(shipped.size() / 2))},
    };
    for (const auto& c : cases) {
        LogCapture log;
        const C1Core core(c.path);
        // Nothing is read until a prediction needs the model.
        EXPECT_EQ(log.messages(), QStringList{QString(ContextTexts::c1CoreInitCalled)}) << c.name;
        EXPECT_FALSE(core.model().has_value()) << c.name;
        EXPECT_EQ(core.predictContext(QStringLiteral("Wikipedia The Free Encyclopedia article")),
                  Classification::none)
            << c.name;
        EXPECT_EQ(core.predictContext(QString()), Classification::none) << c.name;
        const QStringList messages = log.messages();
        ASSERT_EQ(messages.size(), 2) << c.name;
        EXPECT_EQ(log.countStartingWith(QString(ContextTexts::modelUnavailable) + u' ' + c.path,
                                        LogLevel::kRecoverable),
                  1)
            << c.name;
        EXPECT_EQ(messages[0], QString(ContextTexts::c1CoreInitCalled)) << c.name;
        EXPECT_GT(messages[1].size(), QString(ContextTexts::modelUnavailable).size() + 1 + c.path.size())
            << c.name; // the cause follows the path
    }
}

// Scans on several threads may be the first to need the model at once: it is
// read once, and each of them gets its answer from it.
TEST(C1Core, TheFirstPredictionsOnSeveralThreadsAtOnceReadTheModelOnce) {
    for (const QString& path :
         {QString(C1Core::kDefaultModelPath), QStringLiteral(":/classifier/absent.model")}) {
        LogCapture log;
        const C1Core core(path);
        const bool loads = path == QString(C1Core::kDefaultModelPath);
        std::vector<Classification> answers(4);
        std::vector<std::thread> scans;
        for (Classification& answer : answers)
            scans.emplace_back([&core, &answer] {
                answer =
                    core.predictContext(QStringLiteral("Zoom Meeting Mute Start Video Participants 4 Chat"));
            });
        for (std::thread& scan : scans)
            scan.join();
        for (const Classification answer : answers)
            EXPECT_EQ(answer, loads ? Classification::onlineMeeting : Classification::none)
                << qPrintable(path);
        EXPECT_EQ(log.countStartingWith(QString(ContextTexts::modelUnavailable), LogLevel::kRecoverable),
                  loads ? 0 : 1)
            << qPrintable(path);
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
        TextClassifierModel::train({{"a", "alpha words"}, {"b", "beta letters"}}).serialize();
    ASSERT_NO_THROW((void)TextClassifierModel::parse(valid));
    const qsizetype rows = valid.indexOf("rows ");
    const qsizetype body = valid.indexOf('\n', rows) + 1;
    ASSERT_GT(rows, 0);
    const QByteArray rowsLine = valid.mid(rows, body - rows);
    const qsizetype rowSize = 4 + 2;
    QByteArray swappedRows = valid;
    swappedRows.replace(body, 2 * rowSize, valid.mid(body + rowSize, rowSize) + valid.mid(body, rowSize));
    QByteArray bucketOutOfRange = valid;
    bucketOutOfRange[body + 3] = char(0x7f);
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"header", QByteArray(valid).replace("kavro-text-classifier 2", "kavro-text-classifier 1")},
        {"buckets", QByteArray(valid).replace("buckets 262144", "buckets 1024")},
        {"no labels", QByteArray(valid).replace("labels 2", "labels 0")},
        {"label count", QByteArray(valid).replace("labels 2", "labels 3")},
        {"bias text", QByteArray(valid).replace("\na ", "\na x")},
        {"scale", QByteArray(valid).replace("scale ", "scale -")},
        {"row count", QByteArray(valid).replace(rowsLine, "rows 1\n")},
        {"truncated rows", valid.left(valid.size() - 1)},
        {"rows out of order", swappedRows},
        {"bucket range", bucketOutOfRange},
        {"no body", valid.left(rows)},
    };
    for (const auto& c : cases)
        EXPECT_THROW((void)TextClassifierModel::parse(c.data), ClassifierModelError) << c.name;
    EXPECT_THROW((void)TextClassifierModel::train({}), ClassifierModelError);
}
