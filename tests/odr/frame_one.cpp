// One half of odr_link.py's self-test program (see frame_two.cpp).

#include "frame_task.h"

struct Record {
    int size;
    [[nodiscard]] int doubled() const { return size * 2; }
};

int firstHalf() {
    const FrameTask task = lengthsTwice(12);
    return Record{task.result()}.doubled();
}
