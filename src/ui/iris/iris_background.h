#pragma once

// IrisBackground: the look of the Iris panel's larger cards. Behind the
// content, the heads-up-display material tinted by the colour scheme (the
// slate grey at 20 % in a light scheme, the charcoal at 50 % otherwise);
// everything inside a rounded rectangle of radius 12; over it, a 0.5-point
// hairline in black at 15 % along the inside of the edge. The content is
// placed in the card with contentMargins(); the card's size is the caller's.
//
//   auto* card = new IrisBackground(parent);
//   card->setContent(std::move(column));
//
// Main thread only.

#include <QWidget>

#include <memory>

namespace kavro {

class Color;

class IrisBackground final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IrisBackground)

public:
    static constexpr qreal kCornerRadius = 12.0;
    static constexpr qreal kBorderWidth = 0.5;

    explicit IrisBackground(QWidget* parent = nullptr);
    ~IrisBackground() override;

    // Light when the palette's window is light.
    [[nodiscard]] static bool isLightScheme(const QPalette& palette);
    // The tint over the material for a scheme.
    [[nodiscard]] static Color tint(bool lightScheme);

    // The content, laid out within the contents margins.
    void setContent(std::unique_ptr<QWidget> content);
    [[nodiscard]] QWidget* content() const { return m_content.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    class Border;
    void place();

    std::unique_ptr<QWidget> m_content; // a child
    Border* m_border;                   // a child, above the content
};

} // namespace kavro
