#include "ui/settings/model_setup_section.h"

#include "foundation/detached_work.h"
#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/system_specs.h"
#include "foundation/user_defaults.h"
#include "llm/hosted_chat_client.h"
#include "llm/llm_model.h"
#include "llm/local_server_status.h"
#include "llm/open_ai_cloud.h"
#include "models/model_download_task.h"
#include "models/model_manager.h"
#include "ui/design/appearance.h"
#include "ui/design/button_style.h"
#include "ui/design/color.h"
#include "ui/design/field_label.h"
#include "ui/design/repeating_timer.h"
#include "ui/design/styled_button.h"
#include "ui/settings/model_section.h"
#include "ui/settings/section_layout.h"
#include "ui/settings/settings_cell.h"
#include "ui/settings/settings_text.h"
#include "ui/settings/settings_texts.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>
#include <initializer_list>

namespace kavro {
namespace {

constexpr std::chrono::seconds kLocalStatePoll{1};

// The address as it may be stored: empty (the public service), or http(s) with a host.
bool isUsableAddress(const QString& text) {
    if (text.isEmpty())
        return true;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

SettingsText* mutedText(const QString& text, QWidget* parent) {
    auto* label = new SettingsText(text, TextStyle::body2, parent);
    label->setColor(Color::primary().opacity(kMinimumTextOpacity).resolve(parent->palette()));
    return label;
}

QFont fieldFont(const QWidget& widget) {
    QFont font = textFont(TextStyle::body2, textSize(widget));
    font.setWeight(QFont::Medium);
    return font;
}

// A field whose placeholder (the public address, or whether a key is kept)
// reads as well as the section's muted texts; its type is the section's
// (applyFonts).
QLineEdit* makeField(QWidget* parent) {
    auto* field = new QLineEdit(parent);
    QPalette colours = field->palette();
    colours.setColor(QPalette::PlaceholderText,
                     Color::primary().opacity(kMinimumTextOpacity).resolve(colours));
    field->setPalette(colours);
    return field;
}

} // namespace

ModelSetupSection::ModelSetupSection(ModelSetupEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment)) {
    QVBoxLayout* layout = SettingsLayout::sectionLayout(*this);
    SettingsLayout::addTitle(*layout, SettingsTexts::modelSetupTitle);
    SettingsText* explanation = mutedText(SettingsTexts::modelSetupExplanation, this);
    explanation->setContentsMargins(8, 0, 0, 0);
    layout->addWidget(explanation);
    QVBoxLayout* column = SettingsLayout::addCellColumn(*layout);

    // Where summaries come from.
    SettingsCell* choiceCell = SettingsLayout::addCell(*column);
    auto* choice = new QWidget(choiceCell);
    auto* choiceLayout = new QVBoxLayout(choice);
    choiceLayout->setContentsMargins(0, 0, 0, 0);
    auto* choiceTitle = new SettingsText(SettingsTexts::summariesComeFrom, TextStyle::body2, choice);
    choiceTitle->setWeight(QFont::Medium);
    choiceLayout->addWidget(choiceTitle);
    // The two choices as one group, which the question names.
    auto* choices = new QWidget(choice);
    auto* buttons = new QHBoxLayout(choices);
    buttons->setContentsMargins(0, 0, 0, 0);
    m_hosted = new QRadioButton(SettingsTexts::hostedChoice, choices);
    m_local = new QRadioButton(SettingsTexts::localChoice, choices);
    for (QRadioButton* button : {m_hosted, m_local})
        buttons->addWidget(button);
    auto* group = new QButtonGroup(choices);
    group->addButton(m_hosted);
    group->addButton(m_local);
    buttons->addStretch();
    choiceLayout->addWidget(choices);
    labelField(*choiceTitle, *choices);
    if (!SystemSpecs::hasSufficientMemory(m_environment.system)) {
        m_memoryNote = mutedText(QString(SettingsTexts::tooLittleMemory)
                                     .arg(std::floor(m_environment.system.physicalMemory() * 10) / 10),
                                 choice);
        choiceLayout->addWidget(m_memoryNote);
    }
    choiceCell->contentLayout()->addWidget(choice, 1);
    connect(m_hosted, &QAbstractButton::clicked, this, [this] { choose(true); });
    connect(m_local, &QAbstractButton::clicked, this, [this] { choose(false); });

    // The hosted service.
    SettingsCell* hostedCell = SettingsLayout::addCell(*column);
    auto* hosted = new QWidget(hostedCell);
    auto* hostedLayout = new QVBoxLayout(hosted);
    hostedLayout->setContentsMargins(0, 0, 0, 0);
    hostedLayout->setSpacing(8);
    hostedLayout->addWidget(SettingsLayout::captionBlock(SettingsTexts::hostedServiceCaption,
                                                         SettingsTexts::hostedServiceDescription, hosted));
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    auto* addressLabel = new SettingsText(SettingsTexts::serviceAddress, TextStyle::body2, hosted);
    m_address = makeField(hosted);
    m_address->setPlaceholderText(QString::fromLatin1(OpenAICloud::kDefaultBaseURL));
    m_address->setText(m_environment.defaults.string(SettingsKey::openAIBaseURL).value_or(QString()));
    labelField(*addressLabel, *m_address);
    fields->addWidget(addressLabel, 0, 0);
    fields->addWidget(m_address, 0, 1);
    if (m_environment.hostedKey) {
        auto* keyLabel = new SettingsText(SettingsTexts::serviceKey, TextStyle::body2, hosted);
        m_key = makeField(hosted);
        m_key->setEchoMode(QLineEdit::Password);
        labelField(*keyLabel, *m_key);
        fields->addWidget(keyLabel, 1, 0);
        fields->addWidget(m_key, 1, 1);
    }
    hostedLayout->addLayout(fields);
    auto* actions = new QHBoxLayout;
    m_save = new StyledButton(SettingsPermissionsButtonStyle(false),
                              ButtonLabel(QString(SettingsTexts::saveService)), hosted);
    connect(m_save, &QAbstractButton::clicked, this, [this] { startDetached(save()); });
    actions->addWidget(m_save);
    if (m_environment.hostedKey) {
        m_removeKey = new StyledButton(SettingsPermissionsButtonStyle(true),
                                       ButtonLabel(QString(SettingsTexts::removeKey)), hosted);
        connect(m_removeKey, &QAbstractButton::clicked, this, [this] {
            startDetached(runSave(QPointer<ModelSetupSection>(this), m_address->text().trimmed(), QString()));
        });
        actions->addWidget(m_removeKey);
    }
    m_status = mutedText(QString(), hosted);
    actions->addWidget(m_status, 1);
    hostedLayout->addLayout(actions);
    hostedCell->contentLayout()->addWidget(hosted, 1);

    // This computer.
    SettingsCell* localCell = SettingsLayout::addCell(*column);
    auto* local = new QWidget(localCell);
    auto* localLayout = new QVBoxLayout(local);
    localLayout->setContentsMargins(0, 0, 0, 0);
    auto* localCaption = new SettingsText(SettingsTexts::thisComputerCaption, TextStyle::caption, local);
    localCaption->setWeight(QFont::Medium);
    localCaption->setOpacity(0.4);
    localCaption->setUpperCase(true);
    localLayout->addWidget(localCaption);
    m_localState = new SettingsText(QString(), TextStyle::body2, local);
    m_localState->setWeight(QFont::Medium);
    localLayout->addWidget(m_localState);
    localCell->contentLayout()->addWidget(local, 1);

    m_poll = new RepeatingTimer(kLocalStatePoll, *this);
    connect(m_poll, &RepeatingTimer::fired, this, &ModelSetupSection::refreshLocalState);
    connect(&m_environment.defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsKey::openAIMode)
            refreshChoice();
    });
    if (m_environment.languageModels != nullptr) {
        connect(m_environment.languageModels, &ModelManager::downloadTasksChanged, this,
                &ModelSetupSection::refreshLocalState);
        connect(m_environment.languageModels, &ModelManager::selectedModelChanged, this,
                &ModelSetupSection::refreshLocalState);
    }
    refreshChoice();
    showKeyState();
    applyFonts();
    startDetached(checkKey(QPointer<ModelSetupSection>(this)));
}

