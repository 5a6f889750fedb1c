#include "context/accessibility_navigator.h"
#include "context/element.h"
#include "context/element_search.h"
#include "foundation/view_appropriate_error.h"
#include "platform/fake/fake_accessibility.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kavro;
using namespace kavro::platform;
using RequestKind = FakeAccessibility::RequestKind;

namespace {

constexpr ProcessIdentifier kPid = 42;

template <typename Error, typename Body>
Error expectThrows(Body body) {
    try {
        body();
    } catch (const Error& error) {
        return error;
    }
    ADD_FAILURE() << "expected an error";
    throw std::logic_error("no error");
}

class ElementTest : public ::testing::Test {
protected:
    FakeAccessibility fake;
    AccessibilityNavigator navigator{fake};
    FakeAccessibility::NodeId app = fake.addApplication(kPid);

    [[nodiscard]] Element element(FakeAccessibility::NodeId node) const {
        return Element(fake.element(node));
    }
};

TEST_F(ElementTest, ReadsGiveTheValueOrTheReasonTheyFailed) {
    const auto window = fake.addElement(app, {{"AXRole", QString("AXWindow")},
                                              {"AXPosition", ValueBox::of(Point{10, 20})},
                                              {"AXSize", ValueBox::of(Size{640, 480})},
                                              {"AXURL", OpaqueValue{"CFDictionary"}},
                                              {"AXVisibleCharacterRange", ValueBox{12, std::nullopt}},
                                              {"AXSelectedTextRange", ValueBox{4, std::nullopt}}});
    fake.failRead(window, "AXTitle", AccessibilityResult::cannotComplete);
    const Element w = element(window);

    EXPECT_EQ(w.value(Attribute::RoleAttribute), AttributeValue(QString("AXWindow")));
    EXPECT_EQ(w.value(Attribute::PositionAttribute), AttributeValue(Point{10, 20}));
    EXPECT_EQ(w.value(Attribute::SizeAttribute), AttributeValue(Size{640, 480}));
    EXPECT_EQ(w.value(Attribute::VisibleCharacterRangeAttribute).valueCase(), AttributeValue::Case::illegal);

    struct Row {
        Attribute attribute;
        ElementErrorCase errorCase;
        std::optional<AccessibilityResult> result;
    };
    const Row failures[] = {
        {Attribute::URLAttribute, ElementErrorCase::unknownType, std::nullopt},
        {Attribute::SelectedTextRangeAttribute, ElementErrorCase::axValueInvalid, std::nullopt},
        {Attribute::TitleAttribute, ElementErrorCase::copyAttributeError,
         AccessibilityResult::cannotComplete},
        {Attribute::HelpAttribute, ElementErrorCase::copyAttributeError,
         AccessibilityResult::attributeUnsupported},
    };
    for (const auto& row : failures) {
        const auto error = expectThrows<ElementError>([&] { (void)w.value(row.attribute); });
        EXPECT_EQ(error.errorCase(), row.errorCase) << rawValue(row.attribute).data();
        EXPECT_EQ(error.error(), row.result) << rawValue(row.attribute).data();
        EXPECT_FALSE(w.valueIfReadable(row.attribute).has_value());
    }

    fake.quitApplication(kPid);
    EXPECT_EQ(expectThrows<ElementError>([&] { (void)w.value(Attribute::RoleAttribute); }).error(),
              AccessibilityResult::invalidElement);
}

TEST_F(ElementTest, WritesAndActionsReportFailuresWithThePlatformsResult) {
    const auto field = fake.addElement(app);
    const Element f = element(field);

    f.set(Attribute::ValueAttribute, AttributeValue(QString("typed")))
        .press()
        .confirm()
        .perform(Action::raiseAction);
    EXPECT_EQ(fake.attribute(field, "AXValue"), AccessibilityValue(QString("typed")));
    EXPECT_EQ(fake.requestCount(field, RequestKind::action, "AXPress"), 1);
    EXPECT_EQ(fake.requestCount(field, RequestKind::action, "AXConfirm"), 1);
    EXPECT_EQ(fake.requestCount(field, RequestKind::action, "AXRaise"), 1);

    fake.clearRequests();
    EXPECT_EQ(
        expectThrows<ElementError>([&] { f.set(Attribute::ValueAttribute, AttributeValue()); }).errorCase(),
        ElementErrorCase::invalidValue);
    EXPECT_TRUE(fake.requests().empty()) << "an illegal value is never sent";

    fake.failWrite(field, "AXValue", AccessibilityResult::illegalArgument);
    const auto write =
        expectThrows<ElementError>([&] { f.set(Attribute::ValueAttribute, AttributeValue(Number{1})); });
    EXPECT_EQ(write.errorCase(), ElementErrorCase::setValueError);
    EXPECT_EQ(write.error(), AccessibilityResult::illegalArgument);

    fake.failAction(field, "AXPress", AccessibilityResult::actionUnsupported);
    const auto press = expectThrows<ElementError>([&] { f.press(); });
    EXPECT_EQ(press.errorCase(), ElementErrorCase::performActionError);
    EXPECT_EQ(press.error(), AccessibilityResult::actionUnsupported);
}

TEST_F(ElementTest, SwitchesAndTimeOutNeverFail) {
    const Element application = navigator.application(kPid);
    application.enableEnhancedUserInterface().disableManualAccessibility().setMessagingTimeout(2.5f);
    EXPECT_EQ(fake.attribute(app, "AXEnhancedUserInterface"), AccessibilityValue(Boolean{true}));
    EXPECT_EQ(fake.attribute(app, "AXManualAccessibility"), AccessibilityValue(Boolean{false}));
    EXPECT_EQ(fake.messagingTimeout(app), 2.5f);

    fake.failWrite(app, "AXEnhancedUserInterface", AccessibilityResult::attributeUnsupported);
    EXPECT_NO_THROW(application.enableEnhancedUserInterface().disableEnhancedUserInterface());
    const Element missing = navigator.application(9999);
    EXPECT_NO_THROW(missing.enableManualAccessibility().setMessagingTimeout(1));
}

TEST_F(ElementTest, ChildrenAreEmptyWheneverTheyCannotBeListed) {
    const auto parent = fake.addElement(app);
    const auto first = fake.addElement(parent, {{"AXTitle", QString("first")}});
    const auto second = fake.addElement(parent, {{"AXTitle", QString("second")}});
    const auto leaf = fake.addElement(app);
    const auto notAList = fake.addElement(app, {{"AXChildren", QString("not a list")}});
    const auto mixed = fake.addElement(app, {{"AXChildren", ValueList{{fake.element(first), QString("x")}}}});

    const auto children = element(parent).children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], element(first)) << "a fresh reference to the same element is equal";
    EXPECT_EQ(children[1], element(second));
    EXPECT_EQ(children[1].value(Attribute::TitleAttribute), AttributeValue(QString("second")));
    EXPECT_FALSE(children[0] == children[1]);

    EXPECT_TRUE(element(leaf).children().empty());
    EXPECT_TRUE(element(notAList).children().empty());
    EXPECT_TRUE(element(mixed).children().empty());
    fake.quitApplication(kPid);
    EXPECT_TRUE(element(parent).children().empty());
}

