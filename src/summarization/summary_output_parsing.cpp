#include "summarization/summary_output_parsing.h"

#include "summarization/summarization_texts.h"

#include <QRegularExpression>

namespace kavro::SummaryOutputParsing {

namespace {

using namespace SummarizationTexts;

const QRegularExpression& headerPattern() {
    static const QRegularExpression pattern(QString::fromUtf8(kHeaderPattern),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

const QRegularExpression& summaryPattern() {
    static const QRegularExpression pattern(QString::fromUtf8(kSummaryPattern),
                                            QRegularExpression::UseUnicodePropertiesOption |
                                                QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

const QRegularExpression& bulletMarkerPattern() {
    static const QRegularExpression pattern(QString::fromUtf8(kBulletMarkerPattern),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// The pieces of one answer at position `position` (from 1) of its list.
QList<SummaryContentPiece> parseAnswer(const QString& answer, qsizetype position);

// Several "Header:" lines: one block per header, the first also holding what
// precedes it, each parsed as an answer of its own list.
QList<SummaryContentPiece> parseSections(const QString& answer, const QList<qsizetype>& headerStarts) {
    QList<SummaryContentPiece> pieces;
    for (qsizetype i = 0; i < headerStarts.size(); ++i) {
        const qsizetype start = i == 0 ? 0 : headerStarts[i];
        const qsizetype end = i + 1 < headerStarts.size() ? headerStarts[i + 1] : answer.size();
        pieces.append(parseAnswer(answer.mid(start, end - start), i + 1));
    }
    return pieces;
}

QList<SummaryContentPiece> parseAnswer(const QString& answer, qsizetype position) {
    QList<qsizetype> headerStarts;
    QString firstHeader;
    bool hasHeader = false;
    auto headers = headerPattern().globalMatch(answer);
    while (headers.hasNext()) {
        const QRegularExpressionMatch match = headers.next();
        if (!hasHeader) {
            firstHeader = match.captured(1);
            hasHeader = true;
        }
        headerStarts.append(match.capturedStart(0));
    }
    if (headerStarts.size() >= 2)
        return parseSections(answer, headerStarts);

    const QString header = hasHeader ? firstHeader.trimmed()
                                     : QString::fromUtf8(kDefaultHeaderPrefix) + QString::number(position);
    const QRegularExpressionMatch summary = summaryPattern().match(answer);
    if (!summary.hasMatch())
        return {};
    return {SummaryContentPiece{cleanModelText(header, false),
                                cleanModelText(summary.captured(1).trimmed(), true)}};
}

} // namespace

QString cleanModelText(const QString& text, bool asBullets) {
    QString cleaned = text;
    cleaned.replace(QString::fromUtf8(kLineBreakToken), QStringLiteral("\n"));
    // Answers that reach us with Windows line ends keep one line per line.
    cleaned.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cleaned = cleaned.trimmed();
    cleaned.remove(QString::fromUtf8(kBulletPointsLabel));

    QStringList lines = cleaned.split(u'\n', Qt::SkipEmptyParts);
    if (asBullets) {
        QStringList bullets;
        for (const QString& line : std::as_const(lines)) {
            QString bullet = line.trimmed();
            if (bullet.isEmpty())
                continue;
            bullet.remove(bulletMarkerPattern());
            bullets.append(QString::fromUtf8(kBulletPrefix) + bullet.trimmed());
        }
        lines = bullets;
    }
    return lines.join(u'\n');
}

QList<QList<SummaryContentPiece>> parseResponsesPerPacket(const QList<LLM::ResponsePacket>& packets) {
    QList<QList<SummaryContentPiece>> perPacket;
    perPacket.reserve(packets.size());
    for (qsizetype i = 0; i < packets.size(); ++i)
        perPacket.append(parseAnswer(packets[i].content, i + 1));
    return perPacket;
}

QList<SummaryContentPiece> parseResponses(const QList<LLM::ResponsePacket>& packets) {
    QList<SummaryContentPiece> pieces;
    for (const auto& answerPieces : parseResponsesPerPacket(packets))
        pieces.append(answerPieces);
    return pieces;
}

} // namespace kavro::SummaryOutputParsing
