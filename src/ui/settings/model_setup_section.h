#pragma once

// ModelSetupSection: "Language Model", shown to every user: where summaries
// come from, the hosted service's address and key, and the state of the
// local model server. The local models themselves (download, select,
// delete) stay in developer mode's "On-Device LLM" (ModelSection).
//
//   auto* setup = new ModelSetupSection({.defaults = defaults, .system = system, .hostedKey = openAIKey,
//                                        .languageModels = &manager, .localServer = handler.status()},
//                                        column);
//
// - "Summaries come from": "A hosted service" or "This computer" ("openAIMode"
//   on or off; a change is stored and applied as the developer switches
//   apply it). "This computer" is off on a machine with less than 10 GiB.
// - The hosted service: its address ("openAIBaseURL"; empty: the public
//   service, shown as the field's placeholder) and its key, kept in the
//   keyring (ServiceKeyCache::store). The key field never shows a key: it
//   starts empty, and its placeholder says whether one is kept (or comes
//   from KAVRO_OPENAI_API_KEY, which then cannot be changed here). "Save"
//   stores what was typed (an address that is not http(s) is refused with a
//   line that says so); "Remove Key" takes the kept key out.
// - This computer: one line on the local server — none installed ("no local
//   model server found" and what to do), too little memory, the default
//   model still downloading, no model yet, or the server's state.
//
// Main thread only. The environment's collaborators must outlive the section.

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace kavro {

class LocalServerStatus;
class ModelManager;
class RepeatingTimer;
class ServiceKeyCache;
class SettingsText;
class StyledButton;
class SystemInformation;
class UserDefaults;

struct ModelSetupEnvironment {
    UserDefaults& defaults;
    const SystemInformation& system;
    // The hosted service's key; none: no key field.
    std::shared_ptr<ServiceKeyCache> hostedKey;
    // The local models (their downloads, whether a server is installed); none: not told.
    ModelManager* languageModels = nullptr;
    // The local server's state; none: not told.
    std::shared_ptr<const LocalServerStatus> localServer;
};

class ModelSetupSection final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ModelSetupSection)

public:
    explicit ModelSetupSection(ModelSetupEnvironment environment, QWidget* parent = nullptr);
    ~ModelSetupSection() override;

    [[nodiscard]] QRadioButton& hostedChoice() const { return *m_hosted; }
    [[nodiscard]] QRadioButton& localChoice() const { return *m_local; }
    [[nodiscard]] QLineEdit& addressField() const { return *m_address; }
    // Null without a key to keep.
    [[nodiscard]] QLineEdit* keyField() const { return m_key; }
    [[nodiscard]] StyledButton& saveButton() const { return *m_save; }
    [[nodiscard]] StyledButton* removeKeyButton() const { return m_removeKey; }
    // What the last save said ("Saved.", or why not).
    [[nodiscard]] QString saveStatus() const;
    // The line on the local server, as shown.
    [[nodiscard]] QString localState() const;
    // Whether a key is kept, as last read; false until the first read ends.
    [[nodiscard]] bool keyKept() const { return m_keyKept; }
    // Whether the kept key has been read at least once.
    [[nodiscard]] bool keyStateKnown() const { return m_keyStateKnown; }

    // Gives the keyboard focus to what is to fill first: the key field while
    // no key is kept (and one may be typed here), else the address.
    void focusFirstToFill();

    // Stores the address and the typed key; answers once stored.
    [[nodiscard]] QCoro::Task<void> save();
    // Reads the local server's state again (also every second while shown).
    void refreshLocalState();

signals:
    // A save or removal has ended (whatever it said).
    void saved();
    // The kept key has been read (after the section is built, a save or a removal).
    void keyChecked(bool kept);

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    static QCoro::Task<void> runSave(QPointer<ModelSetupSection> self, QString address,
                                     std::optional<QString> key);
    static QCoro::Task<void> checkKey(QPointer<ModelSetupSection> self);
    void choose(bool hosted);
    void refreshChoice();
    void setStatus(const QString& text);
    void showKeyState();
    // The fields and the choices in the type of the rows around them, at the user's text size.
    void applyFonts();

    ModelSetupEnvironment m_environment;
    QRadioButton* m_hosted;
    QRadioButton* m_local;
    SettingsText* m_memoryNote = nullptr;
    QLineEdit* m_address;
    QLineEdit* m_key = nullptr;
    StyledButton* m_save;
    StyledButton* m_removeKey = nullptr;
    SettingsText* m_status;
    SettingsText* m_localState;
    RepeatingTimer* m_poll;
    bool m_keyKept = false;
    bool m_keyStateKnown = false;
};

} // namespace kavro
