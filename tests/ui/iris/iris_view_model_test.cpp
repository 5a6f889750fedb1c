// The root's rules without a window: the page for each state, the panel
// notifications of each kind of change, and the loading indicator's cancel
// against the real summary engine.

#include "ui/iris/iris_view_model.h"

#include "foundation/interval_timer.h"
#include "foundation/log.h"
#include "iris_test_fixture.h"
#include "ui/iris/iris_texts.h"

#include <memory>
#include <vector>

using namespace kavro;
using namespace kavro::test;
using Case = IrisViewState::Case;

namespace {

// A viewable summary that is not a stored one: the panel treats it as none.
class ForeignSummary final : public ViewableSummary {
public:
    QString id() const override { return QStringLiteral("foreign"); }
    QString title() const override { return {}; }
    QList<ContentPiece> content() const override { return {}; }
    QList<SourcePiece> source() const override { return {}; }
    QDateTime date() const override { return {}; }
    qint64 themeColor() const override { return 0; }
    void setThemeColor(qint64) override {}
    qint64 originalWordLength() const override { return 0; }
    bool hasSavedEmbeddings() const override { return false; }
    void setHasSavedEmbeddings(bool) override {}
    QUrl url() const override { return {}; }
    SummaryType summaryType() const override { return SummaryType::article; }
    qint64 readingTime() const override { return 1; }
    bool isEqual(const ViewableSummary* other) const override { return other == this; }
    std::unique_ptr<ViewableSummary> clone() const override { return std::make_unique<ForeignSummary>(); }
};

std::shared_ptr<const ViewableSummary> stored(const QString& title) {
    return makeViewableSummary(Summary(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), title,
                                       {{QStringLiteral("Header"), QStringLiteral("Text")}}, {},
                                       QUrl(QStringLiteral("https://example.com")), SummaryType::article,
                                       QDateTime::currentDateTimeUtc(), 0, 10,
                                       QDateTime::currentDateTimeUtc(), false));
}

ViewAppropriateError failure() {
    return ViewAppropriateError::wrapping(ViewAppropriateError::Kind::meetingsFailed,
                                          std::runtime_error("mic"));
}

class IrisViewModelTest : public IrisFixture {
protected:
    void set(IrisViewState state) { await(iris.updateState(std::move(state))); }
    // The posts made at once (without the delayed shadow).
    std::vector<Post> immediatePosts() {
        std::vector<Post> result;
        for (const Post& post : posts)
            if (post.name != QLatin1String(AppNotificationName::invalidatePanelShadow))
                result.push_back(post);
        return result;
    }
    int shadowPosts() const {
        return static_cast<int>(std::count_if(posts.begin(), posts.end(), [](const Post& post) {
            return post.name == QLatin1String(AppNotificationName::invalidatePanelShadow);
        }));
    }
};

const QString kReset = QString::fromLatin1(AppNotificationName::resetIrisPosition);
const QString kCreated = QString::fromLatin1(AppNotificationName::summaryCreated);
const QString kMovable = QString::fromLatin1(AppNotificationName::setPanelMovable);

} // namespace

TEST(IrisPage, EachStateHasItsPage) {
    const auto summary = stored(QStringLiteral("Solar"));
    const auto foreign = std::make_shared<ForeignSummary>();
    const std::pair<IrisViewState, IrisPage> cases[] = {
        {IrisViewState::summaryAvailable(), IrisPage::offer},
        {IrisViewState::finishedSummary(summary), IrisPage::finishedSummary},
        {IrisViewState::finishedSummary(foreign), IrisPage::nothing},
        {IrisViewState::generatingSummary(summary), IrisPage::partialSummary},
        {IrisViewState::generatingSummary(), IrisPage::loading},
        {IrisViewState::generatingSummary(foreign), IrisPage::loading},
        {IrisViewState::error(failure()), IrisPage::error},
        {IrisViewState::none(), IrisPage::nothing},
        {IrisViewState::meetingStarted(), IrisPage::meetingPrompt},
        {IrisViewState::recordingMeeting(), IrisPage::recordingNotice},
        {IrisViewState::meetingEnded(), IrisPage::nothing},
    };
    for (const auto& [state, page] : cases)
        EXPECT_EQ(IrisViewModel::pageFor(state), page) << static_cast<int>(state.kind());
}

