#include "platform/accessibility_vocabulary.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

using namespace kavro;

namespace {

// The platform name of an attribute by its naming rule, written apart from
// the table so a typo in either shows.
QString attributeNameByRule(const QString& caseName) {
    QString rest = caseName;
    if (rest.endsWith(QLatin1String("ParameterizedAttribute")))
        rest.chop(QLatin1String("ParameterizedAttribute").size());
    else if (rest.endsWith(QLatin1String("Attribute")))
        rest.chop(QLatin1String("Attribute").size());
    return rest.startsWith(QLatin1String("AX")) ? rest : QStringLiteral("AX") + rest;
}

QString capitalisedWithAX(const QString& caseName) {
    return QStringLiteral("AX") + caseName.left(1).toUpper() + caseName.mid(1);
}

template <typename Vocabulary>
void expectRawValuesRoundTrip() {
    QSet<QString> seen;
    for (const auto value : allCases<Vocabulary>()) {
        const QString raw = rawValue(value);
        EXPECT_FALSE(seen.contains(raw)) << raw.toStdString() << " is used twice";
        seen.insert(raw);
        EXPECT_EQ(fromRawValue<Vocabulary>(raw), value) << raw.toStdString();
    }
}

TEST(AccessibilityVocabulary, CasesInOrder) {
    EXPECT_EQ(allCases<Attribute>().size(), 188u);
    EXPECT_EQ(allCases<Attribute>().front(), Attribute::RoleAttribute);
    EXPECT_EQ(allCases<Attribute>().back(), Attribute::AXEnhancedUserInterface);
    EXPECT_EQ(allCases<ElementRole>().size(), 60u);
    EXPECT_EQ(allCases<ElementRole>().front(), ElementRole::browser);
    EXPECT_EQ(allCases<ElementRole>().back(), ElementRole::webArea);
    EXPECT_EQ(allCases<ElementSubrole>().size(), 39u);
    EXPECT_EQ(allCases<ElementSubrole>().front(), ElementSubrole::closeButton);
    EXPECT_EQ(allCases<ElementSubrole>().back(), ElementSubrole::AXApplicationGroup);
    EXPECT_EQ(allCases<Action>().size(), 10u);

    // The parameterised attributes sit at these positions, and nowhere else.
    QList<int> parameterised;
    const auto attributes = allCases<Attribute>();
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        if (QString(rawValue(attributes[i])).endsWith(QLatin1String("ParameterizedAttribute")))
            parameterised.append(static_cast<int>(i));
    }
    QList<int> expected;
    for (int i = 139; i <= 152; ++i)
        expected.append(i);
    expected << 170 << 171;
    for (int i = 176; i <= 185; ++i)
        expected.append(i);
    EXPECT_EQ(parameterised, expected);
    EXPECT_EQ(rawValue(attributes[24]), QLatin1String("DescriptionAttribute"));
    EXPECT_EQ(rawValue(attributes[25]), QLatin1String("Description"));
    EXPECT_EQ(rawValue(attributes[153]), QLatin1String("AXARIAAtomicAttribute"));
    EXPECT_EQ(rawValue(attributes[186]), QLatin1String("AXManualAccessibility"));
}

