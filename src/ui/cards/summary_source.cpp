#include "ui/cards/summary_source.h"

#include "foundation/log.h"
#include "ui/cards/cards_texts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

namespace kavro {

QString sourceLabel(const QUrl& url) {
    const QString host = url.host(QUrl::FullyEncoded);
    if (!host.isEmpty())
        return host;
    return url.fileName(QUrl::FullyDecoded);
}

QString abbreviatedDate(const QDateTime& date, const QLocale& locale) {
    // The locale's long date without its weekday and with the month abbreviated.
    QString format = locale.dateFormat(QLocale::LongFormat);
    static const QRegularExpression weekday(QStringLiteral("d{4}[,.\\s]*|[,\\s]*d{4}"));
    format.remove(weekday);
    format.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    return locale.toString(date.toLocalTime().date(), format.trimmed());
}

SourceOpenAction sourceOpenAction(const QUrl& url) {
    if (!url.isValid())
        return SourceOpenAction::refuse;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return url.host().isEmpty() ? SourceOpenAction::refuse : SourceOpenAction::openInBrowser;
    if (!url.isLocalFile() || !url.host().isEmpty())
        return SourceOpenAction::refuse;
    const QString path = url.toLocalFile();
    if (path.isEmpty() || !QFileInfo(path).isAbsolute())
        return SourceOpenAction::refuse;
    // Decided by the name, not the content: only exactly these two types, so a
    // script or a desktop entry (both kinds of text) is never launched.
    const QString type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    if (type == QLatin1String("application/pdf") || type == QLatin1String("text/plain"))
        return SourceOpenAction::openDocument;
    return SourceOpenAction::revealInFolder;
}

SourceOpener::SourceOpener(OpenUrl openUrl)
    : m_openUrl(std::move(openUrl)) {
    if (!m_openUrl)
        m_openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

SourceOpenAction SourceOpener::open(const QUrl& url) const {
    const SourceOpenAction action = sourceOpenAction(url);
    switch (action) {
    case SourceOpenAction::openInBrowser:
    case SourceOpenAction::openDocument:
        m_openUrl(url);
        break;
    case SourceOpenAction::revealInFolder:
        m_openUrl(QUrl::fromLocalFile(QFileInfo(url.toLocalFile()).absolutePath()));
        break;
    case SourceOpenAction::refuse:
        KLOG(LogLevel::kRecoverable, QString(CardsTexts::refusedToOpenSource), url.scheme());
        break;
    }
    return action;
}

} // namespace kavro
