#pragma once

// SettingsContainer: the settings sheet. Laid over any window's widget as a
// centred overlay: a dimmed backdrop over the whole widget and, centred on
// it, a white rounded sheet of at most 800 by 600 points (the whole widget
// when that is smaller) with a close button, a divider and one scrolling
// column of sections:
//
//   title, options, permissions, appearance, privacy, language model,
//   meeting transcription,
//   [developer mode: models (with ≥ 10 GiB of memory), logging,]
//   danger zone, footer
//
// The language model (where summaries come from, the hosted service's
// address and key, the local server's state) and the meeting transcription
// (which recogniser, and its model's download) are there for every user; the
// local language models themselves stay in developer mode. For a user with
// no model that can answer yet (ModelReadiness), the language model comes
// first, right under the title; a sheet on standby moves it as the answer
// changes, a sheet on show keeps its order. showSection() brings a section to
// the top of the column.
//
// Developer mode is off at every opening and toggled by Ctrl+Shift+I; it
// also shows the danger zone's developer rows. The close button, Escape and a
// click on the backdrop ask to close (dismissRequested); whoever showed the
// sheet removes it. A click inside the sheet does nothing of the kind.
//
//   auto* sheet = new SettingsContainer(environment, dashboard);
//   connect(sheet, &SettingsContainer::dismissRequested, sheet, &QObject::deleteLater);
//   sheet->show();
//
// Main thread only. The environment's collaborators must outlive the sheet;
// the account actions it starts outlive it.

#include "ui/settings/appearance_section.h"
#include "ui/settings/danger_actions.h"
#include "ui/settings/developer_settings.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QVBoxLayout;

namespace kavro {

class AppNotifications;
class AppearanceManager;
class DangerSection;
class LocalServerStatus;
class ModelManager;
class ModelReadiness;
class ServiceKeyCache;
class PermissionAccess;
class ScrimScrollView;
class StyledButton;
class SystemInformation;
class UrlOpener;
class UserDefaults;

// What the sheet's sections work with.
struct SettingsEnvironment {
    UserDefaults* defaults = nullptr;
    AppNotifications* notifications = nullptr;
    // The one reader and writer of the text size.
    AppearanceManager* appearance = nullptr;
    const SystemInformation* system = nullptr;
    // The language models; absent: no model section.
    ModelManager* languageModels = nullptr;
    // The transcription model; absent: no transcription section.
    ModelManager* transcriptionModels = nullptr;
    // The hosted service's key (kept in the keyring); absent: no key field.
    std::shared_ptr<ServiceKeyCache> hostedModelKey;
    // The local model server's state; absent: not told.
    std::shared_ptr<const LocalServerStatus> localServer;
    // Opens links, System Settings panes and the log file.
    UrlOpener* urlOpener = nullptr;
    // Sign-out, account deletion and the data wipes.
    DangerActions::Environment danger;
    DeveloperSettings::LogFileLocation logFile;
    // The appearance preview's card; absent: the preview shows its panel only.
    AppearanceSection::PreviewFactory previewCard;
    // The desktop's permissions; absent: no permissions section.
    PermissionAccess* permissions = nullptr;
    // Whether a language model can answer; absent: the language model keeps its place.
    ModelReadiness* modelReadiness = nullptr;
};

// The entries of the sheet's column, in order.
enum class SettingsEntry {
    title,
    options,
    permissions,
    appearance,
    privacy,
    languageModel,
    transcription,
    models,
    developer,
    danger,
    footer
};

// The column for a developer mode and machine memory (GiB, 2^30 bytes);
// `languageModelFirst`: the language model right under the title.
[[nodiscard]] std::vector<SettingsEntry> settingsEntries(bool developerMode, double physicalMemoryGiB,
                                                         bool languageModelFirst = false);

class SettingsContainer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SettingsContainer)

public:
    static constexpr QSize kMaximumSheetSize{800, 600};
    static constexpr qreal kCornerRadius = 12.0;

    SettingsContainer(SettingsEnvironment environment, QWidget* parent);
    ~SettingsContainer() override;

    [[nodiscard]] bool developerMode() const { return m_developerMode; }
    void setDeveloperMode(bool on);
    void toggleDeveloperMode() { setDeveloperMode(!m_developerMode); }

    // The entries shown now, in order.
    [[nodiscard]] std::vector<SettingsEntry> shownEntries() const;
    // The section widget of an entry; none while it is not built.
    [[nodiscard]] QWidget* section(SettingsEntry entry) const;
    [[nodiscard]] QWidget& sheet() const { return *m_sheet; }
    [[nodiscard]] StyledButton& closeButton() const { return *m_close; }
    [[nodiscard]] QWidget& scrollContent() const { return *m_content; }

    // Scrolls the column so that `entry` starts at its top (as near as the
    // column allows); for the language model, the first field to fill takes
    // the keyboard focus.
    void showSection(SettingsEntry entry);
    // Asks whoever showed the sheet to close it.
    void dismiss();

signals:
    void dismissRequested();
    void developerModeChanged(bool on);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Slot {
        SettingsEntry entry;
        QWidget* wrapper = nullptr;
        QWidget* section = nullptr;
    };

    void buildColumn();
    void addSlot(SettingsEntry entry, QWidget* section, int topPadding);
    // Puts the language model first, or back in its place, while the sheet is not on show.
    void placeLanguageModel();
    void ensureDeveloperSections();
    // Puts the column's controls in Tab's walk in the order they are laid out.
    void followColumnWithTab();
    void refreshColumn();
    void placeSheet();
    [[nodiscard]] QRect sheetRect() const;

    SettingsEnvironment m_environment;
    bool m_developerMode = false;
    QWidget* m_sheet;
    StyledButton* m_close;
    ScrimScrollView* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    bool m_languageModelFirst = false;
    DangerSection* m_danger = nullptr;
    std::vector<Slot> m_slots;
    // The glow around the sheet, for the sheet size and colour it was drawn for.
    QImage m_glow;
    QSizeF m_glowFor;
    QColor m_glowColour;
};

} // namespace kavro
