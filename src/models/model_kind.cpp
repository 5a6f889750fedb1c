#include "models/model_kind.h"

#include "foundation/log.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "foundation/utilities.h"
#include "llm/llm_model.h"
#include "meetings/transcription_blob.h"
#include "models/models_errors.h"
#include "models/models_texts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QVariant>

#include <climits>
#include <cmath>

namespace kavro {

namespace {

using Source = CatalogueEntry::Source;

struct LanguageModelFile {
    LLMModel model;
    const char* caseName;
    Source source;
    const char* publisher;
    const char* repository;
    const char* file;
};

// The hub's publisher accounts are those that publish these quantisations.
constexpr LanguageModelFile kLanguageModelFiles[] = {
    {LLMModel::zephyr, "zephyr", Source::modelHub, "TheBloke", "zephyr-7B-beta-GGUF",
     "zephyr-7b-beta.Q5_K_M.gguf"},
    {LLMModel::neuralChat, "neuralChat", Source::modelHub, "TheBloke", "neural-chat-7B-v3-1-GGUF",
     "neural-chat-7b-v3-1.Q4_K_M.gguf"},
    {LLMModel::openOrcaZephyr, "openOrcaZephyr", Source::modelHub, "TheBloke", "OpenOrca-Zephyr-7B-GGUF",
     "openorca-zephyr-7b.Q5_K_M.gguf"},
    {LLMModel::openHermesNeuralChat, "openHermesNeuralChat", Source::modelHub, "TheBloke",
     "OpenHermes-2.5-neural-chat-7B-v3-2-7B-GGUF", "openhermes-2.5-neural-chat-7b-v3-2-7b.Q5_K_M.gguf"},
    {LLMModel::mixtral, "mixtral", Source::modelHub, "TheBloke", "Mixtral-8x7B-v0.1-GGUF",
     "mixtral-8x7b-v0.1.Q5_0.gguf"},
    {LLMModel::openchat, "openchat", Source::modelHub, "TheBloke", "openchat-3.5-0106-GGUF",
     "openchat-3.5-0106.Q5_K_S.gguf"},
    {LLMModel::nouseHermes, "nouseHermes", Source::storageBucket, "", "",
     "nous-hermes-2-solar-10.7b.Q5_K_S.gguf"},
    {LLMModel::llama3, "llama3", Source::modelHub, "QuantFactory", "Meta-Llama-3-8B-Instruct-GGUF",
     "Meta-Llama-3-8B-Instruct.Q5_K_S.gguf"},
};

// A base address from the settings, when it is one; else the default host (none: an empty URL).
QUrl baseAddress(const UserDefaults& defaults, QLatin1String key, QLatin1String fallback = {}) {
    const std::optional<QString> stored = defaults.string(key);
    if (stored && !stored->isEmpty()) {
        const QUrl url(*stored);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && !url.host().isEmpty() &&
            (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
            return url;
        KLOG(LogLevel::kRecoverable, ModelsTexts::ignoringModelHost, *stored);
    }
    return QUrl(fallback);
}

QUrl appendPath(QUrl base, const QStringList& segments) {
    QString path = base.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    for (const QString& segment : segments)
        path += QLatin1Char('/') + segment;
    base.setPath(path);
    return base;
}

} // namespace

ModelKind ModelKind::languageModels() {
    ModelKind kind;
    kind.m_id = ModelKindID::languageModel;
    kind.m_defaultModel = rawValue(LLMModel::llama3);
    kind.m_linkName = ModelsTexts::languageModelLinkName;
    kind.m_selectedModelKey = SettingsKey::currentModel;
    kind.m_downloadedModelsKey = SettingsKey::downloadedModels;
    for (const LanguageModelFile& file : kLanguageModelFiles) {
        CatalogueEntry entry;
        entry.rawValue = rawValue(file.model);
        entry.caseName = QString::fromLatin1(file.caseName);
        entry.displayName = kavro::displayName(file.model);
        entry.localFileName = entry.caseName + ModelsTexts::languageModelExtension;
        entry.source = file.source;
        entry.publisher = QString::fromLatin1(file.publisher);
        entry.repository = QString::fromLatin1(file.repository);
        entry.remoteFileName = QString::fromLatin1(file.file);
        kind.m_entries.append(std::move(entry));
    }
    return kind;
}

ModelKind ModelKind::transcriptionModels() {
    ModelKind kind;
    kind.m_id = ModelKindID::transcription;
    kind.m_defaultModel = rawValue(TranscriptionModel::baseEnglish);
    kind.m_linkName = ModelsTexts::transcriptionModelLinkName;
    kind.m_selectedModelKey = SettingsKey::currentWhisperModel;
    kind.m_downloadedModelsKey = SettingsKey::downloadedWhisperModels;
    CatalogueEntry entry;
    entry.rawValue = rawValue(TranscriptionModel::baseEnglish);
    entry.caseName = QStringLiteral("baseEnglish");
    entry.displayName = kavro::displayName(TranscriptionModel::baseEnglish);
    entry.localFileName = fileName(TranscriptionModel::baseEnglish);
    // From the public hub's whisper.cpp repository: English only, the size
    // the program's whisper.cpp runs in real time on one core.
    entry.source = Source::modelHub;
    entry.publisher = QString::fromLatin1(ModelsTexts::transcriptionPublisher);
    entry.repository = QString::fromLatin1(ModelsTexts::transcriptionRepository);
    entry.remoteFileName = ModelsTexts::transcriptionRemoteFileName;
    entry.expectedSize = ModelsTexts::kTranscriptionModelSize;
    entry.sha256Hex = QByteArray(ModelsTexts::transcriptionModelSha256);
    kind.m_entries.append(std::move(entry));
    return kind;
}

const CatalogueEntry* ModelKind::entry(int rawValue) const {
    for (const CatalogueEntry& candidate : m_entries) {
        if (candidate.rawValue == rawValue)
            return &candidate;
    }
    return nullptr;
}

std::optional<int> ModelKind::modelFromStoredValue(const QVariant& value) const {
    if (!value.isValid())
        return std::nullopt;
    const auto type = value.metaType().id();
    bool integral = false;
    qint64 number = 0;
    if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
        type == QMetaType::ULongLong) {
        number = value.toLongLong(&integral);
    } else if (type == QMetaType::Double || type == QMetaType::Float) {
        const double real = value.toDouble();
        integral = std::isfinite(real) && std::floor(real) == real && std::abs(real) < 1e15;
        number = static_cast<qint64>(real);
    }
    if (!integral || number < INT_MIN || number > INT_MAX || entry(static_cast<int>(number)) == nullptr)
        return std::nullopt;
    return static_cast<int>(number);
}

QString ModelKind::caseName(int rawValue) const {
    const CatalogueEntry* found = entry(rawValue);
    return found != nullptr ? found->caseName : QString::number(rawValue);
}

QString ModelKind::displayName(int rawValue) const {
    const CatalogueEntry* found = entry(rawValue);
    return found != nullptr ? found->displayName : QString::number(rawValue);
}

QUrl ModelKind::downloadURL(int rawValue, const UserDefaults& defaults) const {
    const CatalogueEntry* found = entry(rawValue);
    if (found == nullptr)
        return {};
    if (found->source == Source::modelHub) {
        return appendPath(
            baseAddress(defaults, SettingsKey::modelHubBaseURL, ModelsTexts::defaultModelHubBaseURL),
            {found->publisher, found->repository, ModelsTexts::hubResolvePath, found->remoteFileName});
    }
    const QUrl storage = baseAddress(defaults, SettingsKey::modelStorageBaseURL);
    if (storage.isEmpty())
        return {};
    return appendPath(storage, {ModelsTexts::storageBucketPath, found->remoteFileName});
}

QString ModelKind::localURL(int rawValue) const {
    const CatalogueEntry* found = entry(rawValue);
    if (found == nullptr)
        throw ModelManagerError(ModelManagerErrorCase::undecodableModelList,
                                QStringLiteral("No such model: %1").arg(rawValue));
    return Utilities::applicationSupportDirectory() + QLatin1Char('/') + found->localFileName;
}

ModelKind ModelKind::withExpected(int rawValue, qint64 size, QByteArray sha256Hex) const {
    ModelKind kind = *this;
    for (CatalogueEntry& entry : kind.m_entries) {
        if (entry.rawValue == rawValue) {
            entry.expectedSize = size;
            entry.sha256Hex = sha256Hex;
        }
    }
    return kind;
}

QByteArray ModelKind::encodeList(const QList<int>& models) const {
    QJsonArray array;
    for (const int model : models)
        array.append(model);
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<int> ModelKind::decodeList(const QByteArray& data) const {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        throw ModelManagerError(ModelManagerErrorCase::undecodableModelList,
                                QStringLiteral("The downloaded models are not a JSON array"));
    QList<int> models;
    for (const QJsonValue& value : document.array()) {
        const std::optional<int> model =
            value.isDouble() ? modelFromStoredValue(value.toDouble()) : std::nullopt;
        if (!model)
            throw ModelManagerError(
                ModelManagerErrorCase::undecodableModelList,
                QStringLiteral("Not a known model: %1")
                    .arg(QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))));
        models.append(*model);
    }
    return models;
}

} // namespace kavro
