#include "ui/design/switcher_model.h"

#include "ui/design/view_list.h"

#include <QWidget>

#include <utility>

namespace kavro {

void switcherTag(QWidget& option, const QVariant& tag) {
    setViewTrait(option, SwitcherTag::key, tag);
}

QVariant switcherTagOf(const QWidget& option) {
    const QVariant tag = viewTrait(option, SwitcherTag::key);
    return tag.isValid() ? tag : SwitcherTag::defaultValue();
}

namespace {

constexpr int kFirstShortcutCharacter = 49; // '1'

bool isUnicodeScalar(qint64 code) {
    return code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
}

} // namespace

std::optional<int> switcherShortcutKey(int index) {
    const qint64 code = qint64{kFirstShortcutCharacter} + index;
    if (index < 0 || !isUnicodeScalar(code))
        return std::nullopt;
    return static_cast<int>(code);
}

std::optional<int> switcherShortcutIndex(int key, Qt::KeyboardModifiers modifiers) {
    // A digit typed on the keypad is the same digit.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier)
        return std::nullopt;
    if (key < kFirstShortcutCharacter || !isUnicodeScalar(key))
        return std::nullopt;
    return key - kFirstShortcutCharacter;
}

SwitcherModel::SwitcherModel(QVariant selection, QObject* parent)
    : QObject(parent)
    , m_selection(std::move(selection))
    , m_type(m_selection.metaType()) {}

SwitcherModel::~SwitcherModel() = default;

void SwitcherModel::setSelection(const QVariant& selection) {
    if (selection.metaType() != m_type || selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged(m_selection);
    followSelection();
}

void SwitcherModel::setTags(std::vector<QVariant> tags) {
    m_tags = std::move(tags);
    m_highlighted.assign(m_tags.size(), false);
    m_labelFrames.assign(m_tags.size(), std::nullopt);
    followSelection();
}

std::optional<QVariant> SwitcherModel::tagAt(int index) const {
    if (!inRange(index))
        return std::nullopt;
    const QVariant& tag = m_tags[static_cast<std::size_t>(index)];
    if (!tag.isValid() || tag.metaType() != m_type)
        return std::nullopt;
    return tag;
}

bool SwitcherModel::isSelected(int index) const {
    const std::optional<QVariant> tag = tagAt(index);
    return tag && *tag == m_selection;
}

bool SwitcherModel::activate(int index) {
    const std::optional<QVariant> tag = tagAt(index);
    if (!tag)
        return false;
    setSelection(*tag);
    return true;
}

void SwitcherModel::setPointerOver(int index, bool over) {
    if (!inRange(index))
        return;
    const auto i = static_cast<std::size_t>(index);
    if (isSelected(index) && !m_highlighted[i])
        return;
    if (m_highlighted[i] == over)
        return;
    m_highlighted[i] = over;
    emit highlightChanged(index, over);
}

bool SwitcherModel::isHighlighted(int index) const {
    return inRange(index) && m_highlighted[static_cast<std::size_t>(index)];
}

void SwitcherModel::setLabelFrame(int index, const QRectF& frame) {
    if (!inRange(index))
        return;
    m_labelFrames[static_cast<std::size_t>(index)] = frame;
    followSelection();
}

void SwitcherModel::followSelection() {
    for (int i = 0; i < optionCount(); ++i) {
        if (!isSelected(i))
            continue;
        const std::optional<QRectF>& frame = m_labelFrames[static_cast<std::size_t>(i)];
        if (!frame || frame == m_selectedFrame)
            return;
        m_selectedFrame = frame;
        emit bubbleFrameChanged();
        return;
    }
}

} // namespace kavro
