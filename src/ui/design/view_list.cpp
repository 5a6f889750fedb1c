#include "ui/design/view_list.h"

#include <utility>

namespace kavro {
namespace {

// Traits live as dynamic properties under a prefix of ours, apart from Qt's own.
QByteArray traitProperty(const char* key) {
    return QByteArrayLiteral("kavro.trait.") + key;
}

} // namespace

ViewList& ViewList::append(std::unique_ptr<QWidget> child) {
    if (child)
        m_children.push_back(std::move(child));
    return *this;
}

QWidget* ViewList::at(int index) const {
    return m_children.at(static_cast<std::size_t>(index)).get();
}

std::vector<std::unique_ptr<QWidget>> ViewList::transformed(const Transform& transform) && {
    std::vector<std::unique_ptr<QWidget>> results;
    results.reserve(m_children.size());
    int index = 0;
    for (auto& child : std::exchange(m_children, {})) {
        if (auto result = transform(std::move(child), index++))
            results.push_back(std::move(result));
    }
    return results;
}

std::vector<std::unique_ptr<QWidget>> ViewList::release() && {
    return std::exchange(m_children, {});
}

void setViewTrait(QWidget& child, const char* key, const QVariant& value) {
    child.setProperty(traitProperty(key).constData(), value);
}

QVariant viewTrait(const QWidget& child, const char* key) {
    return child.property(traitProperty(key).constData());
}

} // namespace kavro
