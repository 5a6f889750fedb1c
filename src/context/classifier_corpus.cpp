#include "context/classifier_corpus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kavro {

QString classifierCorpusText(const QString& line) {
    if (line == QStringLiteral("(empty)"))
        return {};
    QString text;
    text.reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\\' && i + 1 < line.size() && (line[i + 1] == u'n' || line[i + 1] == u'\\')) {
            text += line[i + 1] == u'n' ? QChar(u'\n') : QChar(u'\\');
            ++i;
        } else {
            text += line[i];
        }
    }
    return text;
}

std::vector<TextClassifierModel::Example> readClassifierCorpus(const QString& folder) {
    std::vector<TextClassifierModel::Example> examples;
    const QDir dir(folder);
    const auto files = dir.entryInfoList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
    for (const QFileInfo& info : files) {
        QFile file(info.filePath());
        if (!file.open(QIODevice::ReadOnly))
            throw ClassifierModelError(QStringLiteral("Cannot read ") + info.filePath());
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            examples.push_back({info.completeBaseName(), classifierCorpusText(line)});
        }
    }
    if (examples.empty())
        throw ClassifierModelError(QStringLiteral("No texts in ") + folder);
    return examples;
}

} // namespace kavro
