#include "chat/search_model.h"

#include <utility>

namespace kavro {

SearchModel::SearchModel(QObject* parent)
    : QObject(parent) {}

SearchModel::~SearchModel() = default;

void SearchModel::setSearchText(QString text) {
    if (m_searchText == text && m_searchText.isNull() == text.isNull())
        return;
    m_searchText = std::move(text);
    emit searchTextChanged();
}

void SearchModel::setSearchScores(SearchRanking::Scores scores) {
    m_searchScores = std::move(scores);
    emit searchScoresChanged();
}

} // namespace kavro