ModelSetupSection::~ModelSetupSection() = default;

QString ModelSetupSection::saveStatus() const {
    return m_status->sourceText();
}

QString ModelSetupSection::localState() const {
    return m_localState->sourceText();
}

void ModelSetupSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refreshLocalState();
}

bool ModelSetupSection::event(QEvent* event) {
    // Built before it is placed, the section learns the text size when it
    // joins the sheet, when it shows and when the size changes.
    if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::Show)
        applyFonts();
    return QWidget::event(event);
}

void ModelSetupSection::applyFonts() {
    const QFont font = fieldFont(*this);
    for (QWidget* widget : std::initializer_list<QWidget*>{m_address, m_key, m_hosted, m_local}) {
        // A font set anew lays the column out again: only a change is set.
        if (widget != nullptr && widget->font() != font)
            widget->setFont(font);
    }
}

void ModelSetupSection::focusFirstToFill() {
    if (m_key != nullptr && m_key->isEnabled() && !m_keyKept && m_environment.defaults.openAIMode())
        m_key->setFocus(Qt::OtherFocusReason);
    else
        m_address->setFocus(Qt::OtherFocusReason);
}

void ModelSetupSection::choose(bool hosted) {
    if (m_environment.defaults.openAIMode() == hosted)
        return;
    m_environment.defaults.setOpenAIMode(hosted);
    // This computer writes everything itself, or the hosted service does: never both switches on.
    if (hosted)
        m_environment.defaults.setOnDeviceProcessing(false);
    refreshChoice();
    startDetached(ModelSection::applyMode(QPointer<ModelManager>(m_environment.languageModels)));
}

