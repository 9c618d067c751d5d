// Lines handed in chunks from a thread that receives them to the thread that
// reads them. While the reader pauses (a table it fills is growing), what
// arrives waits here instead of in a full socket, so the sender is not held
// up; at most about `byte_limit` bytes of lines wait at a time, after which
// the receiving side waits too.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace roadmesh {

struct LineChunk {
    std::vector<std::string> lines;  // the first `count` are the chunk's; the rest keep their room for reuse
    std::size_t count = 0;
    std::size_t bytes = 0;  // what the chunk's lines hold, counted against the limit
};

class LineRelay {
public:
    explicit LineRelay(std::size_t byte_limit) : limit_(byte_limit) {}

    // Receiving side. An emptied chunk to fill: one given back, or a new one.
    std::unique_ptr<LineChunk> empty_chunk() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (spare_.empty()) return std::make_unique<LineChunk>();
        std::unique_ptr<LineChunk> c = std::move(spare_.back());
        spare_.pop_back();
        c->count = 0;
        c->bytes = 0;
        return c;
    }
    // Queues a filled chunk, first waiting while the queue is over the limit.
    // False, and the chunk dropped, once the reader has quit.
    bool put(std::unique_ptr<LineChunk> c) {
        std::unique_lock<std::mutex> lock(mutex_);
        room_.wait(lock, [&] { return quit_ || full_.empty() || queued_bytes_ + c->bytes <= limit_; });
        if (quit_) return false;
        queued_bytes_ += c->bytes;
        full_.push_back(std::move(c));
        lines_.notify_one();
        return true;
    }
    // No chunk follows; error, if any, is handed to the reader by take_error.
    void finish(std::exception_ptr error = nullptr) {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        error_ = error;
        lines_.notify_one();
    }

    // Reading side. The next chunk in order, waiting for it; null when the
    // receiving side has finished and every chunk was taken.
    std::unique_ptr<LineChunk> take() {
        std::unique_lock<std::mutex> lock(mutex_);
        lines_.wait(lock, [&] { return finished_ || !full_.empty(); });
        if (full_.empty()) return nullptr;
        std::unique_ptr<LineChunk> c = std::move(full_.front());
        full_.pop_front();
        queued_bytes_ -= c->bytes;
        room_.notify_one();
        return c;
    }
    // A chunk read through, for the receiving side to fill again.
    void give_back(std::unique_ptr<LineChunk> c) {
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.push_back(std::move(c));
    }
    // The reader stops early: the receiving side's put returns false from
    // now on, instead of waiting for room.
    void quit() {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        room_.notify_one();
    }
    // What the receiving side failed with, if it did.
    std::exception_ptr take_error() {
        std::lock_guard<std::mutex> lock(mutex_);
        return error_;
    }

private:
    const std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable lines_, room_;
    std::deque<std::unique_ptr<LineChunk>> full_;
    std::vector<std::unique_ptr<LineChunk>> spare_;
    std::size_t queued_bytes_ = 0;
    bool finished_ = false, quit_ = false;
    std::exception_ptr error_;
};

}  // namespace roadmesh
