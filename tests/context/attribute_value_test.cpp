#include "context/attribute_value.h"
#include "context/element.h"
#include "platform/fake/fake_accessibility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kavro;
using namespace kavro::platform;

namespace {

struct FormRow {
    AttributeValue value;
    const char* typeName;
    QString text;
};

TEST(AttributeValue, KindNamesAndTextForms) {
    FakeAccessibility fake;
    const auto app = fake.addApplication(7);
    const FormRow rows[] = {
        {AttributeValue(fake.element(app)), "AXUIElement", fake.element(app)->description()},
        {AttributeValue(ValueBox::of(Point{1, 2})), "AXValue", "(1, 2)"},
        {AttributeValue(ValueList{{QString("a"), Number{2}}}), "CFArray", "(a, 2)"},
        {AttributeValue(Boolean{true}), "CFBoolean", "true"},
        {AttributeValue(Number{42}), "CFNumber", "42"},
        {AttributeValue(Number{0.5}), "CFNumber", "0.5"},
        {AttributeValue(QString("  Spaced\ntext ")), "CFString", "  Spaced\ntext "},
        {AttributeValue(QUrl("https://example.com/a?b=c")), "CFURL", "https://example.com/a?b=c"},
        {AttributeValue(AttributedText{"Styled"}), "CFAttributedString", "Styled"},
        {AttributeValue(Point{10, 20.5}), "CGPoint", "(10, 20.5)"},
        {AttributeValue(Size{300, 200}), "CGSize", "(300, 200)"},
        {AttributeValue(Rect{{1, 2}, {3, 4}}), "CGRect", "(1, 2, 3, 4)"},
        {AttributeValue(Range{5, 10}), "CFRange", "(5, 10)"},
        {AttributeValue(ErrorCode{static_cast<qint32>(AccessibilityResult::noValue)}), "AXError",
         "AXError(noValue)"},
        {AttributeValue(), "Illegal", "Illegal"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.value.typeName(), QLatin1String(row.typeName));
        EXPECT_EQ(row.value.stringValue(), row.text) << row.typeName;
    }
}

TEST(AttributeValue, ContainsIgnoresCaseOnBothSides) {
    const AttributeValue value(QString("Example Domain"));
    EXPECT_TRUE(value.contains("exAMPLE"));
    EXPECT_TRUE(value.contains("DOMAIN"));
    EXPECT_FALSE(value.contains("examples"));
    EXPECT_TRUE(AttributeValue(Number{1234}).contains("23"));
    EXPECT_TRUE(AttributeValue().contains("illegal"));
}

TEST(AttributeValue, Equality) {
    FakeAccessibility fake;
    const auto app = fake.addApplication(7);
    const auto other = fake.addElement(app);
    const double nan = std::numeric_limits<double>::quiet_NaN();

    struct Row {
        AttributeValue lhs;
        AttributeValue rhs;
        bool equal;
        const char* what;
    };
    const Row rows[] = {
        {AttributeValue(fake.element(app)), AttributeValue(fake.element(app)), true,
         "same element, two references"},
        {AttributeValue(fake.element(app)), AttributeValue(fake.element(other)), false, "different elements"},
        {AttributeValue(QString("a")), AttributeValue(QString("a")), true, "equal strings"},
        {AttributeValue(QString("a")), AttributeValue(QString("A")), false, "strings differ in case"},
        {AttributeValue(QString("1")), AttributeValue(Number{1}), false, "different cases"},
        {AttributeValue(Number{1}), AttributeValue(Number{1.0}), true, "equal numbers"},
        {AttributeValue(Point{nan, 1}), AttributeValue(Point{nan, 1}), false, "NaN is never equal"},
        {AttributeValue(Size{1, 2}), AttributeValue(Size{1, 2}), true, "equal sizes"},
        {AttributeValue(Rect{{10, 10}, {-5, -5}}), AttributeValue(Rect{{5, 5}, {5, 5}}), true,
         "rectangles covering the same area"},
        {AttributeValue(Rect{{0, 0}, {1, 1}}), AttributeValue(Rect{{0, 0}, {1, 2}}), false,
         "different rectangles"},
        {AttributeValue(Range{1, 2}), AttributeValue(Range{1, 3}), false, "different ranges"},
        {AttributeValue(ErrorCode{3}), AttributeValue(ErrorCode{3}), true, "same error code"},
        {AttributeValue(ValueList{{fake.element(app)}}), AttributeValue(ValueList{{fake.element(app)}}), true,
         "lists of the same element"},
        {AttributeValue(), AttributeValue(), true, "illegal and illegal"},
        {AttributeValue(), AttributeValue(QString("Illegal")), false, "illegal and its text"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.lhs == row.rhs, row.equal) << row.what;
}

TEST(AttributeValue, ValueBoxesUnpackOrBecomeIllegal) {
    EXPECT_EQ(AttributeValue::fromValueBox(ValueBox::of(Point{3, 4})), AttributeValue(Point{3, 4}));
    EXPECT_EQ(AttributeValue::fromValueBox(ValueBox::of(Size{3, 4})).valueCase(),
              AttributeValue::Case::cgSize);
    EXPECT_EQ(AttributeValue::fromValueBox(ValueBox::of(Rect{})).valueCase(), AttributeValue::Case::cgRect);
    EXPECT_EQ(AttributeValue::fromValueBox(ValueBox::of(Range{1, 2})).valueCase(),
              AttributeValue::Case::cfRange);
    EXPECT_EQ(AttributeValue::fromValueBox(ValueBox::of(ErrorCode{2})).valueCase(),
              AttributeValue::Case::axError);
    EXPECT_EQ(AttributeValue::fromValueBox(ValueBox{0, std::nullopt}).valueCase(),
              AttributeValue::Case::illegal);
    EXPECT_EQ(AttributeValue::fromValueBox(ValueBox{9, Point{}}).valueCase(), AttributeValue::Case::illegal);

    for (const ValueBox& broken : {ValueBox{1, std::nullopt}, ValueBox{2, Point{1, 1}}}) {
        try {
            (void)AttributeValue::fromValueBox(broken);
            ADD_FAILURE() << "a box that cannot be unpacked must fail";
        } catch (const ElementError& error) {
            EXPECT_EQ(error.errorCase(), ElementErrorCase::axValueInvalid);
        }
    }
}

TEST(AttributeValue, PlatformObjectOfEachCase) {
    EXPECT_FALSE(AttributeValue().platformObject().has_value());
    EXPECT_EQ(AttributeValue(QString("x")).platformObject(), AccessibilityValue(QString("x")));
    EXPECT_EQ(AttributeValue(Boolean{true}).platformObject(), AccessibilityValue(Boolean{true}));
    EXPECT_EQ(AttributeValue(Point{1, 2}).platformObject(), AccessibilityValue(ValueBox::of(Point{1, 2})));
    EXPECT_EQ(AttributeValue(Range{1, 2}).platformObject(), AccessibilityValue(ValueBox::of(Range{1, 2})));
}

} // namespace
