// The classifier's model loader: a file that loads is written back as a file
// that loads as the same model (same labels, same answers), and writing that
// one again gives the same bytes.

#include "fuzz_support.h"

#include "context/text_classifier_model.h"

using namespace kavro;
using namespace kavro::fuzz;

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const QByteArray file = input.rest();
    std::optional<TextClassifierModel> model;
    try {
        model.emplace(TextClassifierModel::parse(file));
    } catch (const ClassifierModelError&) {
        return 0;
    }
    const QByteArray written = model->serialize();
    try {
        const TextClassifierModel again = TextClassifierModel::parse(written);
        fuzzCheck(again.labels() == model->labels(), "the labels survive", written);
        fuzzCheck(again.serialize() == written, "a written model is written alike", written);
        for (const QString& text : {QStringLiteral("Quarterly report draft"), QStringLiteral("x"),
                                    QStringLiteral("Watch the cat video")})
            fuzzCheck(again.predictLabel(text) == model->predictLabel(text), "the answers survive", written);
    } catch (const ClassifierModelError&) {
        fuzzCheck(false, "a written model loads", written);
    }
    return 0;
}
