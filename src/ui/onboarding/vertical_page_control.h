#pragma once

// VerticalPageControlView: the page indicator beside the tutorial cards. An
// up arrow, one dot per page (the current one larger and black, the others
// small and slate grey) and a down arrow, 24 apart.
//
//   auto* control = new VerticalPageControlView(8, parent);
//   connect(control, &VerticalPageControlView::dotClicked, model, &CardOnboardingModel::select);
//   connect(control, &VerticalPageControlView::bottomArrowTapped, model, &CardOnboardingModel::showNextCard);
//   control->setCurrentIndex(model->selectedIndex());
//
// A dot asks for its page; the arrows, and the up and down arrow keys of the
// window, only tell the owner, which decides. An index outside the pages
// draws every dot small.
//
// Main thread only.

#include <QList>
#include <QWidget>

#include <memory>
#include <vector>

namespace kavro {

class StyledButton;

class VerticalPageControlView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VerticalPageControlView)

public:
    explicit VerticalPageControlView(int totalPages, QWidget* parent = nullptr);
    ~VerticalPageControlView() override;

    [[nodiscard]] int totalPages() const { return static_cast<int>(m_dots.size()); }
    [[nodiscard]] int currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(int index);
    // Fewer or more dots (never below none).
    void setTotalPages(int totalPages);

    [[nodiscard]] StyledButton* upButton() const { return m_up; }
    [[nodiscard]] StyledButton* downButton() const { return m_down; }
    [[nodiscard]] QWidget* dot(int page) const;

signals:
    void topArrowTapped();
    void bottomArrowTapped();
    void dotClicked(int page);

private:
    class Dot;
    StyledButton* m_up;
    StyledButton* m_down;
    std::vector<std::unique_ptr<Dot>> m_dots; // children, one a page
    int m_currentIndex = 0;
};

} // namespace kavro
