// Every control of the settings sheet that a label names, as a user and a
// screen reader meet it: a click on the label puts the focus in the control
// (in a group, on its chosen option), the control is announced by the
// label's text, and nothing else in the window answers to that name (a
// script that clicked the label "Address" typed the address into the key
// field, which kept it as the key).

#include "settings_test_fixture.h"

#include "foundation/secret_store.h"
#include "llm/hosted_chat_client.h"
#include "support/window_waits.h"
#include "ui/accessible_names.h"
#include "ui/design/checkboxes.h"
#include "ui/design/switchers.h"
#include "ui/settings/appearance_section.h"
#include "ui/settings/model_setup_section.h"
#include "ui/settings/options_section.h"
#include "ui/settings/settings_texts.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace kavro {
namespace {

using Entry = SettingsEntry;

struct LabelledCase {
    const char* name;
    QString label;
    // The control the label names, and where a click on the label puts the focus.
    std::function<QWidget&(const SettingsContainer&)> field;
    std::function<QWidget&(const SettingsContainer&)> focused;
};

ModelSetupSection& setup(const SettingsContainer& sheet) {
    return *qobject_cast<ModelSetupSection*>(sheet.section(Entry::languageModel));
}
OptionsSection& options(const SettingsContainer& sheet) {
    return *qobject_cast<OptionsSection*>(sheet.section(Entry::options));
}
AppearanceSection& appearance(const SettingsContainer& sheet) {
    return *qobject_cast<AppearanceSection*>(sheet.section(Entry::appearance));
}

QWidget& addressField(const SettingsContainer& sheet) {
    return setup(sheet).addressField();
}
QWidget& keyField(const SettingsContainer& sheet) {
    return *setup(sheet).keyField();
}
QWidget& modelChoices(const SettingsContainer& sheet) {
    return *setup(sheet).hostedChoice().parentWidget();
}
QWidget& chosenModel(const SettingsContainer& sheet) {
    return setup(sheet).hostedChoice(); // the hosted service, the registered default
}
QWidget& trayIcon(const SettingsContainer& sheet) {
    return options(sheet).menuBarCheckbox();
}
QWidget& automaticRecording(const SettingsContainer& sheet) {
    return options(sheet).automaticRecordingCheckbox();
}
QWidget& textSizes(const SettingsContainer& sheet) {
    return appearance(sheet).switcher();
}
QWidget& chosenTextSize(const SettingsContainer& sheet) {
    const RoundedSwitcher& sizes = appearance(sheet).switcher();
    for (int i = 0; i < sizes.optionCount(); ++i) {
        if (sizes.button(i).isSelected())
            return sizes.button(i);
    }
    ADD_FAILURE() << "no text size chosen";
    return sizes.button(0);
}

class LabelledFieldTest : public test::TempHomeTest, public ::testing::WithParamInterface<LabelledCase> {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        // A key from the environment would leave the key field disabled.
        m_environmentKey = qgetenv("KAVRO_OPENAI_API_KEY");
        qunsetenv("KAVRO_OPENAI_API_KEY");
        fixture = std::make_unique<test::SettingsFixture>(homePath());
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        SettingsEnvironment environment = fixture->environment();
        environment.hostedModelKey = key;
        sheet = new SettingsContainer(environment, window.get());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(kavro::test::waitForActive(window.get()));
    }

    void TearDown() override {
        window.reset();
        fixture.reset();
        if (!m_environmentKey.isEmpty())
            qputenv("KAVRO_OPENAI_API_KEY", m_environmentKey);
        TempHomeTest::TearDown();
    }

    // The one label of the window that reads `text` (shown in capitals or not).
    [[nodiscard]] QLabel* labelReading(const QString& text) const {
        QList<QLabel*> found;
        for (QLabel* label : window->findChildren<QLabel*>()) {
            if (label->text().compare(text, Qt::CaseInsensitive) == 0)
                found.append(label);
        }
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        return found.value(0);
    }

    std::unique_ptr<test::SettingsFixture> fixture;
    MemorySecretStore store;
    std::shared_ptr<ServiceKeyCache> key = std::make_shared<ServiceKeyCache>(store, ServiceKey::openAI);
    std::unique_ptr<QWidget> window;
    SettingsContainer* sheet = nullptr;

private:
    QByteArray m_environmentKey;
};

TEST_P(LabelledFieldTest, TheLabelFocusesAndNamesItsControlAlone) {
    const LabelledCase& c = GetParam();
    QLabel* label = labelReading(c.label);
    ASSERT_NE(label, nullptr);
    QWidget& field = c.field(*sheet);
    QWidget& focused = c.focused(*sheet);
    ASSERT_TRUE(field.isEnabled());

    // Another control has the focus, as the key field had it when the address was typed there.
    QWidget& elsewhere = &field == &keyField(*sheet) ? addressField(*sheet) : keyField(*sheet);
    elsewhere.setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(elsewhere.hasFocus());
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), &focused)
        << "the focus stayed in "
        << (QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->metaObject()->className()
                                                   : "nothing");

    // By its name a screen reader, or a script, finds the control and nothing else.
    EXPECT_EQ(test::accessiblesNamed(*window, c.label), QList<QObject*>{&field});
    // The label says what it labels.
    QAccessibleInterface* labelAccess = QAccessible::queryAccessibleInterface(label);
    ASSERT_NE(labelAccess, nullptr);
    QList<QObject*> labelled;
    for (const auto& [other, relation] : labelAccess->relations(QAccessible::Labelled))
        labelled.append(other->object());
    EXPECT_EQ(labelled, QList<QObject*>{&field});
}

INSTANTIATE_TEST_SUITE_P(
    EveryLabelledControl, LabelledFieldTest,
    ::testing::Values(
        LabelledCase{"ServiceAddress", SettingsTexts::serviceAddress, addressField, addressField},
        LabelledCase{"ServiceKey", SettingsTexts::serviceKey, keyField, keyField},
        LabelledCase{"WhereSummariesComeFrom", SettingsTexts::summariesComeFrom, modelChoices, chosenModel},
        LabelledCase{"TrayIcon", SettingsTexts::menuBarIconTitle, trayIcon, trayIcon},
        LabelledCase{"AutomaticRecording", SettingsTexts::automaticRecordingTitle, automaticRecording,
                     automaticRecording},
        LabelledCase{"TextSize", SettingsTexts::textSizeTitle, textSizes, chosenTextSize}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kavro
