#pragma once
#include <pthread.h>

namespace zek {

// A value shared by several handles, read and written under the shared block's
// mutex (e.g. a cancel flag set by a window and tested by a job on another
// thread). Handles and the block live on the general heap, not in the pool. The
// reference count itself is not guarded: copy and destroy handles on one thread.
template <class T> class CRefCountVariable {
public:
    CRefCountVariable() : block_(new Block) {}
    explicit CRefCountVariable(T const& value) : block_(new Block) { block_->value = value; }
    CRefCountVariable(CRefCountVariable const& other) : block_(other.block_) { ++block_->count; }
    CRefCountVariable& operator=(CRefCountVariable const& other) {
        if (other.block_ != block_) {
            ++other.block_->count;
            drop();
            block_ = other.block_;
        }
        return *this;
    }
    ~CRefCountVariable() { drop(); }

    T get() const {
        pthread_mutex_lock(&block_->mutex);
        T value = block_->value;
        pthread_mutex_unlock(&block_->mutex);
        return value;
    }
    void set(T const& value) {
        pthread_mutex_lock(&block_->mutex);
        block_->value = value;
        pthread_mutex_unlock(&block_->mutex);
    }
    unsigned int getRefCount() const { return block_->count; }

private:
    struct Block {
        Block() { pthread_mutex_init(&mutex, nullptr); }
        ~Block() { pthread_mutex_destroy(&mutex); }
        pthread_mutex_t mutex;
        T value{};
        unsigned int count = 1;
    };

    void drop() {
        if (block_->count == 1)
            delete block_;
        else
            --block_->count;
    }

    Block* block_;
};

} // namespace zek
