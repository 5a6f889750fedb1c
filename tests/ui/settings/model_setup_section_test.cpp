// The settings' "Language Model", as every user sees it: where summaries
// come from, the hosted service's address and key (kept in the keyring,
// never shown), and the state of the local model server.

#include "settings_test_fixture.h"

#include "foundation/clock.h"
#include "foundation/secret_store.h"
#include "foundation/settings_keys.h"
#include "llm/hosted_chat_client.h"
#include "llm/llm_model.h"
#include "llm/local_server_status.h"
#include "models/model_manager.h"
#include "platform/fake/fake_display_sleep_inhibitor.h"
#include "support/window_waits.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/settings/model_setup_section.h"
#include "ui/settings/settings_texts.h"

#include <QFile>
#include <QFontInfo>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

class ModelSetupSectionTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        m_environmentKey = qgetenv("KAVRO_OPENAI_API_KEY");
        qunsetenv("KAVRO_OPENAI_API_KEY");
        fixture = std::make_unique<test::SettingsFixture>(homePath());
        // Nothing is downloaded: no server program is installed here.
        ModelManagerServices services{*fixture->defaults, fixture->system, inhibitor, network, clock};
        services.languageModelRunnable = false;
        manager = std::make_unique<ModelManager>(ModelKind::languageModels(), services);
    }
    void TearDown() override {
        section.reset();
        manager.reset();
        fixture.reset();
        if (!m_environmentKey.isEmpty())
            qputenv("KAVRO_OPENAI_API_KEY", m_environmentKey);
        TempHomeTest::TearDown();
    }

    ModelSetupSection& open() {
        section = std::make_unique<ModelSetupSection>(ModelSetupEnvironment{.defaults = *fixture->defaults,
                                                                            .system = fixture->system,
                                                                            .hostedKey = key,
                                                                            .languageModels = manager.get(),
                                                                            .localServer = server});
        section->resize(736, section->sizeHint().height());
        section->show();
        EXPECT_TRUE(kavro::test::waitForExposed(section.get()));
        test::waitUntil([this] { return section->keyStateKnown(); });
        return *section;
    }

    void save(ModelSetupSection& shown) {
        QSignalSpy saved(&shown, &ModelSetupSection::saved);
        shown.saveButton().click();
        ASSERT_TRUE(test::waitFor([&saved] { return !saved.isEmpty(); }));
    }

    [[nodiscard]] std::optional<QString> keptKey() {
        return test::await(store.read(QStringLiteral("openai-api-key")));
    }

    std::unique_ptr<test::SettingsFixture> fixture;
    FakeDisplaySleepInhibitor inhibitor;
    QNetworkAccessManager network;
    SystemClock clock;
    std::unique_ptr<ModelManager> manager;
    MemorySecretStore store;
    std::shared_ptr<ServiceKeyCache> key = std::make_shared<ServiceKeyCache>(store, ServiceKey::openAI);
    std::shared_ptr<LocalServerStatus> server = std::make_shared<LocalServerStatus>(24445);
    std::unique_ptr<ModelSetupSection> section;

private:
    QByteArray m_environmentKey;
};

// The first opening: the hosted service (the registered default), its
// public address as a placeholder, no key kept, and why this computer
// cannot answer yet. The address and a key entered here are kept (the key
// in the keyring); the field shows the key never, only that one is kept.
TEST_F(ModelSetupSectionTest, TheHostedServicesAddressAndKeyAreKeptAndTheKeyNeverShown) {
    ModelSetupSection& shown = open();
    EXPECT_TRUE(shown.hostedChoice().isChecked());
    EXPECT_FALSE(shown.localChoice().isChecked());
    EXPECT_TRUE(shown.addressField().text().isEmpty());
    EXPECT_EQ(shown.addressField().placeholderText(), QStringLiteral("https://api.openai.com/v1"));
    ASSERT_NE(shown.keyField(), nullptr);
    EXPECT_EQ(shown.keyField()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(shown.keyField()->placeholderText(), QString(SettingsTexts::noKeyKept));
    EXPECT_FALSE(shown.removeKeyButton()->isVisible());
    EXPECT_EQ(shown.localState(), QString(SettingsTexts::noLocalServer));

    shown.addressField().setText(QStringLiteral("  http://127.0.0.1:8080/v1 "));
    shown.keyField()->setText(QStringLiteral("sk-typed-0123456789"));
    save(shown);
    EXPECT_EQ(shown.saveStatus(), QString(SettingsTexts::saved));
    EXPECT_EQ(fixture->defaults->string(SettingsKey::openAIBaseURL),
              QStringLiteral("http://127.0.0.1:8080/v1"));
    EXPECT_EQ(keptKey(), QStringLiteral("sk-typed-0123456789"));
    EXPECT_EQ(test::await(key->key()), QStringLiteral("sk-typed-0123456789")) << "used from now on";
    EXPECT_TRUE(shown.keyField()->text().isEmpty());
    EXPECT_EQ(shown.keyField()->placeholderText(), QString(SettingsTexts::keyKept));
    EXPECT_TRUE(shown.removeKeyButton()->isVisible());
    fixture->defaults->sync();
    QFile settings(homePath() + QStringLiteral("/settings.json"));
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains("sk-typed")) << "the key is not in the settings file";

    // Opened again: the key is still only said to be kept.
    section.reset();
    ModelSetupSection& again = open();
    EXPECT_TRUE(again.keyField()->text().isEmpty());
    EXPECT_EQ(again.keyField()->placeholderText(), QString(SettingsTexts::keyKept));
    EXPECT_EQ(again.addressField().text(), QStringLiteral("http://127.0.0.1:8080/v1"));

    QSignalSpy removed(&again, &ModelSetupSection::saved);
    again.removeKeyButton()->click();
    ASSERT_TRUE(test::waitFor([&removed] { return !removed.isEmpty(); }));
    EXPECT_EQ(again.saveStatus(), QString(SettingsTexts::keyRemoved));
    EXPECT_EQ(keptKey(), std::nullopt);
    EXPECT_EQ(again.keyField()->placeholderText(), QString(SettingsTexts::noKeyKept));

    // An empty address is the public service again.
    again.addressField().clear();
    save(again);
    EXPECT_FALSE(fixture->defaults->contains(SettingsKey::openAIBaseURL));
}

