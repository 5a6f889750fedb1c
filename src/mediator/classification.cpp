#include "mediator/classification.h"

namespace kavro {

QString rawValue(Classification classification) {
    switch (classification) {
    case Classification::entertainment:
        return QStringLiteral("entertainment");
    case Classification::messaging:
        return QStringLiteral("messaging");
    case Classification::onlineMeeting:
        return QStringLiteral("online_meeting");
    case Classification::onlineShopping:
        return QStringLiteral("online_shopping");
    case Classification::other:
        return QStringLiteral("other");
    case Classification::reading:
        return QStringLiteral("reading");
    case Classification::stocksResearch:
        return QStringLiteral("stocks_research");
    case Classification::travelResearch:
        return QStringLiteral("travel_research");
    case Classification::twoFactor:
        return QStringLiteral("two_factor");
    case Classification::programming:
        return QStringLiteral("programming");
    case Classification::none:
        return QStringLiteral("none");
    }
    return QStringLiteral("none");
}

std::optional<Classification> classificationFromRawValue(const QString& text) {
    for (Classification candidate : allClassifications) {
        if (rawValue(candidate) == text)
            return candidate;
    }
    return std::nullopt;
}

} // namespace kavro
