#pragma once

// WindowContents: what the windows show, built from the services whenever a
// window or a stage asks for it — the dashboard window's root view with its
// pages (the onboarding and its tutorial cards, the dashboard, the settings
// sheet over it), and the environment of the Iris panel's view.
//
//   WindowContents contents(services, platform, {.settingsVisible = ..., ...});
//   auto* root = contents.makeContentView(window);
//   new IrisRootView(contents.irisEnvironment(constants), panel);
//
// What the pages ask of the windows around them (whether the settings show,
// the feedback window) goes through `Actions`.
//
// Main thread only. The services and the platform's facilities must outlive
// the contents, and the contents every page they built.

#include <functional>
#include <memory>

class QWidget;

namespace kavro {

class AppServices;
class ContentView;
class ModelManager;
class ModelReadiness;
class SettingsPermissionAccess;
struct IrisEnvironment;
struct LayoutConstants;
struct PlatformServices;

class WindowContents final {
public:
    struct Actions {
        std::function<bool()> settingsVisible;
        std::function<void(bool visible)> setSettingsVisible;
        // Opens (or brings forward) the "Send Feedback" window.
        std::function<void()> openFeedback;
        // Brings the dashboard forward with the settings open at "Language
        // Model" (the Today panel's notice, the Iris panel's error).
        std::function<void()> openModelSettings;
    };

    WindowContents(AppServices& services, const PlatformServices& platform, Actions actions);
    ~WindowContents();
    WindowContents(const WindowContents&) = delete;
    WindowContents& operator=(const WindowContents&) = delete;

    // The dashboard window's root view; its pages are built as its stage reaches them.
    [[nodiscard]] ContentView* makeContentView(QWidget* parent) const;
    // What the Iris panel's view works with, sized by `constants`.
    [[nodiscard]] IrisEnvironment irisEnvironment(const LayoutConstants& constants) const;

private:
    // The onboarding's steps and tutorial cards, following the root view's stage.
    [[nodiscard]] std::unique_ptr<QWidget> makeOnboarding(ContentView& root) const;
    // The summaries panel, a summary opening in full over it.
    [[nodiscard]] std::unique_ptr<QWidget> makeDashboard() const;
    // The settings sheet over `dashboard`; `dismiss` hides it.
    QWidget* makeSettings(QWidget& dashboard, ModelManager& languageModels, ModelManager& transcriptionModels,
                          std::function<void()> dismiss) const;

    AppServices& m_services;
    const PlatformServices& m_platform;
    Actions m_actions;
    std::unique_ptr<SettingsPermissionAccess> m_settingsPermissions;
    // Whether a language model can answer, for the Today panel's notice and the settings' order.
    std::unique_ptr<ModelReadiness> m_modelReadiness;
};

} // namespace kavro
