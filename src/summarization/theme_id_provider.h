#pragma once

// Gives a new summary its colour theme: an index into the five summary themes
// (Pink 0, Purple 1, Blue 2, Green 3, Orange 4). The appearance manager
// implements it; NextThemeIDProvider is the rule it follows: the theme after
// that of the newest stored summary, Pink when there is none, so consecutive
// summaries never share a colour.

#include <QCoro/QCoroTask>

namespace kavro {

class Database;

class ThemeIDProvider {
public:
    virtual ~ThemeIDProvider() = default;

    // The theme index for a summary about to be stored in `database`.
    [[nodiscard]] virtual QCoro::Task<qint64> getThemeID(Database& database) = 0;

protected:
    ThemeIDProvider() = default;
    ThemeIDProvider(const ThemeIDProvider&) = default;
    ThemeIDProvider& operator=(const ThemeIDProvider&) = default;
};

class NextThemeIDProvider final : public ThemeIDProvider {
public:
    static constexpr qint64 kThemeCount = 5;

    [[nodiscard]] QCoro::Task<qint64> getThemeID(Database& database) override;
};

} // namespace kavro
