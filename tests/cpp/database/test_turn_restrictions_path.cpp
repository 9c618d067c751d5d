// The process's setting of where the time-dependent search reads the turn
// restrictions file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "roadmesh/database/turn_restrictions_path.h"

using namespace roadmesh;

namespace {

// Each test starts with no path set and leaves the setting as it found it.
class TurnRestrictionsPath : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = turn_restrictions_path();
        set_turn_restrictions_path("");
    }
    void TearDown() override {
        set_turn_restrictions_path(saved_);
        for (const std::string& f : files_) std::remove(f.c_str());
    }
    std::string file_with(const std::string& name, const std::string& text) {
        const std::string path = ::testing::TempDir() + "roadmesh_turns_" + name + ".csv";
        std::ofstream(path, std::ios::binary) << text;
        files_.push_back(path);
        return path;
    }

private:
    std::string saved_;
    std::vector<std::string> files_;
};

}  // namespace

TEST_F(TurnRestrictionsPath, UnsetIsRefusedBeforeAnyFileIsOpened) {
    EXPECT_EQ(turn_restrictions_path(), "");
    try {
        read_turn_restrictions();
        FAIL() << "read with no path set";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Unable to open turn restrictions file: no path is set");
    }
}

// Every read takes the path set last: a search started after a change reads
// the new file.
TEST_F(TurnRestrictionsPath, ReadsTheFileSetLast) {
    const std::string first = file_with("first", "a,b\n");
    const std::string second = file_with("second", "c,d\ne,f");
    set_turn_restrictions_path(first);
    EXPECT_EQ(read_turn_restrictions(), (TurnRestrictions{"a,b"}));
    set_turn_restrictions_path(second);
    EXPECT_EQ(turn_restrictions_path(), second);
    EXPECT_EQ(read_turn_restrictions(), (TurnRestrictions{"c,d", "e,f"}));
}

// Searches on other threads read the setting while it changes: each sees
// one of the paths whole.
TEST_F(TurnRestrictionsPath, ChangedWhileOtherThreadsReadIt) {
    const std::string a(300, 'a'), b = "b";
    set_turn_restrictions_path(a);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const std::string seen = turn_restrictions_path();
                if (seen != a && seen != b) ++torn;
            }
        });
    for (int k = 0; k < 20000; ++k) set_turn_restrictions_path(k % 2 ? a : b);
    stop = true;
    for (std::thread& r : readers) r.join();
    EXPECT_EQ(torn, 0);
}