TEST_F(ElementTest, DescendantsListChildrenThenEachSubtree) {
    const auto root = fake.addElement(app);
    const auto a = fake.addElement(root, {{"AXTitle", QString("a")}});
    const auto b = fake.addElement(root, {{"AXTitle", QString("b")}});
    fake.addElement(a, {{"AXTitle", QString("a1")}});
    fake.addElement(b, {{"AXTitle", QString("b1")}});
    QStringList titles;
    for (const auto& e : element(root).descendants())
        titles.append(e.value(Attribute::TitleAttribute).stringValue());
    EXPECT_EQ(titles, (QStringList{"a", "b", "a1", "b1"}));
}

TEST_F(ElementTest, RoleAndSubroleOnlyForKnownTexts) {
    const auto known =
        fake.addElement(app, {{"AXRole", QString("AXWindow")}, {"AXSubrole", QString("AXDialog")}});
    const auto unknownText = fake.addElement(app, {{"AXRole", QString("AXHologram")}});
    const auto notText = fake.addElement(app, {{"AXRole", Number{3}}});
    EXPECT_EQ(element(known).role(), ElementRole::window);
    EXPECT_EQ(element(known).subrole(), ElementSubrole::dialog);
    EXPECT_EQ(element(unknownText).role(), std::nullopt);
    EXPECT_EQ(element(notText).role(), std::nullopt);
    EXPECT_EQ(element(notText).subrole(), std::nullopt);
    EXPECT_EQ(element(notText).stringAttribute("AXRole"), std::nullopt);
}

