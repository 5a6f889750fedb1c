#include "summarization/theme_id_provider.h"

#include "storage/database.h"

namespace kavro {

namespace {

QCoro::Task<qint64> nextThemeID(Database* database) {
    const LocalAppData data = co_await database->appData();
    const Summary* newest = nullptr;
    for (const Summary& summary : data.summaries) {
        if (newest == nullptr || summary.date() > newest->date())
            newest = &summary;
    }
    if (newest == nullptr)
        co_return 0;
    // A stored colour may be any integer; the result is always a theme.
    const qint64 next = (newest->themeColor() + 1) % NextThemeIDProvider::kThemeCount;
    co_return next < 0 ? next + NextThemeIDProvider::kThemeCount : next;
}

} // namespace

QCoro::Task<qint64> NextThemeIDProvider::getThemeID(Database& database) {
    return nextThemeID(&database);
}

} // namespace kavro
