#include "storage/ivf_flat_file_writer.h"

#include "foundation/kavro_error.h"
#include "foundation/utilities.h"

#include <faiss/IndexFlat.h>
#include <faiss/IndexIVFFlat.h>
#include <faiss/impl/io.h>
#include <faiss/index_io.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <system_error>

namespace kavro {

namespace {

constexpr std::uint32_t fourcc(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

// faiss writes an index without inverted lists as its header followed by
// "il00"; the lists of an index with array lists take the place of that mark.
constexpr std::uint32_t kNoLists = fourcc("il00");
constexpr std::uint32_t kArrayLists = fourcc("ilar");
// Sizes of every list, or (list, size) pairs of the lists that hold vectors
// when at most half of them do: the choice faiss makes.
constexpr std::uint32_t kFullSizes = fourcc("full");
constexpr std::uint32_t kSparseSizes = fourcc("sprs");

[[noreturn]] void fail(const QString& path, const QString& why, int code) {
    throw FileSystemError(QStringLiteral("Could not write the index file %1: %2").arg(path, why),
                          code != 0 ? code : EIO);
}

} // namespace

QString IvfFlatFileWriter::partialPath(const QString& path) {
    return path + QStringLiteral(".partial");
}

IvfFlatFileWriter::IvfFlatFileWriter(QString path, const faiss::IndexFlat& quantizer,
                                     std::vector<size_t> listSizes, size_t probes)
    : m_path(std::move(path))
    , m_file(partialPath(m_path))
    , m_codeSize(static_cast<size_t>(quantizer.d) * sizeof(float))
    , m_listSizes(std::move(listSizes)) {
    const auto nlist = static_cast<size_t>(quantizer.ntotal);
    if (nlist != m_listSizes.size() || nlist == 0)
        fail(m_path, QStringLiteral("%1 list sizes for %2 lists").arg(m_listSizes.size()).arg(nlist), EINVAL);

    // The header as faiss writes it, from an index that has the quantizer but no lists.
    std::vector<std::uint8_t> header;
    try {
        faiss::IndexIVFFlat stub(const_cast<faiss::IndexFlat*>(&quantizer), quantizer.d, nlist,
                                 quantizer.metric_type);
        stub.replace_invlists(nullptr, false);
        stub.ntotal = static_cast<faiss::Index::idx_t>(
            std::accumulate(m_listSizes.cbegin(), m_listSizes.cend(), size_t(0)));
        stub.nprobe = std::clamp<size_t>(probes, 1, nlist);
        faiss::VectorIOWriter writer;
        faiss::write_index(&stub, &writer);
        header = std::move(writer.data);
    } catch (const std::exception& error) {
        fail(m_path, QString::fromUtf8(error.what()), EINVAL);
    }
    std::uint32_t mark = 0;
    if (header.size() < sizeof(mark) ||
        (std::memcpy(&mark, header.data() + header.size() - sizeof(mark), sizeof(mark)), mark != kNoLists))
        fail(m_path, QStringLiteral("faiss wrote an unexpected header"), EINVAL);
    header.resize(header.size() - sizeof(mark));

    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(m_path, m_file.errorString(), errno);
    Utilities::restrictToOwner(m_file);
    write(header.data(), header.size());
    write(&kArrayLists, sizeof(kArrayLists));
    write(&nlist, sizeof(nlist));
    write(&m_codeSize, sizeof(m_codeSize));
    const auto filled = static_cast<size_t>(
        std::count_if(m_listSizes.cbegin(), m_listSizes.cend(), [](size_t size) { return size > 0; }));
    std::vector<size_t> sizes;
    if (filled > nlist / 2) {
        write(&kFullSizes, sizeof(kFullSizes));
        sizes = m_listSizes;
    } else {
        write(&kSparseSizes, sizeof(kSparseSizes));
        for (size_t list = 0; list < nlist; ++list) {
            if (m_listSizes[list] > 0) {
                sizes.push_back(list);
                sizes.push_back(m_listSizes[list]);
            }
        }
    }
    const size_t count = sizes.size();
    write(&count, sizeof(count));
    write(sizes.data(), sizes.size() * sizeof(size_t));
    if (!m_file.flush())
        fail(m_path, m_file.errorString(), errno);

    // The lists follow one another, each its vectors then its labels.
    size_t offset = static_cast<size_t>(m_file.pos());
    m_listOffsets.reserve(nlist);
    m_labels.resize(nlist);
    for (size_t list = 0; list < nlist; ++list) {
        m_listOffsets.push_back(offset);
        m_labels[list].reserve(m_listSizes[list]);
        offset += m_listSizes[list] * (m_codeSize + sizeof(Label));
    }
    if (::ftruncate(m_file.handle(), static_cast<off_t>(offset)) != 0)
        fail(m_path, QString::fromLocal8Bit(std::strerror(errno)), errno);
}

IvfFlatFileWriter::~IvfFlatFileWriter() {
    if (m_committed)
        return;
    m_file.close();
    QFile::remove(m_file.fileName());
}

void IvfFlatFileWriter::write(const void* data, size_t bytes) {
    if (bytes == 0)
        return;
    if (m_file.write(static_cast<const char*>(data), static_cast<qint64>(bytes)) !=
        static_cast<qint64>(bytes))
        fail(m_path, m_file.errorString(), errno);
}

void IvfFlatFileWriter::writeAt(const void* data, size_t bytes, size_t offset) {
    const auto* from = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t written = ::pwrite(m_file.handle(), from, bytes, static_cast<off_t>(offset));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            fail(m_path, QString::fromLocal8Bit(std::strerror(errno)), errno);
        from += written;
        offset += static_cast<size_t>(written);
        bytes -= static_cast<size_t>(written);
    }
}

void IvfFlatFileWriter::add(size_t list, Label label, const float* vector) {
    if (m_flushed || list >= m_listSizes.size() || m_labels[list].size() == m_listSizes[list])
        fail(m_path, QStringLiteral("more vectors than list %1 holds").arg(list), EINVAL);
    writeAt(vector, m_codeSize, m_listOffsets[list] + m_labels[list].size() * m_codeSize);
    m_labels[list].push_back(label);
}

void IvfFlatFileWriter::flushToDisk() {
    if (m_flushed)
        return;
    static_assert(sizeof(Label) == sizeof(faiss::Index::idx_t));
    for (size_t list = 0; list < m_listSizes.size(); ++list) {
        if (m_labels[list].size() != m_listSizes[list])
            fail(m_path, QStringLiteral("list %1 is not complete").arg(list), EINVAL);
        writeAt(m_labels[list].data(), m_labels[list].size() * sizeof(Label),
                m_listOffsets[list] + m_listSizes[list] * m_codeSize);
    }
    // On disk before it takes the old file's place: a crash never leaves a
    // complete-looking file with missing data.
    if (::fsync(m_file.handle()) != 0)
        fail(m_path, QString::fromLocal8Bit(std::strerror(errno)), errno);
    m_file.close();
    m_flushed = true;
}

void IvfFlatFileWriter::commit() {
    flushToDisk();
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(m_file.fileName()).toStdString()),
                            std::filesystem::path(QFile::encodeName(m_path).toStdString()), error);
    if (error)
        fail(m_path, QString::fromStdString(error.message()), error.value());
    m_committed = true;
}

} // namespace kavro
