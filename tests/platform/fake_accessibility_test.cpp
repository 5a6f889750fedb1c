// The fakes stand in for the host in every screen-context test; these tests
// hold them to the contract of the facility headers.

#include "platform/fake/fake_accessibility.h"
#include "platform/fake/fake_workspace.h"
#include "support/test_support.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

using namespace kavro;
using namespace kavro::platform;

namespace {

TEST(AccessibilityValue, PlatformEquality) {
    FakeAccessibility fake;
    const auto app = fake.addApplication(1);
    const auto child = fake.addElement(app);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    EXPECT_EQ(AccessibilityValue(fake.element(app)), AccessibilityValue(fake.applicationElement(1)));
    EXPECT_FALSE(AccessibilityValue(fake.element(app)) == AccessibilityValue(fake.element(child)));
    EXPECT_EQ(AccessibilityValue(ValueList{{QString("a"), fake.element(child)}}),
              AccessibilityValue(ValueList{{QString("a"), fake.element(child)}}));
    EXPECT_FALSE(AccessibilityValue(ValueList{{QString("a")}}) == AccessibilityValue(ValueList{}));
    EXPECT_FALSE(AccessibilityValue(Number{nan}) == AccessibilityValue(Number{nan}));
    EXPECT_FALSE(AccessibilityValue(QString("1")) == AccessibilityValue(Number{1}));
    EXPECT_FALSE(AccessibilityValue(OpaqueValue{"CFDate"}) == AccessibilityValue(OpaqueValue{"CFDate"}));

    FakeAccessibility other;
    other.addApplication(1);
    EXPECT_FALSE(AccessibilityValue(fake.applicationElement(1)) ==
                 AccessibilityValue(other.applicationElement(1)))
        << "elements of different hosts never match";
}

TEST(FakeAccessibility, SecureFieldsNeverGiveTheirText) {
    FakeAccessibility fake;
    const auto app = fake.addApplication(1);
    const auto field = fake.addElement(app, {{"AXValue", QString("hunter2")},
                                             {"AXSelectedText", QString("hun")},
                                             {"AXTitle", QString("Password")}});
    fake.setSecure(field);
    const auto element = fake.element(field);
    EXPECT_EQ(element->copyAttributeValue("AXValue").result, AccessibilityResult::attributeUnsupported);
    EXPECT_EQ(element->copyAttributeValue("AXSelectedText").result,
              AccessibilityResult::attributeUnsupported);
    EXPECT_EQ(element->copyAttributeValue("AXTitle").value, AccessibilityValue(QString("Password")));
    fake.setSecure(field, false);
    EXPECT_EQ(element->copyAttributeValue("AXValue").value, AccessibilityValue(QString("hunter2")));
}

TEST(FakeAccessibility, ObserversDeliverOnTheirContextThreadUntilDestroyed) {
    FakeAccessibility fake;
    fake.addApplication(1);
    QObject context;
    int calls = 0;
    QString received;
    auto creation = fake.createObserver(1, &context, [&](const ElementRef& element, const QString& name) {
        ++calls;
        received = name;
        EXPECT_TRUE(element->isEqual(*fake.applicationElement(1)));
    });
    ASSERT_EQ(creation.result, AccessibilityResult::success);
    ASSERT_NE(creation.observer, nullptr);
    EXPECT_EQ(creation.observer->addNotification(fake.applicationElement(1), "AXValueChanged"),
              AccessibilityResult::success);
    EXPECT_EQ(creation.observer->addNotification(fake.applicationElement(1), "AXValueChanged"),
              AccessibilityResult::notificationAlreadyRegistered);

    fake.postNotification(1, "AXValueChanged");
    fake.postNotification(1, "AXTitleChanged");
    fake.postNotification(2, "AXValueChanged");
    EXPECT_EQ(calls, 0) << "never inside the call that caused it";
    test::waitUntil([&] { return calls == 1; });
    EXPECT_EQ(received, "AXValueChanged");

    fake.postNotification(1, "AXValueChanged");
    creation.observer.reset();
    test::processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(calls, 1) << "a delivery in flight is dropped once the observer is gone";
    EXPECT_TRUE(fake.observedProcesses().isEmpty());

    fake.failObserverCreation(1, AccessibilityResult::cannotComplete);
    const auto failed = fake.createObserver(1, &context, [](const ElementRef&, const QString&) {});
    EXPECT_EQ(failed.result, AccessibilityResult::cannotComplete);
    EXPECT_EQ(failed.observer, nullptr);
}

TEST(FakeWorkspace, AnnouncesChangesInTheDesktopsOrder) {
    FakeWorkspace workspace;
    const RunningApplication editor{10, QString("org.example.editor"), QString("Editor")};
    const RunningApplication browser{20, QString("org.example.browser"), QString("Browser")};
    QStringList events;
    QObject::connect(&workspace, &Workspace::applicationActivated, [&](const OptionalApplication& a) {
        events << QStringLiteral("activated %1").arg(a->processIdentifier);
    });
    QObject::connect(&workspace, &Workspace::applicationDeactivated, [&](const OptionalApplication& a) {
        events << QStringLiteral("deactivated %1").arg(a->processIdentifier);
    });
    QObject::connect(&workspace, &Workspace::applicationTerminated, [&](const RunningApplication& a) {
        events << QStringLiteral("terminated %1").arg(a.processIdentifier);
    });
    QObject::connect(&workspace, &Workspace::runningApplicationsChanged, [&] { events << "list"; });

    workspace.activate(editor);
    workspace.activate(browser);
    workspace.terminate(20);
    EXPECT_EQ(events, (QStringList{"list", "activated 10", "list", "deactivated 10", "activated 20",
                                   "terminated 20", "list"}));
    EXPECT_EQ(workspace.frontmostApplication(), std::nullopt);
    EXPECT_EQ(workspace.runningApplications(), (QList<RunningApplication>{editor}));
}

} // namespace
