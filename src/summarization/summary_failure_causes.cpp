#include "summarization/summary_failure_causes.h"

#include "foundation/log.h"
#include "foundation/utilities.h"
#include "foundation/worker_call.h"

#include <QCoro/QCoroFuture>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace kavro {

namespace {

constexpr char kUnreadable[] = "The causes of failed summaries do not read:";
constexpr char kUnwritable[] = "Could not keep the causes of failed summaries:";

QHash<QString, QString> readCauses(const QString& path) {
    QHash<QString, QString> causes;
    QFile file(path);
    if (!file.exists())
        return causes;
    if (!file.open(QIODevice::ReadOnly)) {
        KLOG(LogLevel::kRecoverable, kUnreadable, path, file.errorString());
        return causes;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        KLOG(LogLevel::kRecoverable, kUnreadable, path, error.errorString());
        return causes;
    }
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.value().isString())
            causes.insert(it.key(), it.value().toString());
    }
    return causes;
}

void writeCauses(const QString& path, const QHash<QString, QString>& causes) {
    QJsonObject object;
    for (auto it = causes.cbegin(); it != causes.cend(); ++it)
        object.insert(it.key(), it.value());
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !Utilities::restrictToOwner(file) ||
        file.write(bytes) != bytes.size() || !file.commit())
        KLOG(LogLevel::kRecoverable, kUnwritable, path, file.errorString());
}

} // namespace

SummaryFailureCauses::SummaryFailureCauses(QString filePath)
    : m_filePath(std::move(filePath)) {
    m_worker.setMaxThreadCount(1);
}

SummaryFailureCauses::~SummaryFailureCauses() {
    waitForWrites();
}

QCoro::Task<void> SummaryFailureCauses::load() {
    if (m_loaded)
        co_return;
    auto reading = startOnWorker(&m_worker, [path = m_filePath] { return readCauses(path); });
    QHash<QString, QString> read = unwrap(co_await reading);
    if (m_loaded)
        co_return;
    for (auto it = m_changedBeforeLoad.cbegin(); it != m_changedBeforeLoad.cend(); ++it) {
        if (it.value())
            read.insert(it.key(), *it.value());
        else
            read.remove(it.key());
    }
    const bool changed = !m_changedBeforeLoad.isEmpty();
    m_changedBeforeLoad.clear();
    m_causes = std::move(read);
    m_loaded = true;
    if (changed)
        save();
}

std::optional<QString> SummaryFailureCauses::cause(const QString& summaryID) const {
    const auto found = m_causes.constFind(summaryID);
    if (found == m_causes.cend())
        return std::nullopt;
    return *found;
}

void SummaryFailureCauses::record(const QString& summaryID, const QString& cause) {
    if (summaryID.isEmpty() || m_causes.value(summaryID, QStringLiteral("\n")) == cause)
        return;
    m_causes.insert(summaryID, cause);
    if (!m_loaded)
        m_changedBeforeLoad.insert(summaryID, cause);
    save();
}

void SummaryFailureCauses::forget(const QString& summaryID) {
    if (m_causes.remove(summaryID) == 0 && m_loaded)
        return;
    if (!m_loaded)
        m_changedBeforeLoad.insert(summaryID, std::nullopt);
    save();
}

void SummaryFailureCauses::save() {
    // Written only once the file was read: a write before would lose what it held.
    if (!m_loaded)
        return;
    runOnWorker(&m_worker, [path = m_filePath, causes = m_causes] { writeCauses(path, causes); });
}

void SummaryFailureCauses::waitForWrites() {
    m_worker.waitForDone();
}

} // namespace kavro
