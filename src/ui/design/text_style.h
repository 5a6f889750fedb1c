#pragma once

// Text styles: every text is set in one of two faces at a pixel size taken
// from one table, by its role (TextStyle) and the user's text size (TextSize).
//
// Faces. The designed faces are commercial and not shipped. Their family names
// are registered with Qt's font database as substitutes for free faces from
// Debian packages: Inter (fonts-inter) for the text face and Noto Serif Bold
// (fonts-noto-core) for the title face. Fonts ask for the designed names, so
// installing the real faces would use them without a code change. The
// registration happens once, on first use, and loads the Debian files itself
// where fontconfig does not know them.
//
// Sizes. The table is in points of the original design, where a point is one
// device-independent pixel; fonts therefore use pixel sizes of the same
// numbers, not Qt point sizes (which scale by the screen's DPI).
//
// The user's text size travels down the widget tree like the theme (see
// widget_environment.h): setTextSize() on a root, textSize() where text is
// set, small where nothing is set. The font functions take the size as an
// argument and never read the scope themselves.

#include <QEvent>
#include <QFont>
#include <QLatin1StringView>
#include <QString>

#include <array>
#include <optional>

class QWidget;

namespace kavro {

enum class TextStyle {
    caption,
    body,
    body2,
    body3,
    header,
    header2,
    header3,
    largeHeaderSize,
};

// Stored by its raw value under the "textSize" setting.
enum class TextSize : int {
    small = 0,
    medium = 1,
    large = 2,
};

inline constexpr std::array kAllTextStyles{TextStyle::caption, TextStyle::body,           TextStyle::body2,
                                           TextStyle::body3,   TextStyle::header,         TextStyle::header2,
                                           TextStyle::header3, TextStyle::largeHeaderSize};
inline constexpr std::array kAllTextSizes{TextSize::small, TextSize::medium, TextSize::large};

// The size for a stored raw value; none for anything but 0, 1 and 2.
[[nodiscard]] std::optional<TextSize> textSizeFromRawValue(int rawValue);
[[nodiscard]] constexpr int rawValue(TextSize size) {
    return static_cast<int>(size);
}
// "Small", "Medium", "Large".
[[nodiscard]] QString displayName(TextSize size);

// The size of `style` at `size`, in points (device-independent pixels).
[[nodiscard]] constexpr int pointSize(TextSize size, TextStyle style) {
    // Rows in TextStyle order; columns small, medium, large.
    constexpr int kTable[][3] = {
        {6, 10, 14},  // caption
        {14, 16, 20}, // body
        {10, 14, 18}, // body2
        {8, 12, 16},  // body3
        {24, 32, 36}, // header
        {20, 24, 28}, // header2
        {16, 20, 24}, // header3
        {56, 64, 72}, // largeHeaderSize
    };
    return kTable[static_cast<int>(style)][static_cast<int>(size)];
}

// The designed face names that fonts ask for.
inline constexpr QLatin1StringView kTextFaceFamily{"PPNeueMontrealVariable-Regular"};
inline constexpr QLatin1StringView kTitleFaceFamily{"SentientVariable-Bold_Regular"};

// The font of running text in `style` at `size`.
[[nodiscard]] QFont textFont(TextStyle style, TextSize size);
// The font of titles and headlines in `style` at `size`.
[[nodiscard]] QFont titleFont(TextStyle style, TextSize size);

// Sets `widget`'s font to textFont / titleFont (its children inherit it as Qt fonts do).
void applyTextStyle(QWidget& widget, TextStyle style, TextSize size);
void applyTitleTextStyle(QWidget& widget, TextStyle style, TextSize size);

// Registers the substitute faces under the designed names. The font functions
// do this on first use; the application may call it early. GUI thread only.
void registerDesignFonts();

// The user's text size for `root` and its descendants.
void setTextSize(QWidget& root, TextSize size);
void clearTextSize(QWidget& root);
[[nodiscard]] TextSize textSize(const QWidget& widget);
// The event a widget receives when the text size in force at it changes.
[[nodiscard]] QEvent::Type textSizeChangeEventType();

} // namespace kavro
