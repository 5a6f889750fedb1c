#include "ui/design/floating_menu_model.h"

namespace kavro {

FloatingMenuModel::FloatingMenuModel(bool closeAfterClick, QObject* parent)
    : QObject(parent)
    , m_closeAfterClick(closeAfterClick) {}

FloatingMenuModel::~FloatingMenuModel() = default;

void FloatingMenuModel::activate() {
    if (m_closedFromClickOff) {
        m_closedFromClickOff = false;
        return;
    }
    setOpen(!m_open);
}

void FloatingMenuModel::clickOff(bool onOwnButton) {
    // Only the click that this very press starts on the button, closing the panel, is swallowed.
    m_closedFromClickOff = onOwnButton && m_open;
    setOpen(false);
}

void FloatingMenuModel::tapInPanel() {
    if (m_closeAfterClick && m_open)
        setOpen(false);
}

void FloatingMenuModel::dismiss() {
    setOpen(false);
}

void FloatingMenuModel::pressEnded() {
    m_closedFromClickOff = false;
}

void FloatingMenuModel::setOpen(bool open) {
    m_disabled = !open;
    if (m_open == open)
        return;
    m_open = open;
    emit openChanged(open);
}

} // namespace kavro
