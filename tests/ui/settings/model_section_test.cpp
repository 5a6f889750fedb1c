#include "settings_test_fixture.h"

#include "../models/model_file_server.h"

#include "foundation/clock.h"
#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "llm/llm_model.h"
#include "llm/server_process_handler.h"
#include "models/model_manager.h"
#include "models/models_texts.h"
#include "platform/fake/fake_display_sleep_inhibitor.h"
#include "support/window_waits.h"
#include "ui/design/async_button.h"
#include "ui/design/styled_button.h"
#include "ui/settings/model_section.h"
#include "ui/settings/settings_text.h"
#include "ui/settings/settings_texts.h"

#include <QCheckBox>
#include <QNetworkAccessManager>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::ModelFileServer;

constexpr char kZephyrPath[] = "/TheBloke/zephyr-7B-beta-GGUF/resolve/main/zephyr-7b-beta.Q5_K_M.gguf";
const int kZephyr = rawValue(LLMModel::zephyr);
const int kNeuralChat = rawValue(LLMModel::neuralChat);

struct SpeedCase {
    std::optional<qint64> bytesPerSecond;
    const char* shown;
};

TEST(ModelDownloadRowText, SpeedIsWholeMegabytesRoundedDown) {
    for (const SpeedCase& c :
         {SpeedCase{std::nullopt, "0 mb/s"}, SpeedCase{0, "0 mb/s"}, SpeedCase{999'999, "0 mb/s"},
          SpeedCase{2'500'000, "2 mb/s"}, SpeedCase{3'000'000, "3 mb/s"}})
        EXPECT_EQ(ModelDownloadRow::speedText(c.bytesPerSecond), QString::fromLatin1(c.shown));
}

TEST(ModelDownloadRowText, PercentageHasTwoDecimals) {
    for (const auto& [fraction, shown] : {std::pair{0.0, "0.00%"}, std::pair{0.4217, "42.17%"},
                                          std::pair{0.05, "5.00%"}, std::pair{1.0, "100.00%"}})
        EXPECT_EQ(ModelDownloadRow::percentText(fraction), QString::fromLatin1(shown));
}

// The model section over a real manager that downloads from a loopback model host.
class ModelSectionTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        fixture = std::make_unique<test::SettingsFixture>(homePath());
        const QString host = QString::fromStdString(m_server.baseURL());
        fixture->defaults->setValue(SettingsKey::modelHubBaseURL, host);
        fixture->defaults->setValue(SettingsKey::modelStorageBaseURL, host);
    }

    void TearDown() override {
        window.reset();
        manager.reset();
        fixture.reset();
        TempHomeTest::TearDown();
    }

    ModelSection& open(ServerProcessHandler* server = nullptr) {
        ModelManagerServices services{*fixture->defaults, fixture->system, m_inhibitor, m_network, m_clock};
        services.server = server;
        manager = std::make_unique<ModelManager>(ModelKind::languageModels(), services);
        auto section = std::make_unique<ModelSection>(*manager, *fixture->defaults);
        ModelSection& shown = *section;
        window = std::move(section);
        window->resize(736, window->sizeHint().height());
        window->show();
        EXPECT_TRUE(kavro::test::waitForExposed(window.get()));
        return shown;
    }

    [[nodiscard]] static QList<StyledButton*> buttons(ModelSection& section, int row) {
        QWidget* control = section.control(row);
        if (auto* button = qobject_cast<StyledButton*>(control))
            return {button};
        return control->findChildren<StyledButton*>(Qt::FindDirectChildrenOnly);
    }

    std::unique_ptr<test::SettingsFixture> fixture;
    std::unique_ptr<ModelManager> manager;
    std::unique_ptr<QWidget> window;
    ModelFileServer m_server;
    FakeDisplaySleepInhibitor m_inhibitor;
    QNetworkAccessManager m_network;
    SystemClock m_clock;
    LogCapture m_log;
};

TEST_F(ModelSectionTest, HostedModeByDefaultDisablesEveryRowAndTheOtherSwitch) {
    ModelSection& section = open();
    // The default model is fetched unasked in either mode, and the rows are
    // read once the loopback host, which has none, has refused it.
    test::waitUntil([&] { return manager->failedModels().contains(manager->defaultModel()); });
    EXPECT_TRUE(section.openAIModeSwitch().isChecked());
    EXPECT_FALSE(section.onDeviceSwitch().isChecked());
    EXPECT_FALSE(section.onDeviceSwitch().isEnabled());
    ASSERT_EQ(section.rowCount(), 8);
    for (int i = 0; i < section.rowCount(); ++i) {
        EXPECT_FALSE(section.row(i).isEnabled()) << i;
        EXPECT_EQ(section.shownState(i), ModelRowState::notDownloaded) << i;
    }

    section.openAIModeSwitch().click();
    EXPECT_EQ(fixture->defaults->value(SettingsKey::openAIMode), QVariant(false));
    EXPECT_TRUE(section.onDeviceSwitch().isEnabled());
    EXPECT_TRUE(section.row(0).isEnabled());
    // A changed mode is applied, not only stored.
    test::waitUntil([&] { return m_log.contains(QString::fromLatin1(ModelsTexts::applyingProcessingMode)); });

    section.onDeviceSwitch().click();
    EXPECT_TRUE(fixture->defaults->onDeviceProcessing());
    EXPECT_FALSE(section.openAIModeSwitch().isEnabled());
}

