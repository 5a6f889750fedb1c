#include "context/script_runner.h"
#include "platform/fake/fake_scripting_service.h"
#include "platform/unavailable_scripting_service.h"

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::platform;

namespace {

const QString kSource = "tell application \"Browser\" to open location \"https://example.org\"";

TEST(ScriptRunner, ARefusedSourceMakesNoRunner) {
    FakeScriptingService scripting;
    scripting.refuse(kSource);
    try {
        ScriptRunner runner(scripting, kSource);
        FAIL() << "a runner was made";
    } catch (const ScriptRunner::ASRError& error) {
        EXPECT_EQ(error.errorCase(), ASRErrorCase::unableToConstructScript);
        EXPECT_EQ(error.errorPrefix(), 280);
        EXPECT_EQ(error.errorCode(), 0);
    }
    EXPECT_TRUE(scripting.runs().isEmpty());
}

TEST(ScriptRunner, RunsGiveTheResultOrTheHostsErrorInformation) {
    FakeScriptingService scripting;
    ScriptRunner runner(scripting, kSource);
    EXPECT_TRUE(scripting.runs().isEmpty()) << "making the runner runs nothing";

    scripting.answer(kSource, ScriptRunResult::success(ScriptDescriptor()));
    EXPECT_TRUE(runner.execute().isEmpty()) << "a script without a result is no failure";
    scripting.answer(kSource, ScriptRunResult::success(ScriptDescriptor::text("done")));
    EXPECT_EQ(runner.execute().stringValue(), QString("done"));

    // A syntax error shows only when the script runs.
    scripting.answer(kSource,
                     ScriptRunResult::failure({-2741, "Expected end of line but found identifier."}));
    try {
        (void)runner.execute();
        FAIL() << "the run did not fail";
    } catch (const ScriptRunner::ASRError& error) {
        EXPECT_EQ(error.errorCase(), ASRErrorCase::appleScriptError);
        EXPECT_EQ(error.errorCode(), 1);
        EXPECT_EQ(error.detail(), "Expected end of line but found identifier. (-2741)");
    }
    EXPECT_EQ(scripting.runs(), QStringList(3, kSource)) << "one script object, run each time";
    EXPECT_EQ(scripting.madeScripts(), QStringList{kSource});
}

TEST(ScriptRunner, WithoutAScriptingServiceEveryRunFails) {
    UnavailableScriptingService scripting;
    ScriptRunner runner(scripting, kSource);
    try {
        (void)runner.execute();
        FAIL() << "the run did not fail";
    } catch (const ScriptRunner::ASRError& error) {
        EXPECT_EQ(error.errorCase(), ASRErrorCase::appleScriptError);
        EXPECT_TRUE(error.detail().contains(UnavailableScriptingService::kErrorMessage));
    }
}

} // namespace