void ModelSetupSection::refreshChoice() {
    const bool enoughMemory = SystemSpecs::hasSufficientMemory(m_environment.system);
    const bool hosted = m_environment.defaults.openAIMode() || !enoughMemory;
    m_hosted->setChecked(hosted);
    m_local->setChecked(!hosted);
    m_local->setEnabled(enoughMemory);
    refreshLocalState();
}

void ModelSetupSection::refreshLocalState() {
    QString text;
    const ModelManager* manager = m_environment.languageModels;
    const std::optional<LLMModel> selected = llmModelFromRawValue(m_environment.defaults.currentModel());
    const QString modelName = selected ? displayName(*selected) : QString();
    if (!SystemSpecs::hasSufficientMemory(m_environment.system)) {
        text = QString(SettingsTexts::tooLittleMemory)
                   .arg(std::floor(m_environment.system.physicalMemory() * 10) / 10);
    } else if (manager != nullptr && manager->lacksLocalServer()) {
        text = SettingsTexts::noLocalServer;
    } else if (manager != nullptr && !manager->downloadTasks().isEmpty() && !selected) {
        const auto tasks = manager->downloadTasks();
        const int model = tasks.firstKey();
        const int percent = static_cast<int>(tasks.first()->progressUpdater().fractionCompleted() * 100);
        text = QString(SettingsTexts::localDownloading).arg(manager->kind().displayName(model)).arg(percent);
    } else if (!selected) {
        text = SettingsTexts::localNoModel;
    } else if (m_environment.localServer != nullptr &&
               m_environment.localServer->state() == LocalServerStatus::State::ready) {
        text = QString(SettingsTexts::localReady).arg(modelName);
    } else if (m_environment.localServer != nullptr &&
               m_environment.localServer->state() == LocalServerStatus::State::starting) {
        text = QString(SettingsTexts::localStarting).arg(modelName);
    } else if (m_environment.defaults.openAIMode()) {
        text = SettingsTexts::localOffForHosted;
    } else {
        text = SettingsTexts::localStopped;
    }
    if (m_localState->sourceText() != text)
        m_localState->setSourceText(text);
}

void ModelSetupSection::setStatus(const QString& text) {
    m_status->setSourceText(text);
}

void ModelSetupSection::showKeyState() {
    if (m_key == nullptr)
        return;
    const bool fromEnvironment = m_environment.hostedKey->fromEnvironment();
    m_key->setEnabled(!fromEnvironment);
    m_key->setPlaceholderText(fromEnvironment ? QString(SettingsTexts::keyFromEnvironment)
                              : m_keyKept     ? QString(SettingsTexts::keyKept)
                                              : QString(SettingsTexts::noKeyKept));
    if (m_removeKey != nullptr)
        m_removeKey->setVisible(m_keyKept && !fromEnvironment);
}

QCoro::Task<void> ModelSetupSection::save() {
    std::optional<QString> key;
    if (m_key != nullptr && !m_key->text().trimmed().isEmpty())
        key = m_key->text().trimmed();
    return runSave(QPointer<ModelSetupSection>(this), m_address->text().trimmed(), std::move(key));
}

QCoro::Task<void> ModelSetupSection::runSave(QPointer<ModelSetupSection> self, QString address,
                                             std::optional<QString> key) {
    if (!self)
        co_return;
    if (!isUsableAddress(address)) {
        self->setStatus(SettingsTexts::badServiceAddress);
        emit self->saved();
        co_return;
    }
    if (address.isEmpty())
        self->m_environment.defaults.removeValue(SettingsKey::openAIBaseURL);
    else
        self->m_environment.defaults.setValue(SettingsKey::openAIBaseURL, address);
    self->m_environment.defaults.sync();
    // An empty key (from "Remove Key") takes the kept one out; none leaves it.
    const std::shared_ptr<ServiceKeyCache> hostedKey = self->m_environment.hostedKey;
    const bool removing = key && key->isEmpty();
    QString status = removing ? QString(SettingsTexts::keyRemoved) : QString(SettingsTexts::saved);
    if (hostedKey && key) {
        try {
            co_await hostedKey->store(key);
        } catch (...) {
            KLOG(LogLevel::kFailure, SettingsTexts::failedToSaveKey, std::current_exception());
            status = SettingsTexts::failedToSaveKey;
        }
    }
    if (!self)
        co_return;
    if (self->m_key != nullptr)
        self->m_key->clear();
    self->setStatus(status);
    co_await checkKey(self);
    if (self)
        emit self->saved();
}

QCoro::Task<void> ModelSetupSection::checkKey(QPointer<ModelSetupSection> self) {
    if (!self || !self->m_environment.hostedKey)
        co_return;
    const std::shared_ptr<ServiceKeyCache> hostedKey = self->m_environment.hostedKey;
    std::optional<QString> key;
    try {
        key = co_await hostedKey->key();
    } catch (...) {
        key.reset();
    }
    if (!self)
        co_return;
    self->m_keyKept = key.has_value();
    self->m_keyStateKnown = true;
    self->showKeyState();
    emit self->keyChecked(self->m_keyKept);
}

} // namespace kavro
