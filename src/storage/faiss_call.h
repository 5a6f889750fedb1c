#pragma once

// How the vector database engine calls faiss: on the calling thread alone, with
// what faiss throws turned into FaissError. Internal to the storage module.
//
//   faissCall([&] { index.search(1, query, k, distances, labels); });

#include "storage/magnitude_database.h"

#include <faiss/impl/FaissException.h>

#include <omp.h>

#include <exception>

namespace kavro::detail {

// faiss's loops run on OpenMP. Our work is one query at a time, where a
// parallel region's barriers cost more than they save, badly so on a busy
// desktop: faiss runs on the calling thread, and the caller's setting is
// restored afterwards.
class SingleThreadedFaiss final {
public:
    SingleThreadedFaiss()
        : m_previous(omp_get_max_threads()) {
        omp_set_num_threads(1);
    }
    ~SingleThreadedFaiss() { omp_set_num_threads(m_previous); }
    SingleThreadedFaiss(const SingleThreadedFaiss&) = delete;
    SingleThreadedFaiss& operator=(const SingleThreadedFaiss&) = delete;

private:
    int m_previous;
};

// Runs a faiss call, turning what it throws into FaissError. Only faiss work
// goes in here, so none of our own errors is rewrapped.
template <typename Function>
auto faissCall(Function&& function) -> decltype(function()) {
    const SingleThreadedFaiss singleThreaded;
    try {
        return function();
    } catch (const faiss::FaissException& error) {
        throw FaissError(FaissError::kFaissException, QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        throw FaissError(FaissError::kStandardException, QString::fromUtf8(error.what()));
    } catch (...) {
        throw FaissError(FaissError::kUnknownException, QStringLiteral("Unknown faiss failure"));
    }
}

} // namespace kavro::detail
