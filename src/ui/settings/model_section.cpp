#include "ui/settings/model_section.h"

#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "models/model_download_task.h"
#include "models/model_manager.h"
#include "ui/design/appearance.h"
#include "ui/design/async_button.h"
#include "ui/design/button_style.h"
#include "ui/design/color.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/settings/section_layout.h"
#include "ui/settings/settings_cell.h"
#include "ui/settings/settings_text.h"
#include "ui/settings/settings_texts.h"
#include "ui/symbols/symbol_button.h"
#include "ui/symbols/symbol_view.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kavro {
namespace {

QCoro::Task<void> selectModel(QPointer<ModelManager> manager, int model) {
    if (!manager)
        co_return;
    try {
        co_await manager->selectModel(model);
    } catch (...) {
        KLOG(LogLevel::kFailure, SettingsTexts::failedToSelectModel, std::current_exception());
    }
}

} // namespace

// --- ModelDownloadRow ---

ModelDownloadRow::ModelDownloadRow(ModelDownloadTask& task, std::function<void()> cancelAction,
                                   QWidget* parent)
    : QWidget(parent)
    , m_task(task)
    , m_cancel(std::move(cancelAction)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    m_speed = new QLabel(this);
    m_speed->setTextFormat(Qt::PlainText);
    m_percent = new QLabel(this);
    m_percent->setTextFormat(Qt::PlainText);
    m_percent->setAlignment(Qt::AlignCenter);
    m_percent->setFixedWidth(75);
    auto* cancel = new SymbolButton(
        SFSymbol::xmark_circle, [this] { this->cancel(); }, this);
    cancel->setAccessibleName(SettingsTexts::cancelDownloadName);
    layout->addWidget(m_speed);
    layout->addWidget(m_percent);
    layout->addWidget(cancel);
    connect(&m_task, &ModelDownloadTask::progressChanged, this, &ModelDownloadRow::refresh);
    refresh();
}

ModelDownloadRow::~ModelDownloadRow() = default;

QString ModelDownloadRow::speedText(std::optional<qint64> bytesPerSecond) {
    return QString::number(bytesPerSecond.value_or(0) / 1'000'000) + SettingsTexts::megabytesPerSecond;
}

QString ModelDownloadRow::percentText(double fractionCompleted) {
    return QString::asprintf("%2.2f", fractionCompleted * 100.0) + QLatin1Char('%');
}

QString ModelDownloadRow::speed() const {
    return m_speed->text();
}

QString ModelDownloadRow::percent() const {
    return m_percent->text();
}

void ModelDownloadRow::cancel() {
    if (m_cancel)
        m_cancel();
}

void ModelDownloadRow::refresh() {
    const DownloadProgress& progress = m_task.progressUpdater();
    m_speed->setText(speedText(progress.throughput()));
    m_percent->setText(percentText(progress.fractionCompleted()));
}

// --- ModelSection ---

ModelSection::ModelSection(ModelManager& manager, UserDefaults& defaults, QWidget* parent)
    : QWidget(parent)
    , m_manager(manager)
    , m_defaults(defaults) {
    QVBoxLayout* layout = SettingsLayout::sectionLayout(*this);
    layout->setSpacing(8);
    SettingsLayout::addTitle(*layout, SettingsTexts::modelsTitle);
    auto* explanation = new SettingsText(SettingsTexts::modelsExplanation, TextStyle::body2, this);
    explanation->setWeight(QFont::Medium);
    explanation->setColor(Color::primary().opacity(kMinimumTextOpacity).resolve(palette()));
    explanation->setContentsMargins(8, 0, 0, 0);
    layout->addWidget(explanation);
    if (m_manager.lacksLocalServer()) {
        m_noServerNote = new SettingsText(SettingsTexts::noLocalServer, TextStyle::body2, this);
        m_noServerNote->setColor(Color::primary().opacity(kMinimumTextOpacity).resolve(palette()));
        m_noServerNote->setContentsMargins(8, 0, 0, 0);
        layout->addWidget(m_noServerNote);
    }

    auto* modes = new QVBoxLayout;
    modes->setContentsMargins(8, 8, 8, 8);
    const auto makeSwitch = [this](const QString& text) {
        auto* box = new QCheckBox(text, this);
        QFont font = textFont(TextStyle::body2, textSize(*this));
        font.setWeight(QFont::Medium);
        box->setFont(font);
        return box;
    };
    m_openAIMode = makeSwitch(SettingsTexts::openAIOnlyMode);
    m_onDevice = makeSwitch(SettingsTexts::onDeviceOnlyMode);
    connect(m_openAIMode, &QAbstractButton::clicked, this, [this](bool on) { setMode(true, on); });
    connect(m_onDevice, &QAbstractButton::clicked, this, [this](bool on) { setMode(false, on); });
    modes->addWidget(m_openAIMode);
    modes->addWidget(m_onDevice);
    layout->addLayout(modes);

    QVBoxLayout* column = SettingsLayout::addCellColumn(*layout);
    for (const CatalogueEntry& entry : m_manager.kind().entries()) {
        SettingsCell* cell = SettingsLayout::addCell(*column);
        auto* name = new SettingsText(entry.displayName, TextStyle::body2, cell);
        name->setWeight(QFont::Medium);
        name->setWordWrap(false);
        cell->contentLayout()->addWidget(name);
        cell->contentLayout()->addStretch();
        m_rows.push_back(
            {entry.rawValue, cell, nullptr, nullptr, std::nullopt, ModelRowState::notDownloaded});
    }

    refreshModes();
    refreshRows();
    connect(&m_manager, &ModelManager::downloadTasksChanged, this, &ModelSection::refreshRows);
    connect(&m_manager, &ModelManager::downloadedModelsChanged, this, &ModelSection::refreshRows);
    connect(&m_manager, &ModelManager::selectedModelChanged, this, &ModelSection::refreshRows);
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString& key) {
        if (key == SettingsKey::openAIMode || key == SettingsKey::onDeviceProcessing)
            refreshModes();
    });
}

