#include "storage/index_description.h"

#include "foundation/kavro_error.h"
#include "foundation/utilities.h"
#include "storage/all_documents_index.h"
#include "storage/ivf_flat_file_writer.h"
#include "storage/storage_texts.h"

#include <QFile>
#include <QJsonValue>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kavro {

namespace {

constexpr char kIDsMagic[8] = {'K', 'V', 'R', 'I', 'D', 'S', '0', '1'};

[[noreturn]] void descriptionError(const QString& path, const QString& why, int code) {
    throw FileSystemError(QStringLiteral("Could not write the index file %1: %2").arg(path, why),
                          code != 0 ? code : EIO);
}

} // namespace

QByteArray SavedIDs::encode() const {
    QByteArray bytes;
    const quint64 savedCount = saved.size();
    const quint64 leftOutCount = leftOut.size();
    bytes.reserve(static_cast<qsizetype>(sizeof(kIDsMagic) + 16 + 16 +
                                         (saved.size() + leftOut.size()) * sizeof(qint64)));
    bytes.append(kIDsMagic, sizeof(kIDsMagic));
    bytes.append(generation.toRfc4122());
    bytes.append(reinterpret_cast<const char*>(&savedCount), sizeof(savedCount));
    bytes.append(reinterpret_cast<const char*>(&leftOutCount), sizeof(leftOutCount));
    bytes.append(reinterpret_cast<const char*>(saved.data()),
                 static_cast<qsizetype>(saved.size() * sizeof(qint64)));
    bytes.append(reinterpret_cast<const char*>(leftOut.data()),
                 static_cast<qsizetype>(leftOut.size() * sizeof(qint64)));
    return bytes;
}

std::optional<SavedIDs> SavedIDs::read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    constexpr qsizetype header = sizeof(kIDsMagic) + 16 + 2 * sizeof(quint64);
    if (bytes.size() < header || std::memcmp(bytes.constData(), kIDsMagic, sizeof(kIDsMagic)) != 0)
        return std::nullopt;
    SavedIDs ids;
    ids.generation = QUuid::fromRfc4122(QByteArrayView(bytes.constData() + sizeof(kIDsMagic), 16));
    quint64 savedCount = 0;
    quint64 leftOutCount = 0;
    std::memcpy(&savedCount, bytes.constData() + sizeof(kIDsMagic) + 16, sizeof(savedCount));
    std::memcpy(&leftOutCount, bytes.constData() + sizeof(kIDsMagic) + 24, sizeof(leftOutCount));
    const auto body = static_cast<quint64>(bytes.size() - header) / sizeof(qint64);
    if ((bytes.size() - header) % static_cast<qsizetype>(sizeof(qint64)) != 0 || savedCount > body ||
        leftOutCount != body - savedCount)
        return std::nullopt;
    const auto* values = reinterpret_cast<const qint64*>(bytes.constData() + header);
    ids.saved.assign(values, values + savedCount);
    ids.leftOut.assign(values + savedCount, values + body);
    return ids;
}

QJsonObject AllDocumentsIndex::Metadata::toJson() const {
    QJsonObject object{{QLatin1String(StorageTexts::kIndexMetadataWidthKey), width},
                       {QLatin1String(StorageTexts::kIndexMetadataDocumentsKey), documents},
                       {QLatin1String(StorageTexts::kIndexMetadataTrainedOnKey), trainedOn}};
    if (!generation.isEmpty())
        object.insert(QLatin1String(StorageTexts::kIndexMetadataGenerationKey), generation);
    return object;
}

std::optional<AllDocumentsIndex::Metadata> AllDocumentsIndex::Metadata::fromJson(const QJsonObject& object) {
    const auto whole = [&](const char* key) -> std::optional<qint64> {
        const QJsonValue value = object.value(QLatin1String(key));
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        if (number < 0 || number != std::floor(number))
            return std::nullopt;
        return static_cast<qint64>(number);
    };
    const auto width = whole(StorageTexts::kIndexMetadataWidthKey);
    const auto documents = whole(StorageTexts::kIndexMetadataDocumentsKey);
    const auto trainedOn = whole(StorageTexts::kIndexMetadataTrainedOnKey);
    if (!width || !documents || !trainedOn)
        return std::nullopt;
    return Metadata{*width, *documents, *trainedOn,
                    object.value(QLatin1String(StorageTexts::kIndexMetadataGenerationKey)).toString()};
}

void removeIndexFile(const QString& path) {
    std::error_code error;
    std::filesystem::remove(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw FileSystemError(QStringLiteral("Could not remove the index file %1: %2")
                                  .arg(path, QString::fromStdString(error.message())),
                              error.value());
}

void writeFileAtomically(const QString& path, const QByteArray& bytes) {
    const QString partial = IvfFlatFileWriter::partialPath(path);
    QFile file(partial);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !Utilities::restrictToOwner(file) ||
        file.write(bytes) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        const int code = errno;
        const QString why = file.errorString();
        file.close();
        QFile::remove(partial);
        descriptionError(path, why, code);
    }
    file.close();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(partial).toStdString()),
                            std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        descriptionError(path, QString::fromStdString(error.message()), error.value());
}

} // namespace kavro
