#include "chat/word_index.h"

#include <string.h>

#include <algorithm>

namespace kavro {

bool WordIndex::isWordByte(char byte) {
    const auto value = static_cast<unsigned char>(byte);
    return value >= 0x80 || (value >= '0' && value <= '9') || (value >= 'a' && value <= 'z') ||
           (value >= 'A' && value <= 'Z');
}

bool WordIndex::answers(QByteArrayView needle) {
    return !needle.isEmpty() && std::all_of(needle.begin(), needle.end(), isWordByte);
}

WordCounts WordIndex::countWords(std::initializer_list<QByteArrayView> texts) {
    QHash<QByteArrayView, quint32> counts;
    for (const QByteArrayView text : texts) {
        qsizetype at = 0;
        const qsizetype size = text.size();
        while (at < size) {
            while (at < size && !isWordByte(text[at]))
                ++at;
            const qsizetype start = at;
            while (at < size && isWordByte(text[at]))
                ++at;
            if (at > start)
                ++counts[text.sliced(start, at - start)];
        }
    }
    WordCounts words;
    words.reserve(static_cast<size_t>(counts.size()));
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        words.emplace_back(it.key().toByteArray(), it.value());
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return words;
}

int WordIndex::occurrences(QByteArrayView text, QByteArrayView needle) {
    if (needle.isEmpty())
        return 0;
    int found = 0;
    const char* from = text.data();
    const char* const end = text.data() + text.size();
    while (end - from >= needle.size()) {
        const void* at =
            memmem(from, static_cast<size_t>(end - from), needle.data(), static_cast<size_t>(needle.size()));
        if (at == nullptr)
            break;
        ++found;
        from = static_cast<const char*>(at) + needle.size();
    }
    return found;
}

int WordIndex::occurrencesIn(const WordCounts& words, QByteArrayView needle) {
    int found = 0;
    for (const auto& [word, count] : words)
        found += occurrences(word, needle) * static_cast<int>(count);
    return found;
}

std::shared_ptr<const WordIndex> WordIndex::build(std::vector<Document> documents) {
    auto index = std::make_shared<WordIndex>();
    // Each distinct word once, with the number of documents holding it.
    QHash<QByteArrayView, quint32> numbers;
    std::vector<size_t> documentsPerWord;
    for (const Document& document : documents) {
        for (const auto& [word, count] : document.words) {
            const auto found = numbers.constFind(word);
            if (found == numbers.cend()) {
                numbers.insert(word, static_cast<quint32>(index->m_words.size()));
                index->m_words.push_back(word);
                documentsPerWord.push_back(1);
            } else {
                ++documentsPerWord[*found];
            }
        }
    }
    index->m_starts.resize(index->m_words.size() + 1, 0);
    for (size_t word = 0; word < documentsPerWord.size(); ++word)
        index->m_starts[word + 1] = index->m_starts[word] + documentsPerWord[word];
    index->m_postings.resize(index->m_starts.back());
    std::vector<size_t> filled(index->m_starts.begin(), index->m_starts.end() - 1);
    index->m_ids.reserve(documents.size());
    for (Document& document : documents) {
        const auto number = static_cast<quint32>(index->m_ids.size());
        for (const auto& [word, count] : document.words)
            index->m_postings[filled[numbers.value(word)]++] = Posting{number, count};
        index->m_ids.push_back(std::move(document.id));
    }
    // The words' texts are shared with the documents' lists, which go now.
    numbers.clear();
    documents.clear();
    return index;
}

WordCounts WordIndex::wordsOf(const QString& id) const {
    WordCounts words;
    const auto document = std::find(m_ids.begin(), m_ids.end(), id);
    if (document == m_ids.end())
        return words;
    const auto number = static_cast<quint32>(document - m_ids.begin());
    for (size_t word = 0; word < m_words.size(); ++word) {
        for (size_t at = m_starts[word]; at < m_starts[word + 1]; ++at) {
            if (m_postings[at].document == number)
                words.emplace_back(m_words[word], m_postings[at].count);
        }
    }
    std::sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return words;
}

size_t WordIndex::postingsRead(QByteArrayView needle) const {
    size_t read = 0;
    forEachOccurrence(needle, [&](quint32, int) { ++read; });
    return read;
}

} // namespace kavro
