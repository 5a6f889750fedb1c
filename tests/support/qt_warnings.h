#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>

namespace kavro::test {

// Collects Qt's warnings while alive (one at a time: Qt has one handler).
class QtWarnings final {
public:
    QtWarnings()
        : m_previous(qInstallMessageHandler(&QtWarnings::collect)) {
        messages().clear();
    }
    ~QtWarnings() { qInstallMessageHandler(m_previous); }
    QtWarnings(const QtWarnings&) = delete;
    QtWarnings& operator=(const QtWarnings&) = delete;

    [[nodiscard]] static qsizetype countStartingWith(const QString& prefix) {
        return std::count_if(messages().cbegin(), messages().cend(),
                             [&](const QString& message) { return message.startsWith(prefix); });
    }

private:
    static QStringList& messages() {
        static QStringList collected;
        return collected;
    }
    static void collect(QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtWarningMsg)
            messages().append(message);
    }

    QtMessageHandler m_previous;
};

} // namespace kavro::test
