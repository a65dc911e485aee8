#pragma once
// A fixed-size ring of capture samples between a lane and the mixer. Every operation takes the
// ring's lock for its whole duration and calls nothing outside while holding it, so each call is
// atomic with respect to the others. Storage is allocated once; write, read (into a destination
// that is long enough), discard and reset allocate nothing.
#include <QtGlobal>
#include <mutex>
#include <span>
#include <vector>

namespace pemmo {

class Int16RingBuffer {
public:
    // `capacity` must be greater than 0; storage starts as that many zeros.
    explicit Int16RingBuffer(qint64 capacity);
    Int16RingBuffer(const Int16RingBuffer&) = delete;
    Int16RingBuffer& operator=(const Int16RingBuffer&) = delete;

    qint64 capacity() const { return capacity_; }

    // Appends the samples, overwriting the oldest when full: writing more than the capacity keeps
    // only the newest `capacity` samples.
    void write(std::span<const qint16> samples);

    // Fills the first n elements of `destination` with the oldest buffered samples, followed by
    // zeros when fewer are buffered, and removes what it took. A destination shorter than n is
    // replaced by n zeros first; elements beyond n are left alone. Returns how many real samples
    // were read (0 to n).
    qint64 read(std::vector<qint16>& destination, qint64 n);

    // Drops up to n of the oldest samples without copying them; returns how many were dropped.
    qint64 discard(qint64 n);

    // Empties the ring (the stored values stay in memory but can never be read again).
    void reset();

    // The number of buffered samples.
    qint64 available() const;

private:
    const qint64 capacity_;
    std::vector<qint16> storage_;
    qint64 head_ = 0;  // index of the oldest buffered sample
    qint64 count_ = 0; // buffered samples, 0..capacity
    mutable std::mutex lock_;
};

} // namespace pemmo
