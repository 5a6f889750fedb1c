#include "ui/design/scrim_model.h"

namespace kavro {

ScrimModel::ScrimModel(ScrimEdges enabled, QObject* parent)
    : QObject(parent)
    , m_enabled(enabled) {}

ScrimModel::~ScrimModel() = default;

void ScrimModel::setOffset(qreal offset) {
    m_offset = offset;
    recompute();
}

void ScrimModel::setContentHeight(qreal height) {
    m_contentHeight = height;
    recompute();
}

void ScrimModel::setViewportHeight(qreal height) {
    m_viewportHeight = height;
    recompute();
}

void ScrimModel::recompute() {
    const bool top = showsTopScrim();
    const bool bottom = showsBottomScrim();
    m_topVisible = m_offset > kScrimSafeArea;
    m_bottomVisible = m_contentHeight - m_viewportHeight - kScrimSafeArea > m_offset;
    if (top != showsTopScrim() || bottom != showsBottomScrim())
        emit scrimsChanged();
}

} // namespace kavro
