#pragma once

// When a key cap shows its key held down, without a window, and how Qt's key
// events become events of our key-code space (foundation/key_code.h).
//
// A cap stands for one key code. Ordinary keys press on key down and release
// on key up. Modifier keys arrive as flag changes: the cap of a modifier is
// down while that modifier's flag is set. Right-hand modifiers fold onto
// left-hand ones, so the Command cap (55) presses for either Command key,
// while a cap made for a right-hand code never presses.
//
// On Linux, Ctrl plays the part of Command: Qt's Control key is Command (55,
// 54 for the right one), its Meta (Super) key is Control (59, 62), Alt is
// Option (58, 61 for AltGr), as Qt itself maps them on macOS.

#include "foundation/key_code.h"

#include <QtGlobal>

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace kavro {

// Modifier flags of a key event, in the platform's bit positions.
enum class ModifierFlag : std::uint32_t {
    capsLock = 1U << 16,
    shift = 1U << 17,
    control = 1U << 18,
    option = 1U << 19,
    command = 1U << 20,
};
using ModifierFlags = std::uint32_t;

// The flag a modifier key sets; none for other keys and for Function.
[[nodiscard]] std::optional<ModifierFlag> modifierFlagOf(KeyCode code);

struct KeyCapEvent {
    enum class Kind { keyDown, keyUp, flagsChanged };
    Kind kind;
    KeyCode code;
    ModifierFlags flags = 0; // the modifiers held after the event
};

// Whether `event` concerns the key of a cap for `character`.
[[nodiscard]] bool keyCapMatches(KeyCode character, const KeyCapEvent& event);

class KeyCapModel final {
public:
    explicit KeyCapModel(KeyCode character)
        : m_character(character) {}

    [[nodiscard]] KeyCode character() const { return m_character; }
    [[nodiscard]] bool isPressed() const { return m_pressed; }

    // Applies `event`; returns whether the pressed state changed.
    bool handle(const KeyCapEvent& event);
    // Back at rest, as when the application stops receiving keys.
    bool reset();

private:
    KeyCode m_character;
    bool m_pressed = false;
};

// The key code of a Qt key: `qtKey` with, where Qt does not tell left from
// right, the X11 key symbol (QKeyEvent::nativeVirtualKey(), 0 when unknown).
[[nodiscard]] std::optional<KeyCode> keyCodeFromQt(int qtKey, quint32 nativeVirtualKey = 0);

// The key-cap event a Qt key press or release stands for; none for keys
// outside our code space. Modifier keys become flag changes.
[[nodiscard]] std::optional<KeyCapEvent> keyCapEventFromQt(const QKeyEvent& event);

} // namespace kavro
