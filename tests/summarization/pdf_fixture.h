#pragma once

// PDF documents made on the spot for the downloader tests and benchmarks:
// every page gets `header` as its first line (a running header, when not
// empty), then its own lines, one under the other. Needs a QGuiApplication.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavro::test {

[[nodiscard]] QByteArray makePDF(const QString& header, const QList<QStringList>& pages);

} // namespace kavro::test
