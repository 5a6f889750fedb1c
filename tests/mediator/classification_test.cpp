#include "mediator/classification.h"

#include <gtest/gtest.h>

#include <QSet>

using kavro::Classification;

TEST(Classification, RawTextsRoundTripAndAreDistinct) {
    QSet<QString> seen;
    for (Classification c : kavro::allClassifications) {
        const QString raw = kavro::rawValue(c);
        EXPECT_EQ(kavro::classificationFromRawValue(raw), c) << raw.toStdString();
        seen.insert(raw);
    }
    EXPECT_EQ(seen.size(), 11);
}

TEST(Classification, OnlyExactRawTextsMakeAClass) {
    struct Case {
        const char* text;
        std::optional<Classification> expected;
    };
    const Case cases[] = {
        {"reading", Classification::reading},
        {"online_meeting", Classification::onlineMeeting},
        {"stocks_research", Classification::stocksResearch},
        {"two_factor", Classification::twoFactor},
        {"none", Classification::none},
        {"Reading", std::nullopt},
        {"onlineMeeting", std::nullopt},
        {"reading ", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kavro::classificationFromRawValue(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(Classification, HashesByRawText) {
    QSet<Classification> set{Classification::reading, Classification::reading, Classification::other};
    EXPECT_EQ(set.size(), 2);
    EXPECT_EQ(qHash(Classification::reading, 7), qHash(QStringLiteral("reading"), 7));
}
