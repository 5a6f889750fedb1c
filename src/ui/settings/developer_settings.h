#pragma once

// DeveloperSettings: "Logging", shown in developer mode only, with one
// action: "Export Logs" opens the application's log file with the desktop's
// default handler. Where no log file can be named the press does nothing.
//
//   auto* logging = new DeveloperSettings([] { return std::optional(logPath); }, urlOpener, column);
//
// Main thread only.

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kavro {

class StyledButton;
class UrlOpener;

class DeveloperSettings final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeveloperSettings)

public:
    // The log file's path; none when there is no log file to show.
    using LogFileLocation = std::function<std::optional<QString>()>;

    DeveloperSettings(LogFileLocation logFile, UrlOpener& opener, QWidget* parent = nullptr);
    ~DeveloperSettings() override;

    [[nodiscard]] StyledButton& exportButton() const { return *m_export; }
    // What the button does.
    void exportLogs();

private:
    LogFileLocation m_logFile;
    UrlOpener& m_opener;
    StyledButton* m_export;
};

} // namespace kavro
