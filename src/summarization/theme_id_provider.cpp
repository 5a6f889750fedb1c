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
    co_return NextThemeIDProvider::themeIndex(NextThemeIDProvider::themeIndex(newest->themeColor()) + 1);
}

} // namespace

QCoro::Task<qint64> NextThemeIDProvider::getThemeID(Database& database) {
    return nextThemeID(&database);
}

} // namespace kavro
