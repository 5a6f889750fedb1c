#include "storage/ivf_layout.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

// A saved index is laid out again once it holds this many times the
// documents its lists were trained on, or its list count is this far off.
constexpr qint64 kRetrainGrowth = 2;

} // namespace

size_t IvfLayout::listCount(qint64 documents, qint64 width) const {
    if (probesEveryList(documents, width))
        return kExactLists;
    return std::max(kExactLists, static_cast<size_t>(
                                     std::lround(kListsPerRoot * std::sqrt(static_cast<double>(documents)))));
}

size_t IvfLayout::trainingVectors(size_t lists, qint64 documents) {
    return std::min(static_cast<size_t>(std::max<qint64>(documents, 0)),
                    std::max(kLeastTrainingVectors, lists * kTrainingVectorsPerList));
}

bool IvfLayout::outgrown(size_t lists, qint64 trainedOn, qint64 documents, qint64 width) const {
    if (documents > kRetrainGrowth * trainedOn)
        return true;
    const size_t wanted = listCount(documents, width);
    if (wanted == kExactLists || lists == kExactLists)
        return wanted != lists;
    return lists * kRetrainGrowth < wanted || wanted * kRetrainGrowth < lists;
}

} // namespace kavro