TEST_F(ElementTest, DumpHasOneLinePerAttribute) {
    const auto silent = fake.addElement(app);
    const QStringList lines = element(silent).dumpAttributes().split('\n');
    ASSERT_EQ(lines.size(), 189) << "188 lines, each ending in a line feed";
    EXPECT_EQ(lines.front(), "AXRole = nil ()");
    EXPECT_EQ(lines[187], "AXEnhancedUserInterface = nil ()");
    EXPECT_TRUE(lines.back().isEmpty());

    const auto window =
        fake.addElement(app, {{"AXRole", QString("AXWindow")}, {"AXSize", ValueBox::of(Size{2, 3})}});
    const QString dump = element(window).dumpAttributes();
    EXPECT_TRUE(dump.startsWith("AXRole = AXWindow (CFString)\n"));
    EXPECT_TRUE(dump.contains("\nAXSize = (2, 3) (CGSize)\n"));
}

TEST_F(ElementTest, DumpOfAPasswordFieldNeverAsksForItsText) {
    const auto password = fake.addElement(app, {{"AXSubrole", QString("AXSecureTextField")},
                                                {"AXValue", QString("hunter2")},
                                                {"AXTitle", QString("Password")}});
    const QString dump = element(password).dumpAttributes();
    EXPECT_FALSE(dump.contains("hunter2"));
    EXPECT_TRUE(dump.contains("AXTitle = Password (CFString)"));
    for (const char* secret : {"AXValue", "AXSelectedText", "AXText", "AXStringForRange"})
        EXPECT_EQ(fake.requestCount(password, RequestKind::read, secret), 0) << secret;
}

// A list for the searches: elements with titles and roles, one unreadable.
class ElementSearchTest : public ElementTest {
protected:
    void SetUp() override {
        list = {
            element(fake.addElement(app, {{"AXTitle", QString("Example")}, {"AXRole", QString("AXButton")}})),
            element(fake.addElement(app, {{"AXRole", QString("AXHologram")}, {"AXSubrole", Number{1}}})),
            element(fake.addElement(app, {{"AXTitle", QString("other")},
                                          {"AXRole", QString("AXWindow")},
                                          {"AXSubrole", QString("AXStandardWindow")}})),
            element(fake.addElement(app, {{"AXTitle", QString("An EXAMPLE too")},
                                          {"AXRole", QString("AXButton")},
                                          {"AXSubrole", QString("AXToggle")}})),
        };
    }

    [[nodiscard]] QList<int> positions(const ElementList& found) const {
        QList<int> result;
        for (const auto& e : found) {
            const auto at = std::find(list.begin(), list.end(), e);
            result.append(at == list.end() ? -1 : static_cast<int>(at - list.begin()));
        }
        return result;
    }
    [[nodiscard]] int position(const Element& e) const { return positions({e}).front(); }

    ElementList list;
};

TEST_F(ElementSearchTest, AllOperationsKeepListOrderAndSkipUnreadableAttributes) {
    const auto title = Attribute::TitleAttribute;
    const AttributeValue example(QString("Example"));
    EXPECT_EQ(positions(allWithValue(list, title, example)), (QList<int>{0}));
    EXPECT_EQ(positions(allWithoutValue(list, title, example)), (QList<int>{2, 3})) << "1 cannot be read";
    EXPECT_EQ(positions(allContaining(list, title, "exAMPLE")), (QList<int>{0, 3}));
    EXPECT_EQ(positions(allNotContaining(list, title, "exAMPLE")), (QList<int>{2}));
    EXPECT_EQ(positions(allWithRole(list, ElementRole::button)), (QList<int>{0, 3}));
    EXPECT_EQ(positions(allWithoutRole(list, ElementRole::button)), (QList<int>{1, 2}))
        << "unknown role counts";
    EXPECT_EQ(positions(allWithSubrole(list, ElementSubrole::toggle)), (QList<int>{3}));
    EXPECT_EQ(positions(allWithoutSubrole(list, ElementSubrole::toggle)), (QList<int>{0, 1, 2}));
    EXPECT_TRUE(allWithRole({}, ElementRole::window).empty());
}

