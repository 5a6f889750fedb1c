#include "mediator/iris_view_state.h"

#include "context/context_errors.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace {

using kavro::IrisViewState;
using kavro::Summary;
using kavro::ViewAppropriateError;
using Kind = kavro::ViewAppropriateError::Kind;

Summary summaryWith(const QString& id, const QString& title, const QDateTime& modified) {
    Summary summary;
    summary.setId(id);
    summary.setTitle(title);
    summary.setUserModificationDate(modified);
    return summary;
}

const QDateTime kModified(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc());

// The same summary as seen at two moments: only the title changed.
const auto kShown = kavro::makeViewableSummary(summaryWith("A1", "Draft", kModified));
const auto kRetitled = kavro::makeViewableSummary(summaryWith("A1", "Final", kModified));
// Edited by the user: a new modification date makes it another summary.
const auto kEdited = kavro::makeViewableSummary(summaryWith("A1", "Draft", kModified.addSecs(5)));
const auto kOther = kavro::makeViewableSummary(summaryWith("B2", "Draft", kModified));

IrisViewState errorStateWith(Kind kind, std::exception_ptr cause) {
    return IrisViewState::error(ViewAppropriateError(kind, std::move(cause)));
}

std::exception_ptr domainError(kavro::DEErrorCase errorCase) {
    return std::make_exception_ptr(kavro::DEError(errorCase));
}

TEST(IrisViewState, EqualityComparesCaseAndPayload) {
    struct Case {
        const char* name;
        IrisViewState lhs;
        IrisViewState rhs;
        bool equal;
        bool sameCase;
    };
    const Case cases[] = {
        {"empty panels", IrisViewState(), IrisViewState::none(), true, true},
        {"meeting prompt vs recording", IrisViewState::meetingStarted(), IrisViewState::recordingMeeting(),
         false, false},
        {"offer vs offer", IrisViewState::summaryAvailable(), IrisViewState::summaryAvailable(), true, true},
        {"generating without summaries", IrisViewState::generatingSummary(),
         IrisViewState::generatingSummary(), true, true},
        {"generating without vs with", IrisViewState::generatingSummary(),
         IrisViewState::generatingSummary(kShown), false, true},
        {"generating with vs without", IrisViewState::generatingSummary(kShown),
         IrisViewState::generatingSummary(), false, true},
        {"generating, same summary retitled", IrisViewState::generatingSummary(kShown),
         IrisViewState::generatingSummary(kRetitled), true, true},
        {"generating, other summary", IrisViewState::generatingSummary(kShown),
         IrisViewState::generatingSummary(kOther), false, true},
        {"finished, same summary retitled", IrisViewState::finishedSummary(kShown),
         IrisViewState::finishedSummary(kRetitled), true, true},
        {"finished, summary edited since", IrisViewState::finishedSummary(kShown),
         IrisViewState::finishedSummary(kEdited), false, true},
        {"finished vs generating, same summary", IrisViewState::finishedSummary(kShown),
         IrisViewState::generatingSummary(kShown), false, false},
        {"errors with the same sentence, different causes",
         errorStateWith(Kind::summaryGenerationFailed, domainError(kavro::DEErrorCase::invalidHost)),
         errorStateWith(Kind::summaryGenerationFailed, nullptr), true, true},
        {"errors of different kinds", errorStateWith(Kind::chatGenerationFailed, nullptr),
         errorStateWith(Kind::deletionFailed, nullptr), false, true},
        {"coded sentences with the same code",
         errorStateWith(Kind::chatGenerationFailed, domainError(kavro::DEErrorCase::failedToParseHost)),
         errorStateWith(Kind::chatGenerationFailed, domainError(kavro::DEErrorCase::failedToParseHost)), true,
         true},
        {"coded sentences with different codes",
         errorStateWith(Kind::chatGenerationFailed, domainError(kavro::DEErrorCase::invalidHost)),
         errorStateWith(Kind::chatGenerationFailed, domainError(kavro::DEErrorCase::invalidDomain)), false,
         true},
        {"error vs empty panel", errorStateWith(Kind::invalidLink, nullptr), IrisViewState::none(), false,
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.lhs == c.rhs, c.equal) << c.name;
        EXPECT_EQ(c.rhs == c.lhs, c.equal) << c.name << " (reversed)";
        EXPECT_EQ(c.lhs.isSameCase(c.rhs), c.sameCase) << c.name;
    }
}

// Another kind of viewable summary that happens to carry the same identity.
class ForeignSummary final : public kavro::ViewableSummary {
public:
    QString id() const override { return "A1"; }
    QString title() const override { return "Draft"; }
    QList<ContentPiece> content() const override { return {}; }
    QList<SourcePiece> source() const override { return {}; }
    QDateTime date() const override { return kModified; }
    qint64 themeColor() const override { return 0; }
    void setThemeColor(qint64) override {}
    qint64 originalWordLength() const override { return 0; }
    bool hasSavedEmbeddings() const override { return false; }
    void setHasSavedEmbeddings(bool) override {}
    QUrl url() const override { return {}; }
    kavro::SummaryType summaryType() const override { return kavro::SummaryType::article; }
    qint64 readingTime() const override { return 1; }
    bool isEqual(const ViewableSummary* other) const override { return other == this; }
    std::unique_ptr<ViewableSummary> clone() const override { return std::make_unique<ForeignSummary>(); }
};

TEST(IrisViewState, StoredSummaryIsNeverTheSameAsNothingOrAnotherKind) {
    const ForeignSummary foreign;
    EXPECT_FALSE(kShown->isEqual(nullptr));
    EXPECT_FALSE(kShown->isEqual(&foreign));
    EXPECT_TRUE(kShown->isEqual(kRetitled.get()));
    EXPECT_NE(IrisViewState::finishedSummary(kShown),
              IrisViewState::finishedSummary(std::make_shared<const ForeignSummary>()));
}

TEST(IrisViewState, EditingACloneLeavesTheStateAsItWas) {
    const auto state =
        IrisViewState::finishedSummary(kavro::makeViewableSummary(summaryWith("C3", "T", kModified)));
    auto edited = state.summary()->clone();
    edited->setThemeColor(4);
    edited->setHasSavedEmbeddings(true);

    EXPECT_EQ(edited->themeColor(), 4);
    EXPECT_TRUE(edited->hasSavedEmbeddings());
    EXPECT_EQ(state.summary()->themeColor(), 0);
    EXPECT_FALSE(state.summary()->hasSavedEmbeddings());
    // A colour change alone keeps the summary's identity.
    EXPECT_EQ(IrisViewState::finishedSummary(std::move(edited)), state);
}

} // namespace