TEST_F(ModelSetupSectionTest, AnAddressThatIsNotHttpIsRefusedAndNothingIsKept) {
    ModelSetupSection& shown = open();
    for (const char* bad : {"ftp://models.example", "api.openai.com/v1", "http://", "file:///etc/passwd"}) {
        SCOPED_TRACE(bad);
        shown.addressField().setText(QString::fromLatin1(bad));
        shown.keyField()->setText(QStringLiteral("sk-not-kept"));
        save(shown);
        EXPECT_EQ(shown.saveStatus(), QString(SettingsTexts::badServiceAddress));
        EXPECT_FALSE(fixture->defaults->contains(SettingsKey::openAIBaseURL));
        EXPECT_EQ(keptKey(), std::nullopt);
    }
}

// Choosing this computer stores the mode; a machine too small for a model of
// its own offers only the hosted service and says why.
TEST_F(ModelSetupSectionTest, TheChoiceIsStoredAndASmallMachineOnlyOffersTheHostedService) {
    ModelSetupSection& shown = open();
    shown.localChoice().click();
    EXPECT_FALSE(fixture->defaults->openAIMode());
    EXPECT_TRUE(shown.localChoice().isChecked());
    shown.hostedChoice().click();
    EXPECT_TRUE(fixture->defaults->openAIMode());

    section.reset();
    fixture->system.memory = 8;
    fixture->defaults->setOpenAIMode(false);
    ModelSetupSection& small = open();
    EXPECT_FALSE(small.localChoice().isEnabled());
    EXPECT_TRUE(small.hostedChoice().isChecked());
    EXPECT_EQ(small.localState(), QString(SettingsTexts::tooLittleMemory).arg(8));
}

// The local server's state, as the line says it.
TEST_F(ModelSetupSectionTest, TheLocalServersStateIsSaid) {
    // The default model's download goes nowhere.
    fixture->defaults->setValue(SettingsKey::modelHubBaseURL, QStringLiteral("http://127.0.0.1:9"));
    ModelManagerServices services{*fixture->defaults, fixture->system, inhibitor, network, clock};
    services.languageModelRunnable = true;
    manager = std::make_unique<ModelManager>(ModelKind::languageModels(), services);
    manager->cancelDownload(manager->defaultModel()); // the default's download, started by the manager
    fixture->defaults->setOpenAIMode(false);
    ModelSetupSection& shown = open();
    fixture->defaults->setCurrentModel(rawValue(LLMModel::llama3));
    server->setStarting(24445);
    shown.refreshLocalState();
    EXPECT_EQ(shown.localState(), QString(SettingsTexts::localStarting).arg(QStringLiteral("Llama 3")));
    server->setReady(8192);
    shown.refreshLocalState();
    EXPECT_EQ(shown.localState(), QString(SettingsTexts::localReady).arg(QStringLiteral("Llama 3")));
    server->setStopped();
    shown.refreshLocalState();
    EXPECT_EQ(shown.localState(), QString(SettingsTexts::localStopped));
    fixture->defaults->setOpenAIMode(true);
    shown.refreshLocalState();
    EXPECT_EQ(shown.localState(), QString(SettingsTexts::localOffForHosted));
    fixture->defaults->setCurrentModel(-1);
    shown.refreshLocalState();
    EXPECT_EQ(shown.localState(), QString(SettingsTexts::localNoModel));
}

// The fields and the two choices are set in the type of the rows around
// them, at the size the sheet is given, and follow a change of it.
TEST_F(ModelSetupSectionTest, FieldsAndChoicesFollowTheTextSizeOfTheRowsAroundThem) {
    QWidget sheet;
    setTextSize(sheet, TextSize::medium);
    auto* shown = new ModelSetupSection(ModelSetupEnvironment{.defaults = *fixture->defaults,
                                                              .system = fixture->system,
                                                              .hostedKey = key,
                                                              .languageModels = manager.get(),
                                                              .localServer = server},
                                        &sheet);
    sheet.resize(736, 600);
    sheet.show();
    ASSERT_TRUE(kavro::test::waitForExposed(&sheet));
    const auto sizes = [&] {
        std::vector<int> pixels;
        for (const QWidget* widget : std::initializer_list<const QWidget*>{
                 &shown->addressField(), shown->keyField(), &shown->hostedChoice(), &shown->localChoice()})
            pixels.push_back(QFontInfo(widget->font()).pixelSize());
        return pixels;
    };
    for (const TextSize size : {TextSize::medium, TextSize::large, TextSize::small}) {
        SCOPED_TRACE(rawValue(size));
        setTextSize(sheet, size);
        const int rows = QFontInfo(textFont(TextStyle::body2, size)).pixelSize();
        for (const int pixels : sizes())
            EXPECT_EQ(pixels, rows);
    }
}

} // namespace
} // namespace kavro
