// Adds summaries of 20 passages to the vector database engine in the folder
// given as its first argument (width: the second), forever, writing the saved
// index of all documents again after each and printing "written <n>". On a new
// folder it first stores 10,000 documents, so that each write takes a while.
// The index-update kill test kills it with SIGKILL while it writes.

#include "storage/magnitude_database.h"

#include <QCoreApplication>
#include <QUuid>

#include <cstdio>
#include <random>

namespace {

QList<kavro::MagnitudeDatabase::NewDocument> randomDocuments(std::mt19937& random, int count, qint64 width) {
    std::normal_distribution<float> normal;
    QList<kavro::MagnitudeDatabase::NewDocument> documents;
    for (int i = 0; i < count; ++i) {
        QList<float> vector(width);
        for (float& value : vector)
            value = normal(random);
        documents.append({QStringLiteral("passage %1").arg(i), vector});
    }
    return documents;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const qint64 width = std::atoll(argv[2]);
    kavro::MagnitudeDatabase db(width, folder);
    std::mt19937 random(static_cast<unsigned>(QCoreApplication::applicationPid()));
    const auto newCollection = [&] { return db.createCollection(QUuid::createUuid().toString()); };
    if (!db.newestDocumentWidth())
        db.addDocuments(randomDocuments(random, 10'000, width), newCollection());
    // Loads (or rebuilds) the index, so every addition below is held beside it.
    (void)db.search(QList<float>(width, 1), 1);
    for (int batch = 0;; ++batch) {
        db.addDocuments(randomDocuments(random, 20, width), newCollection());
        db.writeAllIndex();
        std::printf("written %d\n", batch);
        std::fflush(stdout);
    }
}
