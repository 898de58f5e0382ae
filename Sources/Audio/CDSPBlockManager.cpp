#include "CDSPBlockManager.h"

namespace zek {

namespace {
// Room in front of the first sample for the header and the rounding to a cache line.
constexpr unsigned long HeaderRoom = 40 + 63;
} // namespace

CDSPBlockManager::~CDSPBlockManager() {
    for (dspblk& head : freeLists_) {
        while (head) {
            dspblk next = link(head);
            freemem(header(head)->allocation);
            head = next;
        }
    }
}

dspblk CDSPBlockManager::alloc(int bytes) {
    if (bytes < 1) bytes = 1;
    const int c = (bytes - 1) >> 9;
    if (c < SizeClassCount) {
        if (dspblk block = freeLists_[c]) {
            freeLists_[c] = link(block);
            return block;
        }
        return allocNewBlock((c + 1) * ClassBytes, c);
    }
    if (dspblk block = freeLists_[LargeClass]) {
        freeLists_[LargeClass] = link(block);
        if (bytes <= header(block)->size) return block;
        freemem(header(block)->allocation);
    }
    return allocNewBlock(bytes, LargeClass);
}

dspblk CDSPBlockManager::allocNewBlock(int bytes, int sizeClass) {
    void* allocation = CMemoryBlockPoolAllocator::allocmem((unsigned long)bytes + HeaderRoom);
    if (!allocation) return nullptr;
    // The first cache line boundary that leaves at least 40 bytes for the header: no
    // vector load of a block's samples straddles two lines.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(allocation) + 40;
    auto block = reinterpret_cast<dspblk>((start + 63) & ~std::uintptr_t(63));
    Header* h = header(block);
    h->allocation = allocation;
    h->manager = this;
    h->sizeClass = sizeClass;
    h->size = bytes;
    h->refs = 1;
    return block;
}

void CDSPBlockManager::addRef(dspblk block) {
    ++header(block)->refs;
}

void CDSPBlockManager::release(dspblk block) {
    Header* h = header(block);
    if (h->refs > 1) {
        --h->refs;
        return;
    }
    dspblk& head = h->manager->freeLists_[h->sizeClass];
    link(block) = head;
    head = block;
}

} // namespace zek
