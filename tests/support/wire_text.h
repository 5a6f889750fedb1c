#pragma once

// Conversions between Qt's JSON and strings and cpp-httplib's std::string,
// for the loopback peers.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <string>

namespace kavro::test {

inline std::string compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

inline std::string compact(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact).toStdString();
}

// A request's text (a header, a body, a parameter) as a QString.
inline QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace kavro::test
