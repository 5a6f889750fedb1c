#pragma once

// PrivacySection: "App Privacy", fixed text saying which data stays on the
// machine and which the backend keeps, in two cards (side by side when both
// fit with 12 points between them, else one above the other, each as wide as
// the section), and a paragraph linking to the privacy policy and the support
// address. It changes nothing. Links open through `links`.
//
// The cards say what this copy does: with an account service, the backend
// keeps the sign-in, the waiting lists and bug reports; without one nothing
// is kept in the cloud, and bug reports are kept on this computer.
//
// The paragraph says the data is processed entirely on this computer only
// while every request goes to a local model
// (StandardLanguageModelFactory::answersOnThisComputerOnly, followed as the
// settings change); otherwise it says that pages and questions go to the
// hosted model service.
//
//   auto* privacy = new PrivacySection(urlOpener, backend.isConfigured(), column);
//   privacy->followProcessing(defaults, system);
//
// Main thread only.

#include <QUrl>
#include <QWidget>

class QLayout;
class QLabel;

namespace kavro {

class SystemInformation;
class UrlOpener;
class UserDefaults;

class PrivacySection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PrivacySection)

public:
    static constexpr int kCardHeight = 229; // the least; texts that need more make it taller
    static constexpr int kCardGap = 12;

    [[nodiscard]] static QUrl privacyPolicyURL();
    [[nodiscard]] static QUrl supportMailURL();

    PrivacySection(UrlOpener& links, bool hasAccountService, QWidget* parent = nullptr);
    ~PrivacySection() override;

    [[nodiscard]] QWidget& localCard() const { return *m_local; }
    [[nodiscard]] QWidget& cloudCard() const { return *m_cloud; }
    [[nodiscard]] QLabel& paragraph() const { return *m_paragraph; }
    // True while the cards stand side by side.
    [[nodiscard]] bool cardsSideBySide() const;

    // Reads where requests go from `defaults` and `system` (which must outlive
    // the section), now and at each change of the settings that decide it.
    // Until then the paragraph says pages and questions may leave the computer.
    void followProcessing(const UserDefaults& defaults, const SystemInformation& system);
    // Whether the paragraph says the data is processed entirely on this computer.
    [[nodiscard]] bool claimsOnDeviceProcessing() const { return m_onDevice; }

protected:
    bool event(QEvent* event) override;

private:
    void colourParagraph();
    UrlOpener& m_links;
    bool m_onDevice = false;
    QLayout* m_cards; // the cards' own arrangement, side by side or stacked
    QWidget* m_local;
    QWidget* m_cloud;
    QLabel* m_paragraph;
};

} // namespace kavro