ModelSection::~ModelSection() = default;

QCoro::Task<void> ModelSection::applyMode(QPointer<ModelManager> manager) {
    if (!manager)
        co_return;
    try {
        co_await manager->applyProcessingMode();
    } catch (...) {
        KLOG(LogLevel::kFailure, SettingsTexts::failedToApplyProcessingMode, std::current_exception());
    }
}

ModelRowState ModelSection::rowState(const ModelManager& manager, int model) {
    if (manager.downloadTasks().contains(model))
        return ModelRowState::downloading;
    if (!manager.downloadedModels().contains(model))
        return ModelRowState::notDownloaded;
    return manager.selectedModel() == model ? ModelRowState::selected : ModelRowState::downloaded;
}

void ModelSection::setMode(bool openAIMode, bool value) {
    if (openAIMode)
        m_defaults.setOpenAIMode(value);
    else
        m_defaults.setOnDeviceProcessing(value);
    refreshModes();
    startDetached(applyMode(QPointer<ModelManager>(&m_manager)));
}

void ModelSection::refreshModes() {
    const bool hosted = m_defaults.openAIMode();
    const bool onDevice = m_defaults.onDeviceProcessing();
    m_openAIMode->setChecked(hosted);
    m_onDevice->setChecked(onDevice);
    m_openAIMode->setEnabled(!onDevice);
    m_onDevice->setEnabled(!hosted);
    for (const Row& row : m_rows) {
        row.cell->setEnabled(!hosted);
        // Greyed as a whole while disabled, buttons and all.
        if (hosted && row.cell->graphicsEffect() == nullptr) {
            auto* faded = new QGraphicsOpacityEffect(row.cell);
            faded->setOpacity(0.45);
            row.cell->setGraphicsEffect(faded);
        } else if (!hosted) {
            row.cell->setGraphicsEffect(nullptr);
        }
    }
}

void ModelSection::refreshRows() {
    for (Row& row : m_rows) {
        const ModelRowState state = rowState(m_manager, row.model);
        // A download row is tied to its task: a new task needs a new row.
        const ModelDownloadTask* task =
            state == ModelRowState::downloading ? m_manager.downloadTasks().value(row.model) : nullptr;
        if (row.shown == state && row.task == task)
            continue;
        if (row.control != nullptr) {
            row.control->hide();
            row.control->deleteLater();
        }
        row.task = task;
        row.control = makeControl(row, state);
        static_cast<SettingsCell*>(row.cell)->contentLayout()->addWidget(row.control);
        row.shown = state;
        row.state = state;
    }
}

QWidget* ModelSection::makeControl(const Row& row, ModelRowState state) {
    const int model = row.model;
    const QPointer<ModelManager> manager(&m_manager);
    switch (state) {
    case ModelRowState::downloading: {
        ModelDownloadTask* task = m_manager.downloadTasks().value(model);
        return new ModelDownloadRow(*task, [manager, model] {
            if (manager)
                manager->cancelDownload(model);
        });
    }
    case ModelRowState::selected: {
        auto* holder = new QWidget;
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(16, 8, 16, 8);
        auto* mark = new SymbolView(SFSymbol::checkmark_circle, holder);
        mark->setResizable(true);
        mark->setFixedSize(20, 20);
        mark->setWeight(SymbolWeight::bold);
        mark->setColor(Color::accentBlue.resolve(palette()));
        layout->addWidget(mark);
        return holder;
    }
    case ModelRowState::downloaded: {
        auto* holder = new QWidget;
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* select = SettingsLayout::withBody2Label(new AsyncButton(
            SettingsLayout::rowButtonStyle(false), ButtonLabel(QString(SettingsTexts::selectModel)),
            [manager, model] { return selectModel(manager, model); }, holder));
        auto* remove = SettingsLayout::withBody2Label(new StyledButton(
            SettingsLayout::rowButtonStyle(true), ButtonLabel(QString(SettingsTexts::deleteModel)), holder));
        connect(remove, &QAbstractButton::clicked, this, [manager, model] {
            if (!manager)
                return;
            try {
                manager->deleteModel(model);
            } catch (...) {
                KLOG(LogLevel::kFailure, SettingsTexts::failedToDeleteModel, std::current_exception());
            }
        });
        layout->addWidget(select);
        layout->addWidget(remove);
        return holder;
    }
    case ModelRowState::notDownloaded:
        break;
    }
    auto* download = SettingsLayout::withBody2Label(new StyledButton(
        SettingsLayout::rowButtonStyle(false),
        ButtonLabel(QString(SettingsTexts::download), SFSymbol(SFSymbol::arrow_down_square))));
    connect(download, &QAbstractButton::clicked, this, [manager, model] {
        if (manager)
            manager->downloadModel(model);
    });
    return download;
}

} // namespace kavro
