#pragma once

// Children handed to a container as a list, one widget per item, for the
// container to wrap each on its own: a floating menu makes one row per child,
// a switcher one button per child. A child can carry values meant for the
// container it is handed to (a switcher option's tag), set as view traits.
//
//   ViewList options;
//   options.append(std::make_unique<QLabel>(tr("Day")));
//   setViewTrait(*options.at(0), kSwitcherTagTrait, QVariant::fromValue(Period::day));
//   ...
//   for (auto& button : std::move(options).transformed([&](std::unique_ptr<QWidget> child, int index) {
//            return makeOptionButton(std::move(child), index);
//        }))
//       layout->addWidget(button.release());

#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kavro {

class ViewList final {
public:
    ViewList() = default;
    ViewList(ViewList&&) noexcept = default;
    ViewList& operator=(ViewList&&) noexcept = default;
    ViewList(const ViewList&) = delete;
    ViewList& operator=(const ViewList&) = delete;
    ~ViewList() = default;

    // Adds `child` at the end; a null child is ignored.
    ViewList& append(std::unique_ptr<QWidget> child);

    [[nodiscard]] int size() const { return static_cast<int>(m_children.size()); }
    [[nodiscard]] bool isEmpty() const { return m_children.empty(); }
    // The child at `index` (0 ≤ index < size()), still owned by the list.
    [[nodiscard]] QWidget* at(int index) const;

    // Hands every child, in order and with its position, to `transform`, and
    // returns what it made of them, in the same order (a null result is
    // dropped). The list is empty afterwards.
    using Transform = std::function<std::unique_ptr<QWidget>(std::unique_ptr<QWidget> child, int index)>;
    [[nodiscard]] std::vector<std::unique_ptr<QWidget>> transformed(const Transform& transform) &&;

    // The children themselves; the list is empty afterwards.
    [[nodiscard]] std::vector<std::unique_ptr<QWidget>> release() &&;

private:
    std::vector<std::unique_ptr<QWidget>> m_children;
};

// A value a child carries for the container it is handed to, under `key`.
void setViewTrait(QWidget& child, const char* key, const QVariant& value);
// The value `child` carries under `key`; invalid when it carries none.
[[nodiscard]] QVariant viewTrait(const QWidget& child, const char* key);

} // namespace kavro
