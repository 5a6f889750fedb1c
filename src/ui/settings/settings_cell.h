#pragma once

// SettingsCell: the outlined box around one box of rows in a settings
// section. The content is padded by 16 points on every side and sits at the
// leading edge; the cell is as wide as the section and as high as its
// content. A 1-point rounded outline (radius 16, muted grey at 24 %) is
// drawn over it; there is no fill and nothing is clipped.
//
//   auto* cell = new SettingsCell(section);
//   cell->contentLayout()->addWidget(title);
//   cell->contentLayout()->addStretch();
//   cell->contentLayout()->addWidget(checkbox);
//
// Main thread only.

#include <QWidget>

class QHBoxLayout;

namespace kavro {

class SettingsCell final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsCell)

public:
    static constexpr int kPadding = 16;
    static constexpr qreal kCornerRadius = 16.0;

    explicit SettingsCell(QWidget* parent = nullptr);
    ~SettingsCell() override;

    // The row inside the cell: children added here are laid out left to right.
    [[nodiscard]] QHBoxLayout* contentLayout() const { return m_layout; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_layout;
};

} // namespace kavro
