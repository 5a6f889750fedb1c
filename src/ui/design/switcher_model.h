#pragma once

// What a segmented switcher decides, without a window: which option is
// selected, what a click or a Ctrl+digit does, which options show a hover
// highlight and where the sliding bubble lies.
//
// Options are the switcher's children in order; each may carry a tag, the
// value it stands for (SwitcherTag). The selection is a value of one type,
// fixed when the model is made; a tag of any other type counts as no tag, so
// a switcher only recognises options of its own kind:
//
//   SwitcherModel model(QVariant::fromValue(Panel::today));
//   model.setTags({QVariant::fromValue(Panel::today), QVariant::fromValue(Panel::summaries)});
//   model.activate(1);                     // selection() is now Panel::summaries
//
// The bubble lies under the label of the selected option, following that
// label as it moves or resizes. Until an option has been selected (and
// measured) there is no bubble; once there was one, a selection that no tag
// equals leaves it where it was, under the option selected before.

#include <QObject>
#include <QRectF>
#include <QVariant>

#include <optional>
#include <vector>

class QWidget;

namespace kavro {

// The trait under which an option carries its value for the switcher it is handed to.
struct SwitcherTag {
    static constexpr const char* key = "SwitcherTag";
    // An untagged option reads as having no tag.
    [[nodiscard]] static QVariant defaultValue() { return {}; }
};

// Tags `option` with `tag`, the value it stands for.
void switcherTag(QWidget& option, const QVariant& tag);
template <typename T>
void switcherTag(QWidget& option, const T& tag) {
    switcherTag(option, QVariant::fromValue(tag));
}
// The tag `option` carries; invalid when it carries none.
[[nodiscard]] QVariant switcherTagOf(const QWidget& option);

// Options answer to Ctrl and the character whose code is 49 + their position:
// Ctrl+1 … Ctrl+9 for the first nine, then, without a cap, Ctrl+: for the
// tenth, Ctrl+; for the eleventh and on through the following characters.
// The Qt key of option `index`'s shortcut; none when 49 + index is no Unicode scalar value.
[[nodiscard]] std::optional<int> switcherShortcutKey(int index);
// The position that `key` with `modifiers` chooses; none for any other key or modifier.
[[nodiscard]] std::optional<int> switcherShortcutIndex(int key, Qt::KeyboardModifiers modifiers);

class SwitcherModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SwitcherModel)

public:
    // `selection` gives the first value and the type of every later one.
    explicit SwitcherModel(QVariant selection, QObject* parent = nullptr);
    ~SwitcherModel() override;

    [[nodiscard]] const QVariant& selection() const { return m_selection; }
    // Ignored unless `selection` has the selection's type.
    void setSelection(const QVariant& selection);

    // The options' tags, in order; an invalid value is an untagged option.
    void setTags(std::vector<QVariant> tags);
    [[nodiscard]] int optionCount() const { return static_cast<int>(m_tags.size()); }
    // The tag of option `index` if it has one of the selection's type.
    [[nodiscard]] std::optional<QVariant> tagAt(int index) const;
    [[nodiscard]] bool isSelected(int index) const;

    // A click on option `index` (or its shortcut): selects its tag; an untagged option changes nothing.
    // Returns whether the option had a tag.
    bool activate(int index);

    // The pointer entered or left option `index`. The selected option never
    // starts a highlight, but one it had before it was chosen stays until the pointer leaves.
    void setPointerOver(int index, bool over);
    [[nodiscard]] bool isHighlighted(int index) const;

    // Where option `index`'s label lies in the switcher.
    void setLabelFrame(int index, const QRectF& frame);
    // Under the first selected option's label, or where it was last when no
    // option is selected; none until a selected option has been measured.
    [[nodiscard]] std::optional<QRectF> bubbleFrame() const { return m_selectedFrame; }

signals:
    void selectionChanged(const QVariant& selection);
    void highlightChanged(int index, bool highlighted);
    void bubbleFrameChanged();

private:
    [[nodiscard]] bool inRange(int index) const { return index >= 0 && index < optionCount(); }
    // Moves the bubble under the first selected, measured option, if there is one.
    void followSelection();

    QVariant m_selection;
    QMetaType m_type;
    std::vector<QVariant> m_tags;
    std::vector<bool> m_highlighted;
    std::vector<std::optional<QRectF>> m_labelFrames;
    std::optional<QRectF> m_selectedFrame;
};

} // namespace kavro
