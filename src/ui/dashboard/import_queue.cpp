#include "ui/dashboard/import_queue.h"

#include "storage/summary.h"

namespace kavro {

ImportQueue::ImportQueue(ImportQueueEnvironment environment, QObject* parent)
    : QObject(parent) {
    Q_UNUSED(environment);
}

ImportQueue::~ImportQueue() = default;

void ImportQueue::offerDroppedURLs(const QList<QUrl>& urls) {
    Q_UNUSED(urls);
}

void ImportQueue::offerChosenFile(const QUrl& url) {
    Q_UNUSED(url);
}

void ImportQueue::importerFailed(const QString& description) {
    Q_UNUSED(description);
}

bool ImportQueue::submitLink(const QString& link) {
    Q_UNUSED(link);
    return false;
}

bool ImportQueue::isProcessing() const {
    return false;
}

qsizetype ImportQueue::waitingCount() const {
    return 0;
}

} // namespace kavro
