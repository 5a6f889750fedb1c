#include "pdf_fixture.h"

#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace kavro::test {

QByteArray makePDF(const QString& header, const QList<QStringList>& pages) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(72);
        writer.setTitle(QStringLiteral("fixture"));
        QPainter painter(&writer);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSize(11);
        painter.setFont(font);
        const int lineHeight = painter.fontMetrics().height() + 4;
        for (qsizetype index = 0; index < pages.size(); ++index) {
            if (index > 0)
                writer.newPage();
            int y = 40;
            if (!header.isEmpty()) {
                painter.drawText(40, y, header);
                y += 2 * lineHeight;
            }
            for (const QString& line : pages[index]) {
                painter.drawText(40, y, line);
                y += lineHeight;
            }
        }
    }
    return bytes;
}

} // namespace kavro::test
