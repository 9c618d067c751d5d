// The process's setting of where the time-dependent search reads the turn
// restrictions file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
        // ctest runs the cases in parallel processes: each names its files by itself.
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string label = std::string(test->test_suite_name()) + "_" + test->name();
        for (char& c : label)
            if (c == '/') c = '_';
        const std::string path = ::testing::TempDir() + "roadmesh_turns_" + label + "_" + name + ".csv";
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

namespace {

// Sets the file's modification time, in whole seconds since the epoch.
void set_mtime(const std::string& path, long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

struct Edit {
    const char* name;
    // Rewrites the file at path (first written "a,b\n", mtime 1000000000).
    void (*edit)(const std::string& path);
};

class FileEdits : public TurnRestrictionsPath, public ::testing::WithParamInterface<Edit> {};

}  // namespace

// a, b, c: "a,b" forbids 0 -> 1, "b,c" 1 -> 2; each edit below keeps the
// size or the modification time that a mere glance would trust.
TEST_P(FileEdits, TakeEffectAtTheNextSearch) {
    Graph g(4, 4);
    g.add_edge("a", "1", "2");
    g.add_edge("b", "2", "3");
    g.add_edge("c", "3", "4");
    const std::string path = file_with("edits", "a,b\n");
    set_mtime(path, 1000000000);
    set_turn_restrictions_path(path);
    const auto before = turn_table_of_file(g);
    EXPECT_TRUE(before->forbidden(0, 1));
    GetParam().edit(path);
    const auto after = turn_table_of_file(g);
    EXPECT_FALSE(after->forbidden(0, 1));
    EXPECT_TRUE(after->forbidden(1, 2));
}

INSTANTIATE_TEST_SUITE_P(
    Edits, FileEdits,
    ::testing::Values(
        Edit{"new_size", [](const std::string& p) { std::ofstream(p, std::ios::binary) << "b,c\n\n"; }},
        Edit{"same_size_new_mtime",
             [](const std::string& p) {
                 std::ofstream(p, std::ios::binary) << "b,c\n";
                 set_mtime(p, 1000000001);
             }},
        Edit{"replaced_by_another_file_of_the_same_size_and_mtime",
             [](const std::string& p) {
                 const std::string other = p + ".new";
                 std::ofstream(other, std::ios::binary) << "b,c\n";
                 set_mtime(other, 1000000000);
                 ASSERT_EQ(std::rename(other.c_str(), p.c_str()), 0);
             }}),
    [](const auto& info) { return std::string(info.param.name); });

// An unchanged file is neither parsed nor converted again for a graph that
// has not changed; a graph that grew gets its own table.
TEST_F(TurnRestrictionsPath, UnchangedFileAndGraphKeepTheirTable) {
    Graph g(4, 4);
    g.add_edge("a", "1", "2");
    g.add_edge("b", "2", "3");
    set_turn_restrictions_path(file_with("kept", "a,b\nb,c\n"));
    const auto first = turn_table_of_file(g);
    EXPECT_EQ(turn_table_of_file(g), first);
    g.add_edge("c", "3", "4");
    const auto grown = turn_table_of_file(g);
    EXPECT_NE(grown, first);
    EXPECT_TRUE(grown->forbidden(1, 2));
    EXPECT_EQ(turn_table_of_file(g), grown);
}

// A file removed after it was read fails the next search as any missing file.
TEST_F(TurnRestrictionsPath, RemovedFileFailsEverySearch) {
    Graph g(2, 2);
    g.add_edge("a", "1", "2");
    const std::string path = file_with("removed", "a,a\n");
    set_turn_restrictions_path(path);
    EXPECT_TRUE(turn_table_of_file(g)->forbidden(0, 0));
    std::remove(path.c_str());
    for (int run = 0; run < 2; ++run) {
        try {
            turn_table_of_file(g);
            FAIL() << "searched without the file";
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Unable to open turn restrictions file '" + path + "': No such file or directory");
        }
    }
}
