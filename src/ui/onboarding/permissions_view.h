#pragma once

// PermissionsView: the permissions step of the onboarding window. On the
// left an instruction card (a looping clip, a title and where the desktop
// keeps the setting) for the permission asked for now; on the right the
// tagline, the header, one PermissionButton per offered permission and,
// once all are granted, "Continue" (or "Not Now" where offered). What the
// user is to press next (the current row's "Grant Access", or "Continue" once
// everything is granted) is the step's next control (onboarding_step.h).
//
//   auto* step = new PermissionsView(model, videos, parent);  // the model is a child of the view
//
// The grant check runs while the view is shown: it starts when the view is
// shown and stops when it is hidden (PermissionsStepModel::start/stop).
//
// Main thread only.

#include "platform/permission.h"
#include "ui/onboarding/onboarding_step.h"
#include "ui/shell/player_view.h"

#include <map>
#include <memory>
#include <optional>

class QLabel;

namespace kavro {

class PermissionButton;
class PermissionsStepModel;
class StyledButton;
class VideoPlayerView;

// The instruction card's texts and clip for a permission (none: the microphone's).
struct PermissionInstructions {
    QString video;
    QString title;
    QString message;
};
[[nodiscard]] PermissionInstructions instructionsFor(std::optional<Permission> permission);
// "Allow " and the permission's name.
[[nodiscard]] QString permissionRowText(Permission permission);
// A row's note for what keeps its permission from being had; empty for none.
// It says the user can continue only when they can (`canContinue`: nothing
// else is left to grant, and "Continue" shows).
[[nodiscard]] QString permissionRowNote(PermissionObstacle obstacle, bool canContinue);
// The accessibility row's note naming the browsers to restart; empty for none.
[[nodiscard]] QString restartBrowsersNote(const QStringList& browsers);

class PermissionsView final : public OnboardingStep {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PermissionsView)

public:
    struct Texts {
        QString tagline;
        QString header;
    };

    // Takes `model` as a child.
    PermissionsView(PermissionsStepModel* model, Texts texts, VideoLibrary videos, QWidget* parent = nullptr);
    ~PermissionsView() override;

    [[nodiscard]] PermissionsStepModel& model() const { return *m_model; }
    [[nodiscard]] PermissionButton* row(Permission permission) const;
    // "Continue" and "Not Now"; hidden when not offered.
    [[nodiscard]] StyledButton* continueButton() const { return m_continue; }
    [[nodiscard]] StyledButton* notNowButton() const { return m_notNow; }
    // The instruction card, which casts its shadows on the step.
    [[nodiscard]] QWidget* instructionCard() const { return m_card; }
    [[nodiscard]] QLabel* cardTitle() const { return m_cardTitle; }
    [[nodiscard]] const QString& cardVideo() const { return m_cardVideoName; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showCard(const PermissionInstructions& instructions);

    PermissionsStepModel* m_model;
    VideoLibrary m_videos;
    std::map<Permission, PermissionButton*> m_rows;
    QWidget* m_card = nullptr;
    QWidget* m_videoFrame = nullptr;
    std::unique_ptr<VideoPlayerView> m_video; // in the video frame
    QString m_cardVideoName;
    QLabel* m_cardTitle = nullptr;
    QLabel* m_cardMessage = nullptr;
    StyledButton* m_continue = nullptr;
    StyledButton* m_notNow = nullptr;
};

} // namespace kavro
