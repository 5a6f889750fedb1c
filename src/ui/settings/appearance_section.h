#pragma once

// AppearanceSection: the text size of the whole system, chosen among
// "Small", "Medium" and "Large" with a rounded switcher, over a preview of a
// sample summary card drawn at the chosen size.
//
// The choice is read and written through the appearance manager, the one
// accessor every window reads, so the switcher shows the size the windows
// use (medium while nothing is stored). A click on a size stores it, also
// when it is already selected; showing the section stores nothing.
//
// The preview card comes from the caller: `previewCard` builds the widget of
// a condensed sample card; the section frames it at 445 by 270 points (kept
// in that ratio when less room is left), gives it the chosen text size and
// lets no pointer reach it.
//
//   auto* appearance = new AppearanceSection(appearanceManager, [] {
//       return std::make_unique<SummaryCard>(Summary::sample(), /*condensed=*/true);
//   }, column);
//
// Main thread only.

#include "ui/design/text_style.h"

#include <QWidget>

class QHBoxLayout;

#include <functional>
#include <memory>
#include <optional>

namespace kavro {

class AppearanceManager;
class RoundedSwitcher;

class AppearanceSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppearanceSection)

public:
    using PreviewFactory = std::function<std::unique_ptr<QWidget>()>;

    static constexpr int kPreviewHeight = 309;
    static constexpr QSize kCardSize{445, 270};

    AppearanceSection(AppearanceManager& appearance, PreviewFactory previewCard, QWidget* parent = nullptr);
    ~AppearanceSection() override;

    [[nodiscard]] RoundedSwitcher& switcher() const { return *m_switcher; }
    // The frame around the preview card, which carries the chosen size; none without a factory.
    [[nodiscard]] QWidget* previewFrame() const { return m_cardFrame; }

protected:
    bool event(QEvent* event) override;

private:
    // The size the switcher shows selected.
    [[nodiscard]] TextSize chosenSize() const;
    void showSize(TextSize size);
    // The switcher measures its labels once, so it is made anew for another text size.
    void buildSwitcher();

    AppearanceManager& m_appearance;
    QHBoxLayout* m_row = nullptr;
    QWidget* m_caption = nullptr; // "Text Size" and its description, in the row
    RoundedSwitcher* m_switcher = nullptr;
    std::optional<TextSize> m_switcherSize;
    QWidget* m_cardFrame = nullptr;
};

} // namespace kavro
