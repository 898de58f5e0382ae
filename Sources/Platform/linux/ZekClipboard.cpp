/*
 * Hands out one process-wide clipboard whose calls go to a connected clipboard or, while none is
 * connected, to a mutex-guarded store in memory. The destination is looked up again on each call,
 * so pointers from openClipboard stay good across connectClipboard, but a clear and the puts after
 * it can land in different clipboards if the connection changes between them.
 */
#include "ZekClipboard.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <pthread.h>

namespace zek::platform {

namespace {

// The clipboard of this process alone: one item of up to MaxFlavours flavours.
// It stands for the system's store, so its bytes come from the C library.
class InProcessClipboard final : public Clipboard {
public:
    bool clear() override {
        Lock lock(mutex_);
        for (int i = 0; i < count_; ++i)
            std::free(flavours_[i].data);
        // Entries past the count are never read, so the freed pointers may stay in the array.
        count_ = 0;
        return true;
    }
    void synchronize() override {}
    int getItemCount() override {
        Lock lock(mutex_);
        return count_ > 0 ? 1 : 0;
    }
    int getFlavourCount(int item) override {
        Lock lock(mutex_);
        // Items count from 1 and flavours from 0: with two flavours stored, item 1 has flavours 0
        // and 1.
        return item == 1 ? count_ : 0;
    }
    ClipboardFlavour getFlavourKind(int item, int flavour) override {
        Lock lock(mutex_);
        if (item != 1 || flavour < 0 || flavour >= count_) return ClipboardFlavour::Other;
        return flavours_[flavour].kind;
    }
    bool copyFlavour(int item, int flavour, ClipboardSink sink, void* context) override {
        Lock lock(mutex_);
        if (item != 1 || flavour < 0 || flavour >= count_ || !sink) return false;
        // The sink gets the stored bytes themselves under the lock, so it must not call back into
        // this store, and a later clear frees them.
        sink(context, flavours_[flavour].data, flavours_[flavour].size);
        return true;
    }
    bool putFlavour(int item, ClipboardFlavour kind, void const* data, unsigned long size) override {
        Lock lock(mutex_);
        if (item != 1 || count_ == MaxFlavours || (size && !data)) return false;
        // malloc(0) may return null, which would pass for a failure; an empty flavour therefore
        // gets one byte and keeps size 0.
        auto* copy = static_cast<unsigned char*>(std::malloc(size ? size : 1));
        if (!copy) return false;
        if (size) std::memcpy(copy, data, size);
        flavours_[count_++] = {kind, copy, size};
        return true;
    }

private:
    static constexpr int MaxFlavours = 8;
    struct Flavour {
        ClipboardFlavour kind;
        unsigned char* data;
        unsigned long size;
    };
    struct Lock {
        explicit Lock(pthread_mutex_t& m) : mutex(m) { pthread_mutex_lock(&mutex); }
        ~Lock() { pthread_mutex_unlock(&mutex); }
        pthread_mutex_t& mutex;
    };

    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
    Flavour flavours_[MaxFlavours] = {};
    int count_ = 0;
};

InProcessClipboard Store;
std::atomic<Clipboard*> Connected{nullptr};

Clipboard& target() {
    // Pairs with the release store in connectClipboard, so what was written to the clipboard
    // before connecting is visible here.
    Clipboard* connected = Connected.load(std::memory_order_acquire);
    return connected ? *connected : Store;
}

class ClipboardFront final : public Clipboard {
public:
    bool clear() override { return target().clear(); }
    void synchronize() override { target().synchronize(); }
    int getItemCount() override { return target().getItemCount(); }
    int getFlavourCount(int item) override { return target().getFlavourCount(item); }
    ClipboardFlavour getFlavourKind(int item, int flavour) override {
        return target().getFlavourKind(item, flavour);
    }
    bool copyFlavour(int item, int flavour, ClipboardSink sink, void* context) override {
        return target().copyFlavour(item, flavour, sink, context);
    }
    bool putFlavour(int item, ClipboardFlavour kind, void const* data, unsigned long size) override {
        return target().putFlavour(item, kind, data, size);
    }
};

ClipboardFront Front;

} // namespace

Clipboard* openClipboard() noexcept {
    return &Front;
}

void connectClipboard(Clipboard* clipboard) noexcept {
    // Connecting the front to itself would make target() return it and every call recurse without
    // end, so that counts as disconnecting, like null.
    Connected.store(clipboard == &Front ? nullptr : clipboard, std::memory_order_release);
}

} // namespace zek::platform