TEST(AccessibilityVocabulary, AttributePlatformNamesFollowTheRuleWithOneException) {
    for (const auto attribute : allCases<Attribute>()) {
        const QString caseName = rawValue(attribute);
        const QString expected = attribute == Attribute::ColumnTitleAttribute
                                     ? QStringLiteral("AXColumnTitles")
                                     : attributeNameByRule(caseName);
        EXPECT_EQ(QString(axName(attribute)), expected) << caseName.toStdString();
    }
    struct Row {
        Attribute attribute;
        const char* platformName;
    };
    const Row rows[] = {
        {Attribute::RoleAttribute, "AXRole"},
        {Attribute::LineForIndexParameterizedAttribute, "AXLineForIndex"},
        {Attribute::AXARIAAtomicAttribute, "AXARIAAtomic"},
        {Attribute::Description, "AXDescription"},
        {Attribute::DescriptionAttribute, "AXDescription"},
        {Attribute::AXManualAccessibility, "AXManualAccessibility"},
        {Attribute::WindowsAttribute, "AXWindows"},
        {Attribute::ColumnTitleAttribute, "AXColumnTitles"},
        {Attribute::ColumnTitlesAttribute, "AXColumnTitles"},
        {Attribute::PlaceholderValueAttribute, "AXPlaceholderValue"},
        {Attribute::TextAttribute, "AXText"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(axName(row.attribute), QLatin1String(row.platformName)) << row.platformName;
}

TEST(AccessibilityVocabulary, SharedPlatformNamesStayDistinctCases) {
    EXPECT_NE(Attribute::DescriptionAttribute, Attribute::Description);
    EXPECT_NE(rawValue(Attribute::DescriptionAttribute), rawValue(Attribute::Description));
    EXPECT_EQ(qHash(Attribute::Description, 7), qHash(QLatin1String("Description"), 7));
    EXPECT_EQ(qHash(Attribute::DescriptionAttribute, 7), qHash(QLatin1String("DescriptionAttribute"), 7));
    EXPECT_EQ((QSet<Attribute>{Attribute::Description, Attribute::DescriptionAttribute}).size(), 2);
}

TEST(AccessibilityVocabulary, RoleAndSubroleRawValuesAreThePlatformTexts) {
    // Roles: "AX" and the case name capitalised, without exception.
    const QStringList roleNames{
        "browser",
        "scrollArea",
        "scrollBar",
        "radioGroup",
        "list",
        "group",
        "valueIndicator",
        "comboBox",
        "slider",
        "incrementor",
        "busyIndicator",
        "progressIndicator",
        "relevanceIndicator",
        "toolbar",
        "disclosureTriangle",
        "textField",
        "textArea",
        "staticText",
        "heading",
        "menuBar",
        "menuBarItem",
        "menu",
        "menuItem",
        "splitGroup",
        "splitter",
        "colorWell",
        "timeField",
        "dateField",
        "helpTag",
        "matte",
        "dockItem",
        "ruler",
        "rulerMarker",
        "grid",
        "levelIndicator",
        "cell",
        "layoutArea",
        "layoutItem",
        "handle",
        "popover",
        "application",
        "systemWide",
        "window",
        "sheet",
        "drawer",
        "growArea",
        "image",
        "unknown",
        "button",
        "radioButton",
        "checkBox",
        "popUpButton",
        "menuButton",
        "tabGroup",
        "table",
        "column",
        "row",
        "outline",
        "link",
        "webArea",
    };
    const auto roles = allCases<ElementRole>();
    ASSERT_EQ(static_cast<qsizetype>(roles.size()), roleNames.size());
    for (std::size_t i = 0; i < roles.size(); ++i)
        EXPECT_EQ(QString(rawValue(roles[i])), capitalisedWithAX(roleNames[static_cast<qsizetype>(i)]));

    struct Row {
        ElementSubrole subrole;
        const char* raw;
    };
    const Row subroles[] = {
        {ElementSubrole::closeButton, "AXCloseButton"},
        {ElementSubrole::secureTextField, "AXSecureTextField"},
        {ElementSubrole::unknown, "AXUnknown"},
        {ElementSubrole::standardWindow, "AXStandardWindow"},
        {ElementSubrole::switch_, "AXSwitch"},
        {ElementSubrole::urlDockItem, "AXURLDockItem"},
        {ElementSubrole::processSwitcherList, "AXProcessSwitcherList"},
        {ElementSubrole::AXLandmarkBanner, "AXLandmarkBanner"},
        {ElementSubrole::AXDocumentArticle, "AXDocumentArticle"},
        {ElementSubrole::AXApplicationGroup, "AXApplicationGroup"},
    };
    for (const auto& row : subroles)
        EXPECT_EQ(rawValue(row.subrole), QLatin1String(row.raw)) << row.raw;
    for (const auto subrole : allCases<ElementSubrole>()) {
        const QString raw = rawValue(subrole);
        EXPECT_TRUE(raw.startsWith(QLatin1String("AX")) && raw.size() > 2 && raw.at(2).isUpper())
            << raw.toStdString();
    }
}

TEST(AccessibilityVocabulary, ActionsAndTheirPlatformNames) {
    const std::pair<const char*, const char*> expected[] = {
        {"pressAction", "AXPress"},
        {"incrementAction", "AXIncrement"},
        {"decrementAction", "AXDecrement"},
        {"confirmationAction", "AXConfirm"},
        {"cancelAction", "AXCancel"},
        {"showAlternateUIAction", "AXShowAlternateUI"},
        {"showDefaultUIAction", "AXShowDefaultUI"},
        {"raiseAction", "AXRaise"},
        {"showMenuAction", "AXShowMenu"},
        {"pickAction", "AXPick"},
    };
    const auto actions = allCases<Action>();
    ASSERT_EQ(actions.size(), std::size(expected));
    for (std::size_t i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(rawValue(actions[i]), QLatin1String(expected[i].first));
        EXPECT_EQ(axName(actions[i]), QLatin1String(expected[i].second));
    }
}

TEST(AccessibilityVocabulary, ConstructionFromRawValueIsExact) {
    EXPECT_EQ(fromRawValue<ElementRole>(u"AXWindow"), ElementRole::window);
    EXPECT_EQ(fromRawValue<ElementRole>(u"window"), std::nullopt);
    EXPECT_EQ(fromRawValue<ElementRole>(u"axwindow"), std::nullopt);
    EXPECT_EQ(fromRawValue<ElementRole>(u"AXWindow "), std::nullopt);
    EXPECT_EQ(fromRawValue<ElementRole>(u""), std::nullopt);
    EXPECT_EQ(fromRawValue<ElementRole>(u"AXUnknown"), ElementRole::unknown);
    EXPECT_EQ(fromRawValue<Attribute>(u"RoleAttribute"), Attribute::RoleAttribute);
    EXPECT_EQ(fromRawValue<Attribute>(u"AXRole"), std::nullopt);
    EXPECT_EQ(fromRawValue<Attribute>(u"AXManualAccessibility"), Attribute::AXManualAccessibility);
    EXPECT_EQ(fromRawValue<Action>(u"pressAction"), Action::pressAction);
    EXPECT_EQ(fromRawValue<Action>(u"AXPress"), std::nullopt);
    EXPECT_EQ(fromRawValue<ElementSubrole>(u"AXURLDockItem"), ElementSubrole::urlDockItem);
    EXPECT_EQ(fromRawValue<ElementSubrole>(u"AXUrlDockItem"), std::nullopt);
    EXPECT_EQ(fromRawValue<ElementSubrole>(u"AXSwitch"), ElementSubrole::switch_);

    expectRawValuesRoundTrip<Attribute>();
    expectRawValuesRoundTrip<ElementRole>();
    expectRawValuesRoundTrip<ElementSubrole>();
    expectRawValuesRoundTrip<Action>();
}

} // namespace
