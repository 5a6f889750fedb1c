#pragma once

// Corrects the text classifier's class with what is known about the page in
// front: the application, the page's address, its registrable domain and path.
//
// The steps, in order; the first that answers ends the check:
//   1. no address, or an application that is no page source: not valid;
//   2. no registrable domain (a local PDF, an unknown host): the class stays;
//   3. `twoFactor` stays only on a "login", "signup" or "register" page, and is
//      otherwise not valid;
//   4. any other class on a "login" page becomes `twoFactor`;
//   5. an unknown site keeps the class; a blocked site gives `none`; a page of
//      a known site that is no article is not valid; an article of a news or
//      reference site becomes `reading`.
// "Not valid" without a replacement means the caller submits `none`.

#include "mediator/classification.h"

#include <QString>
#include <QUrl>

#include <optional>

namespace kavro {

class DomainExtractor;

class ClassificationVerifier final {
public:
    struct Result {
        bool isValid = false;
        std::optional<Classification> replacement;

        bool operator==(const Result&) const = default;
    };

    explicit ClassificationVerifier(DomainExtractor& domainExtractor);

    // Never throws. An empty bundle identifier counts as none.
    [[nodiscard]] Result checkIsClassificationValid(Classification classification,
                                                    const std::optional<QUrl>& currentURL,
                                                    const QString& currentAppBundle) const;

private:
    DomainExtractor& m_domainExtractor;
};

} // namespace kavro
