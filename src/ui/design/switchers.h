#pragma once

// The segmented switchers: a row of options of which one is chosen, over a
// selection the caller owns (SwitcherModel, switcher_model.h).
//
// - Switcher: the plain one. The chosen option's label is bold, the option
//   under the pointer gets a faint rounded highlight, and Ctrl+1 … Ctrl+9
//   choose the first nine options while the switcher's window is active.
// - BubbleSwitcher: a bubble in the theme's general colour slides under the
//   chosen option; labels wear the theme's dried colour.
// - RoundedSwitcher: a white bubble with a thin grey border slides along a
//   light grey track; the chosen label is black, the others secondary.
//
// Options are the caller's widgets, each tagged with the value it stands for:
//
//   ViewList options;
//   for (TextSize size : kAllTextSizes) {
//       auto label = std::make_unique<QLabel>(displayName(size));
//       switcherTag(*label, size);
//       options.append(std::move(label));
//   }
//   auto* sizes = new RoundedSwitcher(QVariant::fromValue(current), std::move(options), parent);
//   connect(sizes, &SegmentedSwitcher::selectionChanged, ...);
//
// The bubble follows the chosen label with the standard spring, whether the
// selection changed by a click or from outside; it is hidden while no option
// is chosen.

#include "ui/design/animated_value.h"
#include "ui/design/style_color.h"
#include "ui/design/switcher_model.h"
#include "ui/design/view_list.h"

#include <QAbstractButton>
#include <QMarginsF>

#include <array>
#include <optional>
#include <vector>

namespace kavro {

struct SwitcherStyle {
    int spacing = 0;     // between options
    int sidePadding = 0; // before the first option and after the last
    QMarginsF labelPadding{8, 4, 8, 4};
    int outerVerticalPadding = 0; // above and below each label, outside the bubble
    bool boldWhenSelected = false;
    std::optional<StyleColor> hoverFill; // the highlight of the option under the pointer
    qreal hoverRadius = 8.0;
    std::optional<StyleColor> labelColor;         // none: the option's own
    std::optional<StyleColor> selectedLabelColor; // none: labelColor
    std::optional<StyleColor> bubbleFill;         // none: no bubble
    std::optional<StyleColor> bubbleBorder;       // 1 point, inside the bubble's edge
    qreal bubbleRadius = 8.0;
    std::optional<StyleColor> track; // behind all options
    qreal trackRadius = 12.0;
    bool shortcuts = false; // Ctrl+1 … Ctrl+9
};

// One option of a switcher: the caller's widget, padded, as a button.
class SwitcherButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitcherButton)
    // The chosen option (a label that names the switcher puts the focus there).
    Q_PROPERTY(bool selected READ isSelected)

public:
    SwitcherButton(std::unique_ptr<QWidget> option, const SwitcherStyle& style, QWidget* parent = nullptr);
    ~SwitcherButton() override;

    [[nodiscard]] QWidget& option() const { return *m_option; }
    // Where the label (the option and its padding) lies in the button.
    [[nodiscard]] QRectF labelRect() const;

    void setSelected(bool selected);
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setHighlighted(bool highlighted);
    [[nodiscard]] qreal highlightProgress() const { return m_highlight.value(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void pointerOverChanged(bool over);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void dressOption();
    void layoutOption();

    SwitcherStyle m_style;
    QWidget* m_option; // a child
    bool m_selected = false;
    AnimatedValue m_highlight;
};

// What the three switchers share; each sets its own style.
class SegmentedSwitcher : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SegmentedSwitcher)

public:
    ~SegmentedSwitcher() override;

    [[nodiscard]] const QVariant& selection() const { return m_model.selection(); }
    // Ignored unless it has the type of the first selection.
    void setSelection(const QVariant& selection) { m_model.setSelection(selection); }

    [[nodiscard]] const SwitcherModel& model() const { return m_model; }
    [[nodiscard]] int optionCount() const { return static_cast<int>(m_buttons.size()); }
    [[nodiscard]] SwitcherButton& button(int index) const {
        return *m_buttons.at(static_cast<std::size_t>(index));
    }
    // The bubble as drawn now (mid-slide while it moves); none while hidden.
    [[nodiscard]] std::optional<QRectF> bubbleRect() const;

signals:
    void selectionChanged(const QVariant& selection);

protected:
    SegmentedSwitcher(const SwitcherStyle& style, QVariant selection, ViewList options, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;

private:
    void showSelection();
    void moveBubble();

    SwitcherStyle m_style;
    SwitcherModel m_model;
    std::vector<SwitcherButton*> m_buttons; // children
    // The bubble's x, y, width and height, each sliding on the standard spring.
    std::array<AnimatedValue, 4> m_bubble;
    bool m_bubbleShown = false;
};

class Switcher final : public SegmentedSwitcher {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Switcher)

public:
    Switcher(QVariant selection, ViewList options, QWidget* parent = nullptr);
    ~Switcher() override;
    [[nodiscard]] static SwitcherStyle defaultStyle();
};

class BubbleSwitcher final : public SegmentedSwitcher {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BubbleSwitcher)

public:
    BubbleSwitcher(QVariant selection, ViewList options, QWidget* parent = nullptr);
    ~BubbleSwitcher() override;
    [[nodiscard]] static SwitcherStyle defaultStyle();
};

class RoundedSwitcher final : public SegmentedSwitcher {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RoundedSwitcher)

public:
    RoundedSwitcher(QVariant selection, ViewList options, QWidget* parent = nullptr);
    ~RoundedSwitcher() override;
    [[nodiscard]] static SwitcherStyle defaultStyle();
};

} // namespace kavro
