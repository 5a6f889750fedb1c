#include "context/feature_provider.h"

namespace kavro {

DictionaryFeatureProvider::DictionaryFeatureProvider(QHash<QString, QVariant> values)
    : m_values(std::move(values)) {}

QSet<QString> DictionaryFeatureProvider::featureNames() const {
    QSet<QString> names;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        names.insert(it.key());
    return names;
}

QVariant DictionaryFeatureProvider::featureValue(const QString& name) const {
    return m_values.value(name);
}

} // namespace kavro
