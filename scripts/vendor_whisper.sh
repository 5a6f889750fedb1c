#!/usr/bin/env bash
# Puts one whisper.cpp release into third_party/whisper.cpp: the files of its
# tag that Kavro's build reads, byte for byte as the tag has them, and the
# release's name and commit in third_party/whisper-release.txt.
#
#   scripts/vendor_whisper.sh <whisper.cpp git folder> <tag>
#   scripts/vendor_whisper.sh /work/.mirror/ggml-org+whisper.cpp/repo v1.9.3
#
# The git folder is a clone (bare or not) of https://github.com/ggml-org/whisper.cpp
# holding the tag. Taken: the licence, authors and README, the whisper library
# (include/, src/whisper.cpp, src/whisper-arch.h), ggml (its headers, its
# sources with the CPU back-end), every CMake file of both projects and what
# they name (src/parakeet*, which Kavro does not build), so that their own
# build runs on the same tree beside ours, and the empty test model. Left out: the
# GPU and accelerator back-ends (ggml/src/ggml-<name>/ and their headers),
# the CPU back-end's code for architectures Kavro does not build (all but
# x86 and 64-bit ARM) and the ARM kernels ggml fetches at configure time
# (KleidiAI, SpacemiT). Nothing left in is changed.
#
# Afterwards: build, and run `ctest -R whisper_build_flags` (our compile flags
# against whisper.cpp's own build of the same tree), the meetings tests and
# bench/meetings/whisper_encoder_check.sh --check; then mend the README's
# "Speech recognition" paragraphs and packaging/copyright where they name
# the release.
set -euo pipefail
[ $# -eq 2 ] || { sed -n '2,9p' "$0" >&2; exit 1; }
git_dir="$1"
tag="$2"
top="$(cd "$(dirname "$0")/.." && pwd)"
target="$top/third_party/whisper.cpp"

commit="$(git -C "$git_dir" rev-parse --verify --quiet "refs/tags/$tag^{commit}")" ||
  { echo "vendor_whisper.sh: no tag $tag in $git_dir" >&2; exit 1; }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
tree="$scratch/whisper.cpp"
mkdir "$tree"
git -C "$git_dir" archive "$commit" \
  LICENSE AUTHORS README.md CMakeLists.txt cmake include \
  src/whisper.cpp src/whisper-arch.h src/parakeet.cpp src/parakeet-arch.h src/CMakeLists.txt \
  ggml/CMakeLists.txt ggml/cmake ggml/include ggml/src \
  models/README.md models/for-tests-ggml-base.en.bin | tar -x -C "$tree"

# Back-ends other than the CPU's, with their headers.
find "$tree/ggml/src" -mindepth 1 -maxdepth 1 -type d -name 'ggml-*' ! -name ggml-cpu -exec rm -rf {} +
kept_headers=" ggml.h ggml-alloc.h ggml-backend.h ggml-cpp.h ggml-cpu.h ggml-opt.h gguf.h "
for header in "$tree"/ggml/include/*.h; do
  [[ "$kept_headers" == *" $(basename "$header") "* ]] || rm "$header"
done
# The CPU back-end's code for other architectures, and kernels it would fetch.
find "$tree/ggml/src/ggml-cpu/arch" -mindepth 1 -maxdepth 1 -type d ! -name x86 ! -name arm -exec rm -rf {} +
rm -rf "$tree/ggml/src/ggml-cpu/kleidiai" "$tree/ggml/src/ggml-cpu/spacemit"

# What is left must be the tag's own bytes.
(cd "$tree" && find . -type f | sed 's|^\./||' | sort) >"$scratch/files"
while read -r file; do
  git -C "$git_dir" cat-file blob "$commit:$file" | cmp -s - "$tree/$file" ||
    { echo "vendor_whisper.sh: $file differs from $tag" >&2; exit 1; }
done <"$scratch/files"

rm -rf "$target"
mv "$tree" "$target"
printf '%s %s\n' "$tag" "$commit" >"$top/third_party/whisper-release.txt"
echo "third_party/whisper.cpp: whisper.cpp $tag ($commit), $(wc -l <"$scratch/files") files," \
  "$(du -sh "$target" | cut -f1)"
