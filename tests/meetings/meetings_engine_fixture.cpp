#include "meetings_engine_fixture.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kavro::test::meetings {

QCoro::Task<bool> StateRecorder::respondToStateChange(MediatorStateChange state) {
    states.append(std::move(state));
    co_return false;
}

QList<SummaryAvailableChange> StateRecorder::summariesAvailable() const {
    QList<SummaryAvailableChange> found;
    for (const MediatorStateChange& state : states)
        if (const auto* available = std::get_if<SummaryAvailableChange>(&state))
            found.append(*available);
    return found;
}

std::string llamaEvent(const QString& content, bool stop) {
    const QJsonObject object{{QStringLiteral("content"), content}, {QStringLiteral("stop"), stop}};
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n\n";
}

LoopbackTitleModel::LoopbackTitleModel(UserDefaults& defaults) {
    defaults.setOpenAIMode(false);
    defaults.setCurrentModel(0);
    factory = std::make_shared<StandardLanguageModelFactory>(
        system, defaults, std::make_shared<ServiceKeyCache>(secrets, ServiceKey::openAI), server.port());
}

void LoopbackTitleModel::answer(const QString& answer) {
    const qsizetype half = answer.size() / 2;
    server.setReply("/completion", LlamaTestServer::Reply::events(
                                       {llamaEvent(answer.left(half)), llamaEvent(answer.mid(half), true)}));
}

int LoopbackTitleModel::completions() const {
    int count = 0;
    for (const auto& request : server.requests())
        if (request.path == "/completion")
            ++count;
    return count;
}

std::string LoopbackTitleModel::lastCompletionBody() const {
    std::string body;
    for (const auto& request : server.requests())
        if (request.path == "/completion")
            body = request.body;
    return body;
}

} // namespace kavro::test::meetings
