#include "backend/log_redaction.h"

#include <QRegularExpression>

#include <array>

namespace kavro {

namespace {

constexpr QLatin1String kRedacted{"[REDACTED]"};

struct Rule {
    QRegularExpression pattern;
    QString replacement;
};

const std::array<Rule, 6>& rules() {
    static const std::array<Rule, 6> table{{
        // "Authorization: Bearer x", "apikey: x", "X-Api-Key=x"
        {QRegularExpression(
             QStringLiteral(
                 R"((\b(?:authorization|proxy-authorization|apikey|api-key|x-api-key)["']?\s*[:=]\s*["']?)(?:(?:bearer|basic)\s+)?[^\s"',;&]+)"),
             QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1") + kRedacted},
        {QRegularExpression(QStringLiteral(R"(\b(bearer)\s+[A-Za-z0-9._~+/=-]+)"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1 ") + kRedacted},
        // token=x, "refresh_token": "x", password: x, client_secret=x, code_verifier=x
        {QRegularExpression(
             QStringLiteral(
                 R"((\b[A-Za-z_-]*(?:token|secret|password|passwd|api_?key|code_verifier|auth_code)["']?\s*[:=]\s*["']?)[^\s"',;&}]+)"),
             QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1") + kRedacted},
        // the OAuth answer in an address: ?code=x&state=y
        {QRegularExpression(QStringLiteral(R"(([?&#](?:code|state|key)=)[^&\s#"']+)"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1") + kRedacted},
        // e-mail addresses as query values, plain or percent-encoded
        {QRegularExpression(QStringLiteral(R"(([?&][^=&\s#]*=)[^&\s#"']*(?:@|%40)[^&\s#"']*)"),
                            QRegularExpression::CaseInsensitiveOption),
         QStringLiteral("\\1") + kRedacted},
        // keys and tokens by shape: "sk-…" API keys, JSON web tokens
        {QRegularExpression(QStringLiteral(
             R"(\b(?:sk-[A-Za-z0-9_-]{16,}|eyJ[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]{6,}\.[A-Za-z0-9_-]*))")),
         kRedacted},
    }};
    return table;
}

} // namespace

QString redactSecrets(const QString& text) {
    QString result = text;
    for (const Rule& rule : rules())
        result.replace(rule.pattern, rule.replacement);
    return result;
}

} // namespace kavro
