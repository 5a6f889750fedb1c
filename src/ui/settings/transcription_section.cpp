#include "ui/settings/transcription_section.h"

#include "models/model_download_task.h"
#include "models/model_manager.h"
#include "ui/design/button_style.h"
#include "ui/design/styled_button.h"
#include "ui/settings/section_layout.h"
#include "ui/settings/settings_cell.h"
#include "ui/settings/settings_text.h"
#include "ui/settings/settings_texts.h"

#include <QVBoxLayout>

#include <cmath>

namespace kavro {

TranscriptionSection::TranscriptionSection(TranscriptionEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment)) {
    if (!m_environment.choose)
        m_environment.choose = [] { return chooseSpeechRecognizer(); };
    QVBoxLayout* layout = SettingsLayout::sectionLayout(*this);
    SettingsLayout::addTitle(*layout, SettingsTexts::transcriptionTitle);
    QVBoxLayout* column = SettingsLayout::addCellColumn(*layout);
    SettingsCell* cell = SettingsLayout::addCell(*column);
    m_state = new SettingsText(QString(), TextStyle::body2, cell);
    m_state->setWeight(QFont::Medium);
    cell->contentLayout()->addWidget(m_state, 1);
    m_action = SettingsLayout::withBody2Label(new StyledButton(
        SettingsLayout::rowButtonStyle(false), ButtonLabel(QString(SettingsTexts::download)), cell));
    m_action->hide();
    cell->contentLayout()->addWidget(m_action, 0, Qt::AlignVCenter);
    connect(m_action, &QAbstractButton::clicked, this, &TranscriptionSection::act);

    ModelManager* manager = &m_environment.transcriptionModels;
    for (auto change : {&ModelManager::downloadTasksChanged, &ModelManager::selectedModelChanged,
                        &ModelManager::downloadedModelsChanged, &ModelManager::failedModelsChanged})
        connect(manager, change, this, &TranscriptionSection::refresh);
    refresh();
}

TranscriptionSection::~TranscriptionSection() = default;

QString TranscriptionSection::state() const {
    return m_state->sourceText();
}

void TranscriptionSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    refresh();
}

void TranscriptionSection::refresh() {
    const ModelManager& manager = m_environment.transcriptionModels;
    const int model = manager.defaultModel();
    const QString name = manager.kind().displayName(model);
    const RecognizerChoice choice = m_environment.choose();
    ModelDownloadTask* task = manager.downloadTasks().value(model);
    if (task != m_followed) {
        if (m_followed)
            disconnect(m_followed, nullptr, this, nullptr);
        m_followed = task;
        if (task != nullptr)
            connect(task, &ModelDownloadTask::progressChanged, this, &TranscriptionSection::refresh);
    }

    QString text;
    Action action = Action::none;
    if (choice.recognizer == RecognizerChoice::Recognizer::whisper) {
        text = QString(SettingsTexts::transcribedByWhisper).arg(name);
    } else if (!choice.whisperUnavailable.isEmpty()) {
        text = choice.recognizer == RecognizerChoice::Recognizer::pocketSphinx
                   ? QString(SettingsTexts::pocketSphinxOnly).arg(choice.whisperUnavailable)
                   : QString(SettingsTexts::noRecognizer);
    } else if (task != nullptr) {
        const int percent = static_cast<int>(task->progressUpdater().fractionCompleted() * 100);
        text = QString(SettingsTexts::transcriptionModelDownloading).arg(name).arg(percent);
        action = Action::cancel;
    } else {
        const CatalogueEntry* entry = manager.kind().entry(model);
        const qint64 bytes = entry != nullptr ? entry->expectedSize : 0;
        const QString size =
            bytes > 0 ? QStringLiteral(" (%1 MB)").arg(std::lround(static_cast<double>(bytes) / 1e6))
                      : QString();
        text = QString(choice.recognizer == RecognizerChoice::Recognizer::pocketSphinx
                           ? SettingsTexts::pocketSphinxUntilModel
                           : SettingsTexts::nothingUntilModel)
                   .arg(name, size);
        if (const std::optional<ModelManager::DownloadFailure> failure = manager.lastFailure(model)) {
            text += u' ' +
                    QString(failure->unasked ? SettingsTexts::unaskedDownloadFailed
                                             : SettingsTexts::askedDownloadFailed)
                        .arg(failure->cause) +
                    u' ' +
                    QString(failure->continues ? SettingsTexts::downloadContinues
                                               : SettingsTexts::downloadStartsAnew);
        }
        action = Action::download;
    }
    if (m_state->sourceText() != text)
        m_state->setSourceText(text);
    if (action != m_shownAction) {
        m_shownAction = action;
        m_action->setVisible(action != Action::none);
        const QString label(action == Action::cancel ? SettingsTexts::cancelDownloadName
                                                     : SettingsTexts::download);
        m_action->setLabel(ButtonLabel(label));
        m_action->setAccessibleName(label);
    }
}

void TranscriptionSection::act() {
    ModelManager& manager = m_environment.transcriptionModels;
    if (m_shownAction == Action::cancel)
        manager.cancelDownload(manager.defaultModel());
    else if (m_shownAction == Action::download)
        manager.downloadModel(manager.defaultModel());
    refresh();
}

} // namespace kavro
