#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "roadmesh/database/line_relay.h"

using namespace roadmesh;

namespace {

// Sends `lines` numbered lines in chunks of `per_chunk`, as the receiving
// thread of a stream does; counts the chunks the relay refused.
void send(LineRelay& relay, int lines, std::size_t per_chunk, std::atomic<int>& refused) {
    for (int next = 0; next < lines;) {
        std::unique_ptr<LineChunk> c = relay.empty_chunk();
        if (c->lines.size() < per_chunk) c->lines.resize(per_chunk);
        for (; c->count < per_chunk && next < lines; ++next) {
            c->lines[c->count] = "line " + std::to_string(next) + std::string(static_cast<std::size_t>(next % 50), 'x');
            c->bytes += c->lines[c->count].size();
            ++c->count;
        }
        if (!relay.put(std::move(c))) {
            ++refused;
            return;
        }
    }
    relay.finish();
}

}  // namespace

// A limit far below what is sent makes both sides wait on each other often;
// every line still arrives once, in order, and the chunks are reused.
TEST(LineRelay, EveryLineArrivesInOrderThroughASmallLimit) {
    for (std::size_t limit : {std::size_t{1}, std::size_t{300}, std::size_t{1} << 20}) {
        LineRelay relay(limit);
        std::atomic<int> refused{0};
        std::thread sender([&] { send(relay, 20000, 7, refused); });
        int expected = 0;
        while (std::unique_ptr<LineChunk> c = relay.take()) {
            for (std::size_t k = 0; k < c->count; ++k, ++expected)
                ASSERT_EQ(c->lines[k], "line " + std::to_string(expected) +
                                           std::string(static_cast<std::size_t>(expected % 50), 'x'));
            relay.give_back(std::move(c));
        }
        sender.join();
        EXPECT_EQ(expected, 20000) << limit;
        EXPECT_EQ(refused, 0);
        EXPECT_EQ(relay.take_error(), nullptr);
    }
}

// A reader that stops early must not leave the sender waiting for room.
TEST(LineRelay, ReaderQuittingReleasesAWaitingSender) {
    LineRelay relay(100);
    std::atomic<int> refused{0};
    std::thread sender([&] { send(relay, 100000, 5, refused); });
    std::unique_ptr<LineChunk> first = relay.take();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->lines[0], "line 0");
    relay.quit();
    sender.join();
    EXPECT_EQ(refused, 1);
}

// The sender's failure reaches the reader after the lines sent before it.
TEST(LineRelay, SenderFailureIsHandedToTheReader) {
    LineRelay relay(1 << 20);
    std::thread sender([&] {
        std::unique_ptr<LineChunk> c = relay.empty_chunk();
        c->lines.assign(1, "only line");
        c->count = 1;
        relay.put(std::move(c));
        try {
            throw std::runtime_error("connection lost");
        } catch (...) {
            relay.finish(std::current_exception());
        }
    });
    std::unique_ptr<LineChunk> c = relay.take();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->lines[0], "only line");
    EXPECT_EQ(relay.take(), nullptr);
    sender.join();
    std::exception_ptr error = relay.take_error();
    ASSERT_NE(error, nullptr);
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
}
