#include "capture/Int16RingBuffer.h"

#include <algorithm>
#include <cstring>

namespace pemmo {

Int16RingBuffer::Int16RingBuffer(qint64 capacity)
    : capacity_(std::max<qint64>(capacity, 1)), storage_(size_t(capacity_), 0) {
    Q_ASSERT(capacity > 0);
}

void Int16RingBuffer::write(std::span<const qint16> samples) {
    std::lock_guard lock(lock_);
    qint64 n = qint64(samples.size());
    const qint16* src = samples.data();
    if (n >= capacity_) {
        // Only the newest `capacity` samples survive; they fill the ring from the slot where the
        // first of them would have landed, so the order is the same as writing one by one.
        const qint64 skipped = n - capacity_;
        const qint64 start = (head_ + count_ + skipped) % capacity_;
        src += skipped;
        const qint64 first = capacity_ - start;
        std::memcpy(storage_.data() + start, src, size_t(first) * sizeof(qint16));
        std::memcpy(storage_.data(), src + first, size_t(capacity_ - first) * sizeof(qint16));
        head_ = start;
        count_ = capacity_;
        return;
    }
    qint64 tail = (head_ + count_) % capacity_;
    const qint64 first = std::min(n, capacity_ - tail);
    std::memcpy(storage_.data() + tail, src, size_t(first) * sizeof(qint16));
    std::memcpy(storage_.data(), src + first, size_t(n - first) * sizeof(qint16));
    const qint64 overflow = std::max<qint64>(count_ + n - capacity_, 0);
    count_ += n - overflow;
    head_ = (head_ + overflow) % capacity_;
}

qint64 Int16RingBuffer::read(std::vector<qint16>& destination, qint64 n) {
    std::lock_guard lock(lock_);
    if (n <= 0) return 0;
    if (qint64(destination.size()) < n) destination.assign(size_t(n), 0);
    const qint64 m = std::min(count_, n);
    const qint64 first = std::min(m, capacity_ - head_);
    std::memcpy(destination.data(), storage_.data() + head_, size_t(first) * sizeof(qint16));
    std::memcpy(destination.data() + first, storage_.data(), size_t(m - first) * sizeof(qint16));
    std::fill(destination.begin() + m, destination.begin() + n, qint16(0));
    head_ = (head_ + m) % capacity_;
    count_ -= m;
    return m;
}

qint64 Int16RingBuffer::discard(qint64 n) {
    std::lock_guard lock(lock_);
    const qint64 m = std::clamp<qint64>(n, 0, count_);
    head_ = (head_ + m) % capacity_;
    count_ -= m;
    return m;
}

void Int16RingBuffer::reset() {
    std::lock_guard lock(lock_);
    head_ = 0;
    count_ = 0;
}

qint64 Int16RingBuffer::available() const {
    std::lock_guard lock(lock_);
    return count_;
}

} // namespace pemmo
