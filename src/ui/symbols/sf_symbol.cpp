#include "ui/symbols/sf_symbol.h"

namespace kavro {

SFSymbol SFSymbol::custom(QString imageName) {
    SFSymbol symbol;
    symbol.m_isCustom = true;
    symbol.m_custom = std::move(imageName);
    return symbol;
}

std::optional<SFSymbolName> SFSymbol::symbolName() const noexcept {
    if (m_isCustom)
        return std::nullopt;
    return m_name;
}

QString SFSymbol::rawValue() const {
    if (m_isCustom)
        return m_custom;
    const QStringView name = sfSymbolRawValue(m_name);
    // The table is static: point at it instead of copying.
    return QString::fromRawData(name.data(), name.size());
}

bool operator==(const SFSymbol& a, const SFSymbol& b) {
    if (a.m_isCustom != b.m_isCustom)
        return false;
    if (!a.m_isCustom)
        return a.m_name == b.m_name;
    const QString& x = a.m_custom;
    const QString& y = b.m_custom;
    if (x.size() == y.size() && x.constData() == y.constData())
        return true;
    if (x == y)
        return true;
    // Swift compares strings by canonical equivalence; compose both sides first.
    return x.normalized(QString::NormalizationForm_C) == y.normalized(QString::NormalizationForm_C);
}

} // namespace kavro
