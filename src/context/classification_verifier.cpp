#include "context/classification_verifier.h"

#include "context/c1_core.h"
#include "context/common_application.h"
#include "context/common_website.h"
#include "context/domain_extractor.h"
#include "context/log_messages.h"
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
    KLOG(VerifierLog::kDefaultLevel,
         VerifierLog::checkingClassification + classificationCaseName(classification) + VerifierLog::on +
             (currentURL ? absoluteText(*currentURL) : QString(VerifierLog::noURL)) + VerifierLog::inApp +
             (currentAppBundle.isEmpty() ? QString(VerifierLog::noApp) : currentAppBundle));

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
    KLOG(VerifierLog::kDefaultLevel, VerifierLog::gotDomainName + *domain);

    const QStringList components = pathComponents(url);
    if (classification == Classification::twoFactor) {
        for (const char* word : {"login", "signup", "register"}) {
            if (components.contains(QLatin1String(word))) {
                KLOG(VerifierLog::kDefaultLevel, VerifierLog::twoFactorURLCleared, absoluteText(url));
                return kValid;
            }
        }
        return kInvalid;
    }
    if (components.contains(QLatin1String("login"))) {
        KLOG(VerifierLog::kDefaultLevel, VerifierLog::twoFactorURLForceSet, absoluteText(url));
        return {false, Classification::twoFactor};
    }

    const auto website = commonWebsite(*domain);
    if (!website)
        return kValid;
    KLOG(VerifierLog::kDefaultLevel, VerifierLog::gotWebsite + caseName(*website));
    if (isBlocked(*website)) {
        KLOG(VerifierLog::kDefaultLevel, VerifierLog::website + caseName(*website) + VerifierLog::blocked);
        return {false, Classification::none};
    }
    if (!isValidSubdirectory(*website, url)) {
        KLOG(VerifierLog::kDefaultLevel, VerifierLog::invalidSubdirectory + absoluteText(url));
        return kInvalid;
    }
    if (impliedClassification(*website) == Classification::reading &&
        classification != Classification::reading) {
        KLOG(VerifierLog::kDefaultLevel, VerifierLog::websiteReadingUpdated);
        return {false, Classification::reading};
    }
    return kValid;
}

} // namespace kavro
