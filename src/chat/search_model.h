#pragma once

// The search popup's query and the text scores of the stored summaries,
// shared by the popup, its ranking and its view model. Every change of
// either notifies its observers.
//
//   SearchModel model;
//   connect(&model, &SearchModel::searchTextChanged, view, &View::update);
//   model.setSearchText(QStringLiteral("budget"));
//
// Main thread only.

#include "chat/search_ranking.h"

#include <QObject>
#include <QString>

namespace kavro {

class SearchModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SearchModel)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)

public:
    explicit SearchModel(QObject* parent = nullptr);
    ~SearchModel() override;

    // The query typed into the popup; "empty" means no characters at all.
    [[nodiscard]] const QString& searchText() const { return m_searchText; }
    void setSearchText(QString text);

    // A summary's score under its id; a summary without an entry counts 1.
    [[nodiscard]] const SearchRanking::Scores& searchScores() const { return m_searchScores; }
    void setSearchScores(SearchRanking::Scores scores);

signals:
    void searchTextChanged();
    void searchScoresChanged();

private:
    QString m_searchText;
    SearchRanking::Scores m_searchScores;
};

} // namespace kavro