TEST_F(ElementSearchTest, FirstAndLastScanFromTheirEnds) {
    const auto title = Attribute::TitleAttribute;
    EXPECT_EQ(position(firstWithRole(list, ElementRole::button)), 0);
    EXPECT_EQ(position(lastWithRole(list, ElementRole::button)), 3);
    EXPECT_EQ(position(firstWithoutRole(list, ElementRole::button)), 1);
    EXPECT_EQ(position(lastWithoutRole(list, ElementRole::button)), 2);
    EXPECT_EQ(position(firstContaining(list, title, "EXAMPLE")), 0);
    EXPECT_EQ(position(lastContaining(list, title, "example")), 3);
    EXPECT_EQ(position(firstNotContaining(list, title, "example")), 2);
    EXPECT_EQ(position(lastWithoutValue(list, title, AttributeValue(QString("other")))), 3);
    EXPECT_EQ(position(firstWithSubrole(list, ElementSubrole::standardWindow)), 2);
    EXPECT_EQ(position(lastWithoutSubrole(list, ElementSubrole::standardWindow)), 3);

    // The first match ends the scan: later elements are not asked.
    fake.clearRequests();
    (void)firstWithRole(list, ElementRole::button);
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST_F(ElementSearchTest, FailuresCarryWhatWasSearchedFor) {
    const auto title = Attribute::TitleAttribute;
    const auto value = expectThrows<FindError>(
        [&] { (void)lastWithValue(list, title, AttributeValue(QString("missing"))); });
    EXPECT_EQ(value.errorCase(), FindErrorCase::noElementWithValue);
    EXPECT_EQ(value.value(), AttributeValue(QString("missing")));
    EXPECT_EQ(value.attribute(), title);

    const auto text = expectThrows<FindError>([&] { (void)firstContaining(list, title, "zebra"); });
    EXPECT_EQ(text.errorCase(), FindErrorCase::noElementContains);
    EXPECT_EQ(text.string(), "zebra");

    const auto role = expectThrows<FindError>([&] { (void)firstWithRole({}, ElementRole::comboBox); });
    EXPECT_EQ(role.errorCase(), FindErrorCase::noElementWithRole);
    EXPECT_EQ(role.role(), ElementRole::comboBox);

    const auto subrole =
        expectThrows<FindError>([&] { (void)lastWithSubrole(list, ElementSubrole::dialog); });
    EXPECT_EQ(subrole.subrole(), ElementSubrole::dialog);

    for (const qint64 index : {qint64{-1}, qint64{4}}) {
        const auto range = expectThrows<FindError>([&] { (void)elementAt(list, index); });
        EXPECT_EQ(range.errorCase(), FindErrorCase::outOfRange);
        EXPECT_EQ(range.index(), index);
    }
    EXPECT_EQ(position(elementAt(list, 3)), 3);
}

TEST(NavigatorErrors, AreShownToUsersAsUnknownPlatformErrors) {
    // Outside the product's own codes: 600 and the case's position.
    const auto read = ViewAppropriateError::wrapping(
        ViewAppropriateError::Kind::summaryGenerationFailed,
        ElementError(ElementErrorCase::copyAttributeError, AccessibilityResult::cannotComplete));
    EXPECT_EQ(read.generateInternalErrorCode(), std::make_pair(600, 0));
    const auto find = ViewAppropriateError::wrapping(ViewAppropriateError::Kind::summaryGenerationFailed,
                                                     FindError::outOfRange(1));
    EXPECT_EQ(find.generateInternalErrorCode(), std::make_pair(600, 4));
}

} // namespace
