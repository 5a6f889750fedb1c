#pragma once

// The view of a summary that the Iris panel's states carry.
//
// The panel reads every member and may change only the colour theme and the
// embeddings mark. A state never changes the summary it carries: a view that
// edits one works on a clone() and sets a new state with it.
//
//   auto shown = makeViewableSummary(summary);
//   auto state = IrisViewState::finishedSummary(shown);

#include "storage/summary.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <concepts>
#include <memory>

namespace kavro {

// A section of a viewable summary: header and text, made from both, stored as JSON.
template <typename Piece>
concept ViewableSummaryContentPiece = JsonCodable<Piece> &&
    requires(const Piece& piece, QString header, QString content) {
    { piece.header } -> std::convertible_to<QString>;
    { piece.content } -> std::convertible_to<QString>;
    Piece{std::move(header), std::move(content)};
};

// An excerpt of a viewable summary's source: location, header and text, made
// from the three, stored as JSON.
template <typename Piece>
concept ViewableSummarySourcePiece = JsonCodable<Piece> &&
    requires(const Piece& piece, qint64 location, QString header, QString content) {
    { piece.location } -> std::convertible_to<qint64>;
    { piece.header } -> std::convertible_to<QString>;
    { piece.content } -> std::convertible_to<QString>;
    Piece{location, std::move(header), std::move(content)};
};

static_assert(ViewableSummaryContentPiece<SummaryContentPiece>);
static_assert(ViewableSummarySourcePiece<SummarySourcePiece>);

class ViewableSummary {
public:
    using ContentPiece = SummaryContentPiece;
    using SourcePiece = SummarySourcePiece;

    virtual ~ViewableSummary() = default;

    [[nodiscard]] virtual QString id() const = 0;
    [[nodiscard]] virtual QString title() const = 0;
    [[nodiscard]] virtual QList<ContentPiece> content() const = 0;
    [[nodiscard]] virtual QList<SourcePiece> source() const = 0;
    [[nodiscard]] virtual QDateTime date() const = 0;
    [[nodiscard]] virtual qint64 themeColor() const = 0;
    virtual void setThemeColor(qint64 themeColor) = 0;
    [[nodiscard]] virtual qint64 originalWordLength() const = 0;
    [[nodiscard]] virtual bool hasSavedEmbeddings() const = 0;
    virtual void setHasSavedEmbeddings(bool saved) = 0;
    [[nodiscard]] virtual QUrl url() const = 0;
    [[nodiscard]] virtual SummaryType summaryType() const = 0;
    // Minutes of reading the summary saves.
    [[nodiscard]] virtual qint64 readingTime() const = 0;

    // Whether `other` stands for the same summary; false for null and for views of another kind.
    [[nodiscard]] virtual bool isEqual(const ViewableSummary* other) const = 0;

    // An independent copy, for a view that wants to change the colour or the embeddings mark.
    [[nodiscard]] virtual std::unique_ptr<ViewableSummary> clone() const = 0;

protected:
    ViewableSummary() = default;
    ViewableSummary(const ViewableSummary&) = default;
    ViewableSummary& operator=(const ViewableSummary&) = default;
};

// A stored summary seen through the viewable interface. Two are the same summary
// when their summaries are equal: same id and same modification date.
class ViewableStoredSummary final : public ViewableSummary {
public:
    explicit ViewableStoredSummary(Summary summary);

    [[nodiscard]] const Summary& summary() const { return m_summary; }

    [[nodiscard]] QString id() const override { return m_summary.id(); }
    [[nodiscard]] QString title() const override { return m_summary.title(); }
    [[nodiscard]] QList<ContentPiece> content() const override { return m_summary.content(); }
    [[nodiscard]] QList<SourcePiece> source() const override { return m_summary.source(); }
    [[nodiscard]] QDateTime date() const override { return m_summary.date(); }
    [[nodiscard]] qint64 themeColor() const override { return m_summary.themeColor(); }
    void setThemeColor(qint64 themeColor) override { m_summary.setThemeColor(themeColor); }
    [[nodiscard]] qint64 originalWordLength() const override { return m_summary.originalWordLength(); }
    [[nodiscard]] bool hasSavedEmbeddings() const override { return m_summary.hasSavedEmbeddings(); }
    void setHasSavedEmbeddings(bool saved) override { m_summary.setHasSavedEmbeddings(saved); }
    [[nodiscard]] QUrl url() const override { return m_summary.url(); }
    [[nodiscard]] SummaryType summaryType() const override { return m_summary.summaryType(); }
    [[nodiscard]] qint64 readingTime() const override { return m_summary.readingTime(); }

    [[nodiscard]] bool isEqual(const ViewableSummary* other) const override;
    [[nodiscard]] std::unique_ptr<ViewableSummary> clone() const override;

private:
    Summary m_summary;
};

[[nodiscard]] std::shared_ptr<const ViewableSummary> makeViewableSummary(Summary summary);

} // namespace kavro
