// Runs one harness over the committed seeds of its corpus, without libFuzzer:
// the ordinary build's check that every harness builds and that no seed
// breaks a property of the parser it drives.
//
//   kavro_fuzz_seeds chunker fuzz/corpus/chunker
//
// Each seed file is handed to the harness's entry point as libFuzzer would hand
// it; a broken property aborts, naming the file. Exits 0 when every seed
// passed, 1 for no seeds, 2 for a wrong command line.

#include "seed_harnesses.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

using namespace kavro::fuzz;

namespace {

const SeedHarness* harnessNamed(const char* name) {
    for (const SeedHarness& harness : kSeedHarnesses) {
        if (std::strcmp(harness.name, name) == 0)
            return &harness;
    }
    return nullptr;
}

int usage() {
    std::fprintf(stderr, "usage: kavro_fuzz_seeds HARNESS CORPUS-FOLDER\nharnesses:");
    for (const SeedHarness& harness : kSeedHarnesses)
        std::fprintf(stderr, " %s", harness.name);
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return usage();
    const SeedHarness* harness = harnessNamed(argv[1]);
    if (harness == nullptr)
        return usage();
    // As under libFuzzer: no application object.
    harness->initialize(&argc, &argv);

    const QDir corpus(QString::fromLocal8Bit(argv[2]));
    const QFileInfoList seeds = corpus.entryInfoList(QDir::Files, QDir::Name);
    if (seeds.isEmpty()) {
        std::fprintf(stderr, "no seeds in %s\n", argv[2]);
        return 1;
    }
    for (const QFileInfo& seed : seeds) {
        QFile file(seed.filePath());
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(seed.filePath()));
            return 1;
        }
        const QByteArray bytes = file.readAll();
        // What the harness prints when a property breaks is followed by the seed's name.
        std::fprintf(stderr, "%s\n", qPrintable(seed.fileName()));
        harness->testOneInput(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size()));
    }
    std::fprintf(stderr, "%s: %lld seeds passed\n", harness->name, static_cast<long long>(seeds.size()));
    return 0;
}
