#include "ui/design/key_cap_model.h"

#include <QKeyEvent>

#include <span>
#include <utility>

namespace kavro {
namespace {

// X11 key symbols of the right-hand modifiers, the only way to tell them from the left ones.
constexpr quint32 kShiftR = 0xffe2;
constexpr quint32 kControlR = 0xffe4;
constexpr quint32 kMetaR = 0xffe8;
constexpr quint32 kAltR = 0xffea;
constexpr quint32 kSuperR = 0xffec;

// Keys of the main block; the keypad has its own table.
constexpr std::pair<int, KeyCode> kMainKeys[] = {
    {Qt::Key_A, Key::a},
    {Qt::Key_B, Key::b},
    {Qt::Key_C, Key::c},
    {Qt::Key_D, Key::d},
    {Qt::Key_E, Key::e},
    {Qt::Key_F, Key::f},
    {Qt::Key_G, Key::g},
    {Qt::Key_H, Key::h},
    {Qt::Key_I, Key::i},
    {Qt::Key_J, Key::j},
    {Qt::Key_K, Key::k},
    {Qt::Key_L, Key::l},
    {Qt::Key_M, Key::m},
    {Qt::Key_N, Key::n},
    {Qt::Key_O, Key::o},
    {Qt::Key_P, Key::p},
    {Qt::Key_Q, Key::q},
    {Qt::Key_R, Key::r},
    {Qt::Key_S, Key::s},
    {Qt::Key_T, Key::t},
    {Qt::Key_U, Key::u},
    {Qt::Key_V, Key::v},
    {Qt::Key_W, Key::w},
    {Qt::Key_X, Key::x},
    {Qt::Key_Y, Key::y},
    {Qt::Key_Z, Key::z},
    {Qt::Key_0, Key::digit0},
    {Qt::Key_1, Key::digit1},
    {Qt::Key_2, Key::digit2},
    {Qt::Key_3, Key::digit3},
    {Qt::Key_4, Key::digit4},
    {Qt::Key_5, Key::digit5},
    {Qt::Key_6, Key::digit6},
    {Qt::Key_7, Key::digit7},
    {Qt::Key_8, Key::digit8},
    {Qt::Key_9, Key::digit9},
    // What the digit keys type with Shift on the US layout.
    {Qt::Key_ParenRight, Key::digit0},
    {Qt::Key_Exclam, Key::digit1},
    {Qt::Key_At, Key::digit2},
    {Qt::Key_NumberSign, Key::digit3},
    {Qt::Key_Dollar, Key::digit4},
    {Qt::Key_Percent, Key::digit5},
    {Qt::Key_AsciiCircum, Key::digit6},
    {Qt::Key_Ampersand, Key::digit7},
    {Qt::Key_Asterisk, Key::digit8},
    {Qt::Key_ParenLeft, Key::digit9},
    {Qt::Key_Equal, Key::equal},
    {Qt::Key_Plus, Key::equal},
    {Qt::Key_Minus, Key::minus},
    {Qt::Key_Underscore, Key::minus},
    {Qt::Key_BracketLeft, Key::leftBracket},
    {Qt::Key_BraceLeft, Key::leftBracket},
    {Qt::Key_BracketRight, Key::rightBracket},
    {Qt::Key_BraceRight, Key::rightBracket},
    {Qt::Key_Apostrophe, Key::quote},
    {Qt::Key_QuoteDbl, Key::quote},
    {Qt::Key_Semicolon, Key::semicolon},
    {Qt::Key_Colon, Key::semicolon},
    {Qt::Key_Backslash, Key::backslash},
    {Qt::Key_Bar, Key::backslash},
    {Qt::Key_Comma, Key::comma},
    {Qt::Key_Less, Key::comma},
    {Qt::Key_Period, Key::period},
    {Qt::Key_Greater, Key::period},
    {Qt::Key_Slash, Key::slash},
    {Qt::Key_Question, Key::slash},
    {Qt::Key_QuoteLeft, Key::grave},
    {Qt::Key_AsciiTilde, Key::grave},
    {Qt::Key_Return, Key::returnKey},
    {Qt::Key_Enter, Key::keypadEnter},
    {Qt::Key_Tab, Key::tab},
    {Qt::Key_Backtab, Key::tab},
    {Qt::Key_Space, Key::space},
    {Qt::Key_Backspace, Key::deleteKey},
    {Qt::Key_Escape, Key::escape},
    {Qt::Key_Delete, Key::forwardDelete},
    {Qt::Key_Home, Key::home},
    {Qt::Key_End, Key::end},
    {Qt::Key_PageUp, Key::pageUp},
    {Qt::Key_PageDown, Key::pageDown},
    {Qt::Key_Left, Key::leftArrow},
    {Qt::Key_Right, Key::rightArrow},
    {Qt::Key_Down, Key::downArrow},
    {Qt::Key_Up, Key::upArrow},
    {Qt::Key_Help, Key::help},
    {Qt::Key_VolumeUp, Key::volumeUp},
    {Qt::Key_VolumeDown, Key::volumeDown},
    {Qt::Key_VolumeMute, Key::mute},
    {Qt::Key_CapsLock, Key::capsLock},
    {Qt::Key_Shift, Key::shift},
    {Qt::Key_Control, Key::command},
    {Qt::Key_Meta, Key::control},
};

constexpr std::pair<int, KeyCode> kKeypadKeys[] = {
    {Qt::Key_0, Key::keypad0},
    {Qt::Key_1, Key::keypad1},
    {Qt::Key_2, Key::keypad2},
    {Qt::Key_3, Key::keypad3},
    {Qt::Key_4, Key::keypad4},
    {Qt::Key_5, Key::keypad5},
    {Qt::Key_6, Key::keypad6},
    {Qt::Key_7, Key::keypad7},
    {Qt::Key_8, Key::keypad8},
    {Qt::Key_9, Key::keypad9},
    {Qt::Key_Period, Key::keypadDecimal},
    {Qt::Key_Asterisk, Key::keypadMultiply},
    {Qt::Key_Plus, Key::keypadPlus},
    {Qt::Key_Minus, Key::keypadMinus},
    {Qt::Key_Slash, Key::keypadDivide},
    {Qt::Key_Equal, Key::keypadEquals},
    {Qt::Key_Clear, Key::keypadClear},
};

constexpr std::pair<int, KeyCode> kFunctionKeys[] = {
    {Qt::Key_F1, Key::f1},   {Qt::Key_F2, Key::f2},   {Qt::Key_F3, Key::f3},   {Qt::Key_F4, Key::f4},
    {Qt::Key_F5, Key::f5},   {Qt::Key_F6, Key::f6},   {Qt::Key_F7, Key::f7},   {Qt::Key_F8, Key::f8},
    {Qt::Key_F9, Key::f9},   {Qt::Key_F10, Key::f10}, {Qt::Key_F11, Key::f11}, {Qt::Key_F12, Key::f12},
    {Qt::Key_F13, Key::f13}, {Qt::Key_F14, Key::f14}, {Qt::Key_F15, Key::f15}, {Qt::Key_F16, Key::f16},
    {Qt::Key_F17, Key::f17}, {Qt::Key_F18, Key::f18}, {Qt::Key_F19, Key::f19}, {Qt::Key_F20, Key::f20},
};

std::optional<KeyCode> lookUp(std::span<const std::pair<int, KeyCode>> table, int qtKey) {
    for (const auto& [key, code] : table) {
        if (key == qtKey)
            return code;
    }
    return std::nullopt;
}

std::optional<KeyCode> keyCodeOf(int qtKey, quint32 nativeVirtualKey, bool keypad) {
    switch (qtKey) {
    case Qt::Key_Control:
        return nativeVirtualKey == kControlR ? Key::rightCommand : Key::command;
    case Qt::Key_Shift:
        return nativeVirtualKey == kShiftR ? Key::rightShift : Key::shift;
    case Qt::Key_Meta:
        return nativeVirtualKey == kSuperR || nativeVirtualKey == kMetaR ? Key::rightControl : Key::control;
    case Qt::Key_Alt:
        return nativeVirtualKey == kAltR ? Key::rightOption : Key::option;
    case Qt::Key_AltGr:
        return Key::rightOption;
    default:
        break;
    }
    if (keypad) {
        if (auto code = lookUp(kKeypadKeys, qtKey))
            return code;
    }
    if (auto code = lookUp(kFunctionKeys, qtKey))
        return code;
    return lookUp(kMainKeys, qtKey);
}

ModifierFlags flagsFromQt(Qt::KeyboardModifiers modifiers) {
    ModifierFlags flags = 0;
    const auto add = [&](Qt::KeyboardModifier qt, ModifierFlag flag) {
        if (modifiers.testFlag(qt))
            flags |= static_cast<ModifierFlags>(flag);
    };
    add(Qt::ControlModifier, ModifierFlag::command);
    add(Qt::MetaModifier, ModifierFlag::control);
    add(Qt::AltModifier, ModifierFlag::option);
    add(Qt::ShiftModifier, ModifierFlag::shift);
    return flags;
}

} // namespace

std::optional<ModifierFlag> modifierFlagOf(KeyCode code) {
    switch (leftModifierKeyCode(code).value_or(Key::function)) {
    case Key::command:
        return ModifierFlag::command;
    case Key::shift:
        return ModifierFlag::shift;
    case Key::capsLock:
        return ModifierFlag::capsLock;
    case Key::option:
        return ModifierFlag::option;
    case Key::control:
        return ModifierFlag::control;
    default:
        return std::nullopt;
    }
}

bool keyCapMatches(KeyCode character, const KeyCapEvent& event) {
    if (isModifier(event.code))
        return leftModifierKeyCode(event.code) == character;
    return event.code == character;
}

bool KeyCapModel::handle(const KeyCapEvent& event) {
    if (!keyCapMatches(m_character, event))
        return false;
    bool pressed = m_pressed;
    switch (event.kind) {
    case KeyCapEvent::Kind::keyDown:
        pressed = true;
        break;
    case KeyCapEvent::Kind::keyUp:
        pressed = false;
        break;
    case KeyCapEvent::Kind::flagsChanged: {
        const std::optional<ModifierFlag> flag = modifierFlagOf(m_character);
        pressed = flag && (event.flags & static_cast<ModifierFlags>(*flag)) != 0;
        break;
    }
    }
    return std::exchange(m_pressed, pressed) != pressed;
}

bool KeyCapModel::reset() {
    return std::exchange(m_pressed, false);
}

std::optional<KeyCode> keyCodeFromQt(int qtKey, quint32 nativeVirtualKey) {
    return keyCodeOf(qtKey, nativeVirtualKey, false);
}

std::optional<KeyCapEvent> keyCapEventFromQt(const QKeyEvent& event) {
    const bool down = event.type() == QEvent::KeyPress || event.type() == QEvent::ShortcutOverride;
    if (!down && event.type() != QEvent::KeyRelease)
        return std::nullopt;
    // A held key repeats as release and press pairs; the key never went up.
    if (!down && event.isAutoRepeat())
        return std::nullopt;
    const std::optional<KeyCode> code =
        keyCodeOf(event.key(), event.nativeVirtualKey(), event.modifiers().testFlag(Qt::KeypadModifier));
    if (!code)
        return std::nullopt;
    if (!isModifier(*code))
        return KeyCapEvent{down ? KeyCapEvent::Kind::keyDown : KeyCapEvent::Kind::keyUp, *code, 0};
    // Qt reports the modifiers before or after the change depending on the
    // platform; the key itself says which way its own flag went.
    ModifierFlags flags = flagsFromQt(event.modifiers());
    if (const std::optional<ModifierFlag> flag = modifierFlagOf(*code)) {
        const auto bit = static_cast<ModifierFlags>(*flag);
        flags = down ? (flags | bit) : (flags & ~bit);
    }
    return KeyCapEvent{KeyCapEvent::Kind::flagsChanged, *code, flags};
}

} // namespace kavro
