#pragma once

#include <QHashFunctions>
#include <QString>

#include <array>
#include <optional>

namespace kavro {

/// What the user is doing, as the text classifier labels the frontmost
/// window. The raw texts are the classifier's labels and are what the
/// mediator and the website rules compare, so they are part of the contract
/// with the shipped model and must not change.
enum class Classification {
    entertainment,
    messaging,
    onlineMeeting,
    onlineShopping,
    other,
    reading,
    stocksResearch,
    travelResearch,
    twoFactor,
    programming,
    none,
};

/// Every class, in declaration order.
inline constexpr std::array<Classification, 11> allClassifications{
    Classification::entertainment,  Classification::messaging,      Classification::onlineMeeting,
    Classification::onlineShopping, Classification::other,          Classification::reading,
    Classification::stocksResearch, Classification::travelResearch, Classification::twoFactor,
    Classification::programming,    Classification::none,
};

/// The label text of a class, e.g. "online_meeting".
QString rawValue(Classification classification);

/// The class whose raw text equals `text` exactly (case-sensitive, no
/// trimming); nothing for any other text.
std::optional<Classification> classificationFromRawValue(const QString& text);

inline size_t qHash(Classification classification, size_t seed = 0) noexcept {
    return ::qHash(rawValue(classification), seed);
}

} // namespace kavro
