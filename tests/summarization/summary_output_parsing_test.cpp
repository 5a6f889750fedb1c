#include "summarization/summary_output_parsing.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace kavro;
using namespace kavro::SummaryOutputParsing;

namespace kavro {
void PrintTo(const SummaryContentPiece& piece, std::ostream* out) {
    *out << "{" << piece.header.toStdString() << " | " << piece.content.toStdString() << "}";
}
} // namespace kavro

namespace {

struct CleanCase {
    const char* name;
    const char* text;
    bool asBullets;
    const char* expected;
};

const CleanCase kCleanCases[] = {
    {"promptLayout", "- Cheap\n- Clean\n- Growing", true, "- Cheap\n- Clean\n- Growing"},
    {"roundBullets", "• Cheap\n• Clean", true, "- Cheap\n- Clean"},
    {"noMarkers", "Cheap\nClean", true, "- Cheap\n- Clean"},
    {"markerInsideASentence", "- Costs fell - fast", true, "- Costs fell fast"},
    {"hyphenatedWordsStay", "- state-of-the-art", true, "- state-of-the-art"},
    {"lineBreakTokens", "- Cheap<0x0A>- Clean<0x0A><0x0A>- Growing", true, "- Cheap\n- Clean\n- Growing"},
    {"bulletPointsLabel", "Bullet points:\n- Cheap", true, "- Cheap"},
    {"blankAndSpaceOnlyLines", "\n\n- Cheap\n   \n\n- Clean\n", true, "- Cheap\n- Clean"},
    {"windowsLineEnds", "- Cheap\r\n- Clean\r\n", true, "- Cheap\n- Clean"},
    {"indentedBullets", "   -   Cheap  \n\t• Clean", true, "- Cheap\n- Clean"},
    // The placeholder goes only where a space before it is not part of an earlier marker.
    {"placeholderInsideALine", "Cheap {BULLET TWO}: Clean", true, "- CheapClean"},
    {"placeholderAtTheStart", "- {BULLET ONE}: Cheap", true, "- {BULLET ONE}: Cheap"},
    // Markers of other shapes are text to the parse.
    {"asteriskIsNotAMarker", "* Cheap", true, "- * Cheap"},
    {"numberedLinesKeepTheirNumbers", "1. Cheap\n2) Clean", true, "- 1. Cheap\n- 2) Clean"},
    {"emptyBullets", "", true, ""},
    {"headerTrimmed", "  Solar power \n", false, "Solar power"},
    {"headerLineBreakToken", "Solar<0x0A>power", false, "Solar\npower"},
    {"headerKeepsADash", "- Solar power", false, "- Solar power"},
    {"headerWindowsLineEnds", "Solar\r\n\r\npower", false, "Solar\npower"},
};

class CleanModelTextTest : public ::testing::TestWithParam<CleanCase> {};

TEST_P(CleanModelTextTest, Cleans) {
    const CleanCase& c = GetParam();
    EXPECT_EQ(cleanModelText(QString::fromUtf8(c.text), c.asBullets), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, CleanModelTextTest, ::testing::ValuesIn(kCleanCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct ParseCase {
    const char* name;
    std::vector<const char*> answers;
    std::vector<std::pair<const char*, const char*>> expected;
};

const ParseCase kParseCases[] = {
    {"promptLayout",
     {"Header: Solar power\nSummary:\n- Cheap\n- Clean\n- Growing"},
     {{"Solar power", "- Cheap\n- Clean\n- Growing"}}},
    {"roundBulletsAndNone",
     {"Header: Solar power\nSummary:\n• Cheap\n• Clean", "Header: Wind\nSummary:\nCheap\nClean"},
     {{"Solar power", "- Cheap\n- Clean"}, {"Wind", "- Cheap\n- Clean"}}},
    {"chattyPreambleAndBlankLines",
     {"Sure! Here is the summary.\n\nHeader:   Solar power  \n\nSummary:\n\n- Cheap\n\n- Clean\n\n"},
     {{"Solar power", "- Cheap\n- Clean"}}},
    {"windowsLineEnds",
     {"Header: Solar power\r\nSummary:\r\n- Cheap\r\n- Clean\r\n"},
     {{"Solar power", "- Cheap\n- Clean"}}},
    {"lineBreakTokensBetweenBullets",
     {"Header: Solar power\nSummary: - Cheap<0x0A>- Clean"},
     {{"Solar power", "- Cheap\n- Clean"}}},
    {"textAfterTheSummaryLabelIsTheFirstBullet",
     {"Header: Solar power\nSummary: Panels got cheap.\n- Clean"},
     {{"Solar power", "- Panels got cheap.\n- Clean"}}},
    {"headerWithoutColonGetsTheDefault",
     {"Header Solar power\nSummary:\n- Cheap"},
     {{"Section 1", "- Cheap"}}},
    {"titleLabelGetsTheDefault",
     {"Header: A\nSummary:\n- a", "Title: Wind\nSummary:\n- Cheap"},
     {{"A", "- a"}, {"Section 2", "- Cheap"}}},
    {"capitalSummaryLabelGivesNothing",
     {"Header: A\nSUMMARY:\n- a", "Header: B\nSummary:\n- b"},
     {{"B", "- b"}}},
    {"noAnswerHoldsASummary", {"Header: A\nSUMMARY:\n- a", "Title: B\n- b"}, {}},
    {"repeatedSummaryLabelStaysInTheContent",
     {"Header: A\nSummary:\n- a\nSummary:\n- b"},
     {{"A", "- a\n- Summary:\n- b"}}},
    {"twoSectionsThenADefaultHeader",
     {"Header: A\nSummary:\n- a\n\nHeader: B\nSummary:\n- b", "Nothing useful", "Summary:\n- c"},
     {{"A", "- a"}, {"B", "- b"}, {"Section 3", "- c"}}},
    {"preambleStaysWithTheFirstSection",
     {"Here you go:\nHeader: A\nSummary:\n- a\nHeader: B\nSummary:\n- b"},
     {{"A", "- a"}, {"B", "- b"}}},
    {"aSectionWithoutSummaryIsLeftOut",
     {"Header: A\n- a\nHeader: B\nSummary:\n- b\nHeader: C"},
     {{"B", "- b"}}},
    {"emptyInput", {}, {}},
};

class ParseResponsesTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseResponsesTest, Parses) {
    const ParseCase& c = GetParam();
    QList<LLM::ResponsePacket> packets;
    for (const char* answer : c.answers)
        packets.append({QString::fromUtf8(answer), QStringLiteral("the chunk")});
    QList<SummaryContentPiece> expected;
    for (const auto& [header, content] : c.expected)
        expected.append({QString::fromUtf8(header), QString::fromUtf8(content)});

    EXPECT_EQ(parseResponses(packets), expected);

    // Kept per answer, the same pieces in the same order, one list per answer.
    const auto perPacket = parseResponsesPerPacket(packets);
    ASSERT_EQ(perPacket.size(), packets.size());
    QList<SummaryContentPiece> joined;
    for (const auto& pieces : perPacket)
        joined.append(pieces);
    EXPECT_EQ(joined, expected);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseResponsesTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ParseResponsesPerPacket, AnAnswerWithoutSummaryHasAnEmptyList) {
    const auto perPacket = parseResponsesPerPacket(
        {{QStringLiteral("Header: A"), {}}, {QStringLiteral("Header: B\nSummary:\n- b"), {}}});
    ASSERT_EQ(perPacket.size(), 2);
    EXPECT_TRUE(perPacket[0].isEmpty());
    EXPECT_EQ(perPacket[1], (QList<SummaryContentPiece>{{QStringLiteral("B"), QStringLiteral("- b")}}));
}

} // namespace