TEST_F(IrisViewModelTest, PanelNotificationsForEachKindOfChange) {
    // The shadow's delays, counted down by hand.
    std::vector<ManualIntervalTimer*> shadowTimers;
    IrisEnvironment shadowedEnvironment = environment();
    shadowedEnvironment.makeShadowTimer = [&shadowTimers] {
        auto timer = std::make_unique<ManualIntervalTimer>();
        shadowTimers.push_back(timer.get());
        return timer;
    };
    const auto waitingShadows = [&shadowTimers] {
        std::vector<ManualIntervalTimer*> waiting;
        for (ManualIntervalTimer* timer : shadowTimers) {
            if (timer->isActive()) {
                EXPECT_EQ(timer->interval(), IrisViewModel::kShadowDelay);
                waiting.push_back(timer);
            }
        }
        return waiting;
    };
    IrisViewModel model(shadowedEnvironment);
    struct Step {
        const char* what;
        IrisViewState state;
        std::vector<Post> immediate;
        int shadows; // delayed shadow invalidations it brings
    };
    const auto first = stored(QStringLiteral("Solar"));
    const auto second = stored(QStringLiteral("Solar"));
    const Step steps[] = {
        {"an offer", IrisViewState::summaryAvailable(), {{kReset, {}}, {kMovable, false}}, 1},
        {"the same offer again", IrisViewState::summaryAvailable(), {}, 0},
        {"the summary starts",
         IrisViewState::generatingSummary(),
         {{kReset, {}}, {kCreated, {}}, {kMovable, true}},
         1},
        {"the first partial text", IrisViewState::generatingSummary(first), {{kMovable, true}}, 0},
        {"more partial text", IrisViewState::generatingSummary(second), {{kMovable, true}}, 0},
        {"a meeting records", IrisViewState::recordingMeeting(), {{kReset, {}}}, 1},
        {"a failure", IrisViewState::error(failure()), {{kReset, {}}, {kMovable, false}}, 1},
        {"nothing", IrisViewState::none(), {{kReset, {}}, {kMovable, false}}, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        posts.clear();
        set(step.state);
        EXPECT_EQ(immediatePosts(), step.immediate);
        EXPECT_EQ(shadowPosts(), 0) << "the shadow waits for the new content";
        const std::vector<ManualIntervalTimer*> waiting = waitingShadows();
        ASSERT_EQ(static_cast<int>(waiting.size()), step.shadows);
        processEventsFor(10ms);
        EXPECT_EQ(shadowPosts(), 0) << "only the delay's end brings the shadow";
        for (ManualIntervalTimer* timer : waiting)
            timer->fire();
        EXPECT_EQ(shadowPosts(), step.shadows);
        EXPECT_TRUE(waitingShadows().empty());
    }
    EXPECT_EQ(shadowTimers.size(), 1U) << "an idle delay is used again";

    SCOPED_TRACE("two changes in a row: each brings its own shadow");
    posts.clear();
    set(IrisViewState::summaryAvailable());
    set(IrisViewState::recordingMeeting());
    const std::vector<ManualIntervalTimer*> waiting = waitingShadows();
    ASSERT_EQ(waiting.size(), 2U);
    for (ManualIntervalTimer* timer : waiting)
        timer->fire();
    EXPECT_EQ(shadowPosts(), 2);
}

TEST_F(IrisViewModelTest, StartsSilentAndTextSizeInvalidatesTheShadowAtOnce) {
    appearance.setTextSize(TextSize::medium);
    IrisViewModel model(environment());
    processEventsFor(50ms);
    EXPECT_TRUE(posts.empty()) << "the first state and text size post nothing";
    appearance.setTextSize(TextSize::medium);
    EXPECT_TRUE(posts.empty());
    appearance.setTextSize(TextSize::large);
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].name, QLatin1String(AppNotificationName::invalidatePanelShadow));
    EXPECT_EQ(model.textSize(), TextSize::large);
}

TEST_F(IrisViewModelTest, CancelReachesTheEngineAndAlwaysEmptiesThePanel) {
    IrisViewModel model(environment());
    {
        SCOPED_TRACE("a summary being written stops, and the lock is freed");
        script->hold = true;
        offer();
        await(engine->createSummary());
        waitUntil([&] { return script->piecesSent >= 1; });
        await(model.cancelSummary());
        EXPECT_EQ(irisCase(), Case::none);
        EXPECT_FALSE(mediator.taskLockHolder());
        EXPECT_FALSE(engine->currentHandler());
        ASSERT_EQ(captures.size(), 1U);
        EXPECT_EQ(captures[0].event, QLatin1String(IrisTexts::canceledLoadingEvent));
        EXPECT_EQ(captures[0].properties, (QVariantMap{{QStringLiteral("item"), QStringLiteral("summary")}}));
    }
    {
        SCOPED_TRACE("with no summary left to stop the indicator still goes");
        set(IrisViewState::generatingSummary());
        await(model.cancelSummary());
        EXPECT_EQ(irisCase(), Case::none);
    }
}
