#include "context/app_observer.h"
#include "platform/fake/fake_workspace.h"

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::platform;

namespace {

const RunningApplication kFirefox{100, QString("org.mozilla.firefox"), QString("Firefox")};
const RunningApplication kSecondFirefox{200, QString("org.mozilla.firefox"), QString("Firefox")};
const RunningApplication kNoIdentifier{300, std::nullopt, QString("Tool")};

TEST(AppObserver, FollowsTheRunningApplications) {
    FakeWorkspace workspace;
    workspace.launch(kNoIdentifier);
    workspace.launch(kFirefox);

    AppObserver observer(workspace);
    EXPECT_EQ(observer.processIdentifier("org.mozilla.firefox"), 100)
        << "filled before the constructor returns";
    EXPECT_EQ(observer.processIdentifier("org.mozilla.Firefox"), std::nullopt) << "exact match only";
    EXPECT_EQ(observer.processIdentifier(""), std::nullopt)
        << "applications without identifier are passed over";

    workspace.launch(kSecondFirefox);
    EXPECT_EQ(observer.processIdentifier("org.mozilla.firefox"), 100) << "the first in the workspace's order";
    workspace.terminate(100);
    EXPECT_EQ(observer.processIdentifier("org.mozilla.firefox"), 200);
    workspace.terminate(200);
    EXPECT_EQ(observer.processIdentifier("org.mozilla.firefox"), std::nullopt);
    EXPECT_EQ(observer.runningApplications(), (QList<RunningApplication>{kNoIdentifier}));
}

} // namespace
