#include "ui/design/wrapped_label.h"

#include <QEvent>

namespace kavro {

WrappedLabel::WrappedLabel(QWidget* parent)
    : QLabel(parent) {}

WrappedLabel::~WrappedLabel() = default;

WrappedLabel::Measured WrappedLabel::measured() const {
    return {text(), font(), textFormat(), margin(), indent()};
}

int WrappedLabel::heightForWidth(int width) const {
    constexpr qsizetype kWidthsRemembered = 16;
    Measured now = measured();
    if (!(now == m_measured)) {
        m_heights.clear();
        m_measured = std::move(now);
    }
    const qint64 key = (static_cast<qint64>(width) << 1) | (wordWrap() ? 1 : 0);
    if (const auto found = m_heights.constFind(key); found != m_heights.constEnd())
        return *found;
    if (m_heights.size() >= kWidthsRemembered)
        m_heights.clear();
    const int height = QLabel::heightForWidth(width);
    m_heights.insert(key, height);
    return height;
}

bool WrappedLabel::event(QEvent* event) {
    // Style sheets and contents margins change the room the text has.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::ContentsRectChange)
        m_heights.clear();
    return QLabel::event(event);
}

} // namespace kavro