// An installed Kavro ships no model server: the section says how to get one
// rather than only logging that none was found.
TEST_F(ModelSectionTest, SaysHowToInstallAServerOnlyWhereNoneIsFound) {
    ServerProcessHandler missing(*fixture->defaults, fixture->system,
                                 {.executablePath = homePath() + QStringLiteral("/no-such-llama-server")});
    ModelSection& lacking = open(&missing);
    ASSERT_NE(lacking.noServerNote(), nullptr);
    EXPECT_TRUE(lacking.noServerNote()->isVisible());
    EXPECT_EQ(lacking.noServerNote()->text(), QString(SettingsTexts::noLocalServer));
    EXPECT_TRUE(lacking.noServerNote()->text().contains(QStringLiteral("llama-server")));

    window.reset();
    ServerProcessHandler installed(*fixture->defaults, fixture->system,
                                   {.executablePath = QStringLiteral("/bin/true")});
    EXPECT_EQ(open(&installed).noServerNote(), nullptr);
    window.reset();
    EXPECT_EQ(open().noServerNote(), nullptr);
}

TEST_F(ModelSectionTest, ADownloadShowsItsProgressAndEndsSelectedWhenNothingWas) {
    m_server.serve(kZephyrPath, ModelFileServer::body(64 * 1024), ModelFileServer::Mode::held);
    ModelSection& section = open();
    section.openAIModeSwitch().click();

    buttons(section, kZephyr).first()->click();
    ASSERT_EQ(section.shownState(kZephyr), ModelRowState::downloading);
    auto* row = qobject_cast<ModelDownloadRow*>(section.control(kZephyr));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->speed(), QStringLiteral("0 mb/s"));
    test::waitUntil([&] { return row->percent() == QStringLiteral("50.00%"); });

    m_server.release();
    test::waitUntil([&] { return section.shownState(kZephyr) == ModelRowState::selected; });
    EXPECT_EQ(manager->downloadedModels(), QList<int>{kZephyr});
    EXPECT_EQ(fixture->defaults->value(SettingsKey::currentModel), QVariant(kZephyr));
}

TEST_F(ModelSectionTest, CancellingADownloadOffersItAgain) {
    m_server.serve(kZephyrPath, ModelFileServer::body(64 * 1024), ModelFileServer::Mode::held);
    ModelSection& section = open();
    section.openAIModeSwitch().click();
    buttons(section, kZephyr).first()->click();
    auto* row = qobject_cast<ModelDownloadRow*>(section.control(kZephyr));
    ASSERT_NE(row, nullptr);

    row->cancel();
    test::waitUntil([&] { return section.shownState(kZephyr) == ModelRowState::notDownloaded; });
    EXPECT_TRUE(manager->downloadedModels().isEmpty());
    EXPECT_NE(qobject_cast<StyledButton*>(section.control(kZephyr)), nullptr);
}

TEST_F(ModelSectionTest, SelectingMovesTheMarkAndAModelGoneByHandIsStillDeleted) {
    fixture->defaults->setValue(SettingsKey::downloadedModels, QByteArray("[0,1]"));
    fixture->defaults->setValue(SettingsKey::currentModel, kZephyr);
    fixture->defaults->setOpenAIMode(false);
    ModelSection& section = open();
    EXPECT_EQ(section.shownState(kZephyr), ModelRowState::selected);
    ASSERT_EQ(section.shownState(kNeuralChat), ModelRowState::downloaded);

    const QList<StyledButton*> neural = buttons(section, kNeuralChat);
    ASSERT_EQ(neural.size(), 2);
    EXPECT_EQ(neural[0]->text(), QString(SettingsTexts::selectModel));
    neural[0]->click();
    test::waitUntil([&] { return section.shownState(kNeuralChat) == ModelRowState::selected; });
    ASSERT_EQ(section.shownState(kZephyr), ModelRowState::downloaded);

    // The zephyr file was never there: deleting it still takes it off the list.
    const QList<StyledButton*> zephyr = buttons(section, kZephyr);
    ASSERT_EQ(zephyr.size(), 2);
    EXPECT_EQ(zephyr[1]->text(), QString(SettingsTexts::deleteModel));
    zephyr[1]->click();
    EXPECT_EQ(m_log.countStartingWith(QStringLiteral("Deleted model Zephyr 7b q5")), 1);
    EXPECT_EQ(section.shownState(kZephyr), ModelRowState::notDownloaded);
    EXPECT_EQ(fixture->defaults->data(SettingsKey::downloadedModels), std::optional(QByteArray("[1]")));
}

} // namespace
} // namespace kavro
