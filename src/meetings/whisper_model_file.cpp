#include "meetings/whisper_model_file.h"

#include "meetings/meetings_errors.h"

#include <QFile>
#include <QtEndian>

#include <array>
#include <cstdint>

#if KAVRO_WITH_WHISPER
#include <ggml.h>
#endif

namespace kavro::WhisperModelFile {

namespace {

constexpr quint32 kMagic = 0x67676d6c; // "ggml"

// Generous ceilings no whisper model comes near: a bad value is refused
// before anything is sized by it.
constexpr qint32 kMostVocabulary = 1'000'000;
constexpr qint32 kMostContext = 100'000;
constexpr qint32 kMostWidth = 16'384;
constexpr qint32 kMostHeads = 1'024;
constexpr qint32 kMostLayers = 256;
constexpr qint32 kMostMelBands = 1'024;
constexpr qint32 kMostFftBins = 4'096;
constexpr quint32 kLongestToken = 4'096;
constexpr qint32 kLongestName = 256;
constexpr qint32 kMostDimensions = 4;
constexpr qint64 kMostElements = qint64{1} << 34;

[[noreturn]] void refuse(const QString& path, const QString& why) {
    throw WhisperError(WhisperErrorCase::couldNotInitializeContext, path + QStringLiteral(": ") + why);
}

class Reader {
public:
    explicit Reader(const QString& path)
        : m_path(path)
        , m_file(path) {
        if (!m_file.open(QIODevice::ReadOnly))
            refuse(m_path, m_file.errorString());
        m_size = m_file.size();
    }

    [[nodiscard]] bool atEnd() const { return m_file.pos() == m_size; }

    qint32 integer(const char* what) {
        std::array<char, 4> bytes{};
        read(bytes.data(), 4, what);
        return qFromLittleEndian<qint32>(bytes.data());
    }

    qint32 integer(const char* what, qint32 least, qint32 most) {
        const qint32 value = integer(what);
        if (value < least || value > most)
            refuse(m_path, QStringLiteral("%1 is %2").arg(QLatin1String(what)).arg(value));
        return value;
    }

    void skip(qint64 bytes, const char* what) {
        if (bytes < 0 || bytes > m_size - m_file.pos() || !m_file.seek(m_file.pos() + bytes))
            refuse(m_path, QStringLiteral("it ends inside %1").arg(QLatin1String(what)));
    }

    void read(char* into, qint64 bytes, const char* what) {
        if (m_file.read(into, bytes) != bytes)
            refuse(m_path, QStringLiteral("it ends inside %1").arg(QLatin1String(what)));
    }

private:
    QString m_path;
    QFile m_file;
    qint64 m_size = 0;
};

// The bytes of a tensor's data, or none for a type whisper.cpp cannot read.
qint64 tensorBytes(qint32 type, qint64 elements) {
#if KAVRO_WITH_WHISPER
    if (type < 0 || type >= GGML_TYPE_COUNT)
        return -1;
    const auto ggmlType = static_cast<ggml_type>(type);
    const auto typeSize = static_cast<qint64>(ggml_type_size(ggmlType));
    const auto blockSize = static_cast<qint64>(ggml_blck_size(ggmlType));
    if (typeSize <= 0 || blockSize <= 0 || elements % blockSize != 0)
        return -1;
    return elements / blockSize * typeSize;
#else
    // F32 and F16, the types of the published models.
    if (type == 0 || type == 1)
        return elements * (type == 0 ? 4 : 2);
    return -1;
#endif
}

} // namespace

void check(const QString& path) {
    Reader file(path);
    if (static_cast<quint32>(file.integer("the magic")) != kMagic)
        refuse(path, QStringLiteral("it is not a ggml model"));
    file.integer("the vocabulary size", 1, kMostVocabulary);
    file.integer("the audio context", 1, kMostContext);
    const qint32 audioWidth = file.integer("the encoder's width", 1, kMostWidth);
    file.integer("the encoder's heads", 1, kMostHeads);
    const qint32 audioLayers = file.integer("the encoder's layers", 1, kMostLayers);
    file.integer("the text context", 1, kMostContext);
    const qint32 textWidth = file.integer("the decoder's width", 1, kMostWidth);
    file.integer("the decoder's heads", 1, kMostHeads);
    const qint32 textLayers = file.integer("the decoder's layers", 1, kMostLayers);
    file.integer("the mel bands", 1, kMostMelBands);
    file.integer("the weight type", 0, 1'000'000);
    if (audioWidth != textWidth)
        refuse(path, QStringLiteral("its encoder and decoder differ in width"));

    const qint32 filterBands = file.integer("the mel filters' bands", 1, kMostMelBands);
    const qint32 filterBins = file.integer("the mel filters' bins", 1, kMostFftBins);
    file.skip(qint64{filterBands} * filterBins * 4, "the mel filters");

    const qint32 tokens = file.integer("the vocabulary's length", 0, kMostVocabulary);
    for (qint32 token = 0; token < tokens; ++token) {
        const auto length = static_cast<quint32>(file.integer("the vocabulary"));
        if (length > kLongestToken)
            refuse(path, QStringLiteral("token %1 is %2 bytes long").arg(token).arg(length));
        file.skip(length, "the vocabulary");
    }

    const qint64 expected = 11 + 15 * qint64{audioLayers} + 24 * qint64{textLayers};
    qint64 tensors = 0;
    while (!file.atEnd()) {
        const qint32 dimensions = file.integer("a tensor's head", 1, kMostDimensions);
        const qint32 nameLength = file.integer("a tensor's head", 1, kLongestName);
        const qint32 type = file.integer("a tensor's head");
        qint64 elements = 1;
        for (qint32 i = 0; i < dimensions; ++i) {
            elements *= file.integer("a tensor's shape", 1, kMostContext * 16);
            if (elements > kMostElements)
                refuse(path, QStringLiteral("tensor %1 is larger than any model's").arg(tensors));
        }
        file.skip(nameLength, "a tensor's name");
        const qint64 bytes = tensorBytes(type, elements);
        if (bytes < 0)
            refuse(path, QStringLiteral("tensor %1 has type %2").arg(tensors).arg(type));
        file.skip(bytes, "a tensor's data");
        if (++tensors > expected)
            break;
    }
    if (tensors == 0)
        refuse(path, QStringLiteral("it holds no weights"));
    if (tensors != expected)
        refuse(path,
               QStringLiteral("it holds %1 tensors where its sizes call for %2").arg(tensors).arg(expected));
}

} // namespace kavro::WhisperModelFile
