// The other half of odr_link.py's self-test program: the same template
// coroutine instantiated again, and, with KAVRO_ODR_CLASH, a second and
// different Record, which must fail the link.

#include "frame_task.h"

#ifdef KAVRO_ODR_CLASH
struct Record {
    long size;
    long spare;
    [[nodiscard]] int doubled() const { return static_cast<int>(size + spare) * 3; }
};
#else
struct Record {
    int size;
    [[nodiscard]] int doubled() const { return size * 2; }
};
#endif

int firstHalf();

int main() {
    const FrameTask task = lengthsTwice(34);
    return firstHalf() + Record{task.result()}.doubled() > 0 ? 0 : 1;
}
