#include "models/download_progress.h"

#include <algorithm>

namespace kavro {

void DownloadProgress::record(qint64 bytesNow, qint64 totalWritten, qint64 totalExpected, TimePoint now) {
    m_completed = totalWritten;
    m_total = totalExpected > 0 ? totalExpected : -1;
    if (!m_windowStart || now - *m_windowStart > kWindow) {
        m_throughput = m_bytesInWindow;
        m_bytesInWindow = 0;
        m_windowStart = now;
    } else {
        m_bytesInWindow += bytesNow;
    }
}

double DownloadProgress::fractionCompleted() const {
    if (m_total <= 0)
        return 0.0;
    return std::clamp(static_cast<double>(m_completed) / static_cast<double>(m_total), 0.0, 1.0);
}

} // namespace kavro
