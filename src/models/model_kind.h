#pragma once

// A kind of downloadable model (the local language models, or the one
// transcription model): its catalogue of files and where they come from, and
// the names and settings keys that differ by kind. The model manager is one
// class that a kind parameterises; models are handled as their integer raw
// values, the form they are stored in.
//
//   const ModelKind kind = ModelKind::languageModels();
//   QUrl url = kind.downloadURL(rawValue(LLMModel::llama3), defaults);
//   QString file = kind.localURL(rawValue(LLMModel::llama3));   // <support>/llama3.gguf
//
// Download addresses are built from two settings: "modelHubBaseURL", with
// the public hub as its default, and "modelStorageBaseURL", which has none
// (the models it holds have no address until it is set). Values only; any thread.

#include <QByteArray>
#include <QLatin1String>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kavro {

class UserDefaults;

enum class ModelKindID { languageModel, transcription };

// One downloadable model file.
struct CatalogueEntry {
    enum class Source { modelHub, storageBucket };

    int rawValue = 0;
    QString caseName;    // "llama3"
    QString displayName; // the name in messages: "Llama 3", "ggml-base.en"
    QString localFileName;
    Source source = Source::modelHub;
    QString publisher;  // hub only
    QString repository; // hub only
    QString remoteFileName;
    // What the finished file must measure; 0 and empty when not catalogued
    // (the server's announced length is checked then).
    qint64 expectedSize = 0;
    QByteArray sha256Hex;
};

class ModelKind {
public:
    [[nodiscard]] static ModelKind languageModels();
    [[nodiscard]] static ModelKind transcriptionModels();

    [[nodiscard]] ModelKindID id() const { return m_id; }
    [[nodiscard]] bool isLanguageModel() const { return m_id == ModelKindID::languageModel; }
    [[nodiscard]] const QList<CatalogueEntry>& entries() const { return m_entries; }
    // The entry of `rawValue`; none outside the catalogue.
    [[nodiscard]] const CatalogueEntry* entry(int rawValue) const;
    // The model a stored integer names; none for anything else (absent, not an integer, out of range).
    [[nodiscard]] std::optional<int> modelFromStoredValue(const QVariant& value) const;

    [[nodiscard]] int defaultModel() const { return m_defaultModel; }
    [[nodiscard]] QLatin1String linkName() const { return m_linkName; }
    [[nodiscard]] QLatin1String selectedModelKey() const { return m_selectedModelKey; }
    [[nodiscard]] QLatin1String downloadedModelsKey() const { return m_downloadedModelsKey; }
    // Language models run only on a machine with enough memory.
    [[nodiscard]] bool needsSufficientMemory() const { return isLanguageModel(); }

    [[nodiscard]] QString caseName(int rawValue) const;
    [[nodiscard]] QString displayName(int rawValue) const;
    // An empty URL for a model outside the catalogue, and for a model of the
    // storage while "modelStorageBaseURL" names none.
    [[nodiscard]] QUrl downloadURL(int rawValue, const UserDefaults& defaults) const;
    // The model's file in the application-support folder; throws what
    // Utilities::applicationSupportDirectory() throws, and ModelManagerError
    // for a model outside the catalogue.
    [[nodiscard]] QString localURL(int rawValue) const;

    // The stored list form: the bytes of a JSON array of raw values ("[7]").
    [[nodiscard]] QByteArray encodeList(const QList<int>& models) const;
    // Throws ModelManagerError unless `data` is a JSON array of catalogued raw values.
    [[nodiscard]] QList<int> decodeList(const QByteArray& data) const;

    // The same kind with another record of what `rawValue`'s file must
    // measure (0 and empty: the server's word is taken): for a file other
    // than the published one, a test's for one.
    [[nodiscard]] ModelKind withExpected(int rawValue, qint64 size, QByteArray sha256Hex) const;

private:
    ModelKind() = default;

    ModelKindID m_id = ModelKindID::languageModel;
    QList<CatalogueEntry> m_entries;
    int m_defaultModel = 0;
    QLatin1String m_linkName;
    QLatin1String m_selectedModelKey;
    QLatin1String m_downloadedModelsKey;
};

} // namespace kavro
