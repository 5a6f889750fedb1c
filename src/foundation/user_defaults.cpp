#include "foundation/user_defaults.h"

#include "foundation/utilities.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>

namespace kavro {

namespace {

// Data has no JSON form of its own; it is stored as {"$data": base64}.
const QString kDataTag = QStringLiteral("$data");

QJsonValue toJson(const QVariant& value) {
    if (value.typeId() == QMetaType::QByteArray)
        return QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    if (value.typeId() == QMetaType::QVariantList) {
        QJsonArray array;
        for (const auto& element : value.toList())
            array.append(toJson(element));
        return array;
    }
    return QJsonValue::fromVariant(value);
}

QVariant fromJson(const QJsonValue& value) {
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        if (object.size() == 1 && object.contains(kDataTag))
            return QByteArray::fromBase64(object.value(kDataTag).toString().toLatin1());
        return object.toVariantMap();
    }
    if (value.isArray()) {
        QVariantList list;
        for (const auto& element : value.toArray())
            list.append(fromJson(element));
        return list;
    }
    return value.toVariant();
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    // The settings say what the user does (the onboarding, the models, the
    // windows): the file is the user's alone, written into a private
    // temporary file (QSaveFile's) before it replaces the last one.
    if (auto* file = qobject_cast<QFileDevice*>(&device);
        file != nullptr && !Utilities::restrictToOwner(*file))
        return false;
    QJsonObject object;
    for (auto it = map.begin(); it != map.end(); ++it)
        object.insert(it.key(), toJson(it.value()));
    return device.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) >= 0;
}

// QSettings writes under a lock file it makes beside the settings with the
// umask's mode (it names the process and the host): every write, its own
// from the event loop too, is made while new files are the user's alone.
class PrivateSettings final : public QSettings {
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::UpdateRequest)
            return QSettings::event(event);
        const Utilities::OwnerOnlyCreation privately;
        return QSettings::event(event);
    }
};

QSettings::Format jsonFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return format;
}

} // namespace

UserDefaults::UserDefaults(const QString& filePath, QObject* parent)
    : QObject(parent)
    , m_settings(std::make_unique<PrivateSettings>(filePath, jsonFormat())) {
    // QSettings would make a missing folder with the umask's mode when it first writes.
    try {
        Utilities::makeFolder(QFileInfo(filePath).absolutePath());
    } catch (const FileSystemError&) {
        // Then the file cannot be written either: QSettings::status() says so.
    }
}

UserDefaults::~UserDefaults() {
    sync();
}

QString UserDefaults::defaultFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("com.kavro/settings.json"));
}

QVariant UserDefaults::value(const QString& key) const {
    const std::lock_guard lock(m_mutex);
    QVariant stored = m_settings->value(key);
    if (stored.isValid())
        return stored;
    return m_registered.value(key);
}

bool UserDefaults::contains(const QString& key) const {
    const std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

bool UserDefaults::boolValue(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::QString)
        return v.toString() == QLatin1String("true") || v.toString() == QLatin1String("YES") ||
               v.toString().toLongLong() != 0;
    return v.toBool();
}

qint64 UserDefaults::integer(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    return static_cast<qint64>(v.toDouble());
}

double UserDefaults::doubleValue(const QString& key) const {
    return value(key).toDouble();
}

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    const QVariant v = value(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    const QVariant v = value(key);
    if (!v.isValid() || v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantList)
        return std::nullopt;
    return v.toString();
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    {
        const std::lock_guard lock(m_mutex);
        m_settings->setValue(key, value);
    }
    emit changed(key);
}

void UserDefaults::removeValue(const QString& key) {
    {
        const std::lock_guard lock(m_mutex);
        m_settings->remove(key);
    }
    emit changed(key);
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    {
        const std::lock_guard lock(m_mutex);
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            m_registered.insert(it.key(), it.value());
    }
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        emit changed(it.key());
}

void UserDefaults::registerAppDefaults() {
    registerDefaults({
        {SettingsKey::menubarExtra, true},
        {EngineKey::createSummaryTimeout, 30.0},
        {SettingsKey::openAIMode, true},
    });
}

void UserDefaults::sync() {
    const std::lock_guard lock(m_mutex);
    const Utilities::OwnerOnlyCreation privately;
    m_settings->sync();
}

} // namespace kavro
