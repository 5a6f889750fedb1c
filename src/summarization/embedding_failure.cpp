#include "summarization/embedding_failure.h"

#include "llm/sllama_client.h"
#include "summarization/summarization_texts.h"

#include <QStringDecoder>

namespace kavro {

QString embeddingFailureMessage(const QString& title, const std::exception_ptr& error) {
    QString message = QString::fromUtf8(SummarizationTexts::kFailedToSaveEmbeddings) + title;
    try {
        std::rethrow_exception(error);
    } catch (const sllama::SLlamaClientError& clientError) {
        if (clientError.errorCase() == sllama::SLlamaClientErrorCase::invalidModel) {
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            const QString reply = decoder.decode(clientError.content());
            message += QStringLiteral(", ") +
                       (decoder.hasError() ? QString::fromUtf8(SummarizationTexts::kInvalidJSON) : reply);
        }
    } catch (...) {
    }
    return message + QLatin1Char(':');
}

} // namespace kavro
