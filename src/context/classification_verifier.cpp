#include "context/classification_verifier.h"

#include "context/c1_core.h"
#include "context/common_application.h"
#include "context/common_website.h"
#include "context/context_texts.h"
#include "context/domain_extractor.h"
#include "foundation/log.h"

namespace kavro {

namespace {

using Result = ClassificationVerifier::Result;

constexpr Result kValid{true, std::nullopt};
constexpr Result kInvalid{false, std::nullopt};

QString absoluteText(const QUrl& url) {
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

ClassificationVerifier::ClassificationVerifier(DomainExtractor& domainExtractor)
    : m_domainExtractor(domainExtractor) {}

Result ClassificationVerifier::checkIsClassificationValid(Classification classification,
                                                          const std::optional<QUrl>& currentURL,
                                                          const QString& currentAppBundle) const {
    KLOG(ContextTexts::kDefaultLevel,
         ContextTexts::checkingClassification + classificationCaseName(classification) + ContextTexts::on +
             (currentURL ? absoluteText(*currentURL) : QString(ContextTexts::noURL)) + ContextTexts::inApp +
             (currentAppBundle.isEmpty() ? QString(ContextTexts::noApp) : currentAppBundle));

    if (!currentURL)
        return kInvalid;
    const auto application = commonApplication(currentAppBundle);
    if (!application || !isURLSource(*application))
        return kInvalid;
    const QUrl& url = *currentURL;

    std::optional<QString> domain;
    try {
        domain = m_domainExtractor.extractParsedHost(url).registrableDomain;
    } catch (const std::exception&) {
        // An address without a usable host (a local document) keeps its class.
    }
    if (!domain)
        return kValid;
    KLOG(ContextTexts::kDefaultLevel, ContextTexts::gotDomainName + *domain);

    const QStringList components = pathComponents(url);
    if (classification == Classification::twoFactor) {
        for (const char* word : {"login", "signup", "register"}) {
            if (components.contains(QLatin1String(word))) {
                KLOG(ContextTexts::kDefaultLevel, ContextTexts::twoFactorURLCleared, absoluteText(url));
                return kValid;
            }
        }
        return kInvalid;
    }
    if (components.contains(QLatin1String("login"))) {
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::twoFactorURLForceSet, absoluteText(url));
        return {false, Classification::twoFactor};
    }

    const auto website = commonWebsite(*domain);
    if (!website)
        return kValid;
    KLOG(ContextTexts::kDefaultLevel, ContextTexts::gotWebsite + caseName(*website));
    if (isBlocked(*website)) {
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::website + caseName(*website) + ContextTexts::blocked);
        return {false, Classification::none};
    }
    if (!isValidSubdirectory(*website, url)) {
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::invalidSubdirectory + absoluteText(url));
        return kInvalid;
    }
    if (impliedClassification(*website) == Classification::reading &&
        classification != Classification::reading) {
        KLOG(ContextTexts::kDefaultLevel, ContextTexts::websiteReadingUpdated);
        return {false, Classification::reading};
    }
    return kValid;
}

} // namespace kavro
