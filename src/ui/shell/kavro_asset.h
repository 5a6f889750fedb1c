#pragma once

// Typed names of the application's own colour and pictures, and their loaders.
//
//   const QColor accent = KavroAsset::Assets::AccentColor.color();
//   const QPixmap logo = KavroAsset::Assets::kavro.pixmap(QSize(64, 64));
//   auto* google = KavroAsset::Assets::Google.label(QSize(18, 18), ImageAccessibility::decorative(), parent);
//
// The pictures are the resources ":/images/<name>.svg" (found by custom
// symbols under the same names) and the colours live in
// ":/assets/colors.json"; both are compiled into this library from
// resources/assets (stand-ins drawn by scripts/generate_assets.py). A missing
// asset is a packaging fault: the loaders log "Unable to load … asset named
// <name>." and answer an empty colour or picture rather than end the program.
//
// Threads: the loaders may be called from any thread; label() only on the UI thread.

#include <QColor>
#include <QLatin1StringView>
#include <QPixmap>
#include <QSize>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace kavro {

// A named colour of the application's resources.
class KavroColors final {
public:
    explicit constexpr KavroColors(QLatin1StringView name)
        : m_name(name) {}

    [[nodiscard]] constexpr QLatin1StringView name() const { return m_name; }
    // The colour; logs and answers an invalid colour when the resources have none.
    [[nodiscard]] QColor color() const;
    // The colour, or none when the resources have no colour of that name.
    [[nodiscard]] static std::optional<QColor> named(const QString& name);

private:
    QLatin1StringView m_name;
};

// How a picture shows itself to accessibility.
struct ImageAccessibility {
    QString label;           // read out by a screen reader
    bool decorative = false; // hidden from accessibility

    [[nodiscard]] static ImageAccessibility plain() { return {}; }
    [[nodiscard]] static ImageAccessibility labelled(QString text) { return {std::move(text), false}; }
    [[nodiscard]] static ImageAccessibility decorativeOnly() { return {{}, true}; }
};

// A named picture of the application's resources.
struct KavroImages {
    QLatin1StringView name;

    // The resource path (":/images/<name>.svg").
    [[nodiscard]] QString resourcePath() const;
    // Whether the resources hold the picture.
    [[nodiscard]] bool exists() const;
    // The picture drawn at `size` (device-independent pixels) with its aspect
    // ratio kept; logs and answers a null pixmap when the resources lack it.
    [[nodiscard]] QPixmap pixmap(QSize size, qreal devicePixelRatio = 1.0) const;
    // The same picture drawn anew, and not kept in the pixmap cache: for one
    // drawn once to make another from it (the drop overlay's blurred art),
    // which the cache would otherwise hold beside what was made of it.
    [[nodiscard]] QPixmap drawn(QSize size, qreal devicePixelRatio = 1.0) const;
    // The picture in a label of `size`, shown to accessibility as asked.
    [[nodiscard]] QLabel* label(QSize size, const ImageAccessibility& accessibility, QWidget* parent) const;
};

namespace KavroAsset {
namespace Assets {
// clang-format off
inline constexpr KavroColors AccentColor{QLatin1StringView("AccentColor")};
inline constexpr KavroImages Google{QLatin1StringView("Google")};
inline constexpr KavroImages arrow{QLatin1StringView("arrow")};
inline constexpr KavroImages confluence{QLatin1StringView("confluence")};
inline constexpr KavroImages drive{QLatin1StringView("drive")};
inline constexpr KavroImages dropbox{QLatin1StringView("dropbox")};
inline constexpr KavroImages notion{QLatin1StringView("notion")};
inline constexpr KavroImages onedrive{QLatin1StringView("onedrive")};
inline constexpr KavroImages sharepoint{QLatin1StringView("sharepoint")};
inline constexpr KavroImages logout{QLatin1StringView("logout")};
inline constexpr KavroImages Authentication{QLatin1StringView("Authentication")};
inline constexpr KavroImages Privacy{QLatin1StringView("Privacy")};
inline constexpr KavroImages SmartTasks{QLatin1StringView("Smart Tasks")};
inline constexpr KavroImages Summaries{QLatin1StringView("Summaries")};
inline constexpr KavroImages onboardingAccessibility{QLatin1StringView("onboarding_accessibility")};
inline constexpr KavroImages onboardingCloudMessages{QLatin1StringView("onboarding_cloud_messages")};
inline constexpr KavroImages onboardingFullDiskAccess{QLatin1StringView("onboarding_full_disk_access")};
inline constexpr KavroImages onboardingScreenRecording{QLatin1StringView("onboarding_screen_recording")};
inline constexpr KavroImages C1{QLatin1StringView("C1")};
inline constexpr KavroImages C1BG{QLatin1StringView("C1BG")};
inline constexpr KavroImages SmartTask{QLatin1StringView("SmartTask")};
inline constexpr KavroImages Summary{QLatin1StringView("Summary")};
inline constexpr KavroImages SmartTaskDashboard{QLatin1StringView("SmartTaskDashboard")};
inline constexpr KavroImages drop{QLatin1StringView("drop")};
inline constexpr KavroImages kavroMenubar{QLatin1StringView("kavro-menubar")};
inline constexpr KavroImages kavro{QLatin1StringView("kavro")};
// clang-format on

// Every picture, in catalogue order.
inline constexpr KavroImages kAllImages[] = {Google,
                                             arrow,
                                             confluence,
                                             drive,
                                             dropbox,
                                             notion,
                                             onedrive,
                                             sharepoint,
                                             logout,
                                             Authentication,
                                             Privacy,
                                             SmartTasks,
                                             Summaries,
                                             onboardingAccessibility,
                                             onboardingCloudMessages,
                                             onboardingFullDiskAccess,
                                             onboardingScreenRecording,
                                             C1,
                                             C1BG,
                                             SmartTask,
                                             Summary,
                                             SmartTaskDashboard,
                                             drop,
                                             kavroMenubar,
                                             kavro};
} // namespace Assets

// Previews have no assets of their own.
namespace PreviewAssets {}
} // namespace KavroAsset

} // namespace kavro
