/*
 * Writes small HDF5 files and checks what ProfileStore gives back from them, by copy through
 * read_block and by reference through block. In most files a value is its row number, plus 0.5 in
 * the second column, so a wrong offset shows up as a wrong number. The tests cover the range of
 * valid keys, refused files, opening and closing again, and the two ways of reading: mapped in
 * place, or page by page through HDF5, with reads() counting the pages. SparseFile adds a dataset
 * that is huge in its declared size only.
 */
#include <gtest/gtest.h>
#include <hdf5.h>
#include <unistd.h>

#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "profile_file.h"
#include "roadmesh/profile_store/profile_store.h"

using namespace roadmesh;

namespace {

// A file with one dataset of rows x columns values, where row r holds
// (r, r + 0.5, ...), stored as the given HDF5 type.
std::vector<double> ramp(hsize_t rows, hsize_t columns) {
    std::vector<double> values;
    for (hsize_t r = 0; r < rows; ++r)
        for (hsize_t c = 0; c < columns; ++c) values.push_back(static_cast<double>(r) + 0.5 * static_cast<double>(c));
    return values;
}

// A profile file filled by ramp, deleted when it goes out of scope. The stored type comes before
// the column count here, the reverse of ProfileFile's order.
struct RampFile : ProfileFile {
    RampFile(const std::string& dataset, hsize_t rows, hid_t stored_type = H5T_NATIVE_FLOAT, hsize_t columns = 2,
             Layout layout = {})
        : ProfileFile(dataset, ramp(rows, columns), columns, stored_type, layout) {}
};

const ProfileFile::Layout chunked{true, 0};

// Opens a store that must fail and returns the message, checking on the way that a failed first
// open leaves the store closed. If nothing is thrown, the empty string makes the caller's search
// for a text fail as well.
std::string open_error(const std::string& file, const std::string& dataset) {
    ProfileStore store;
    try {
        store.open(file, dataset);
    } catch (const ProfileStoreError& e) {
        EXPECT_FALSE(store.is_open());
        return e.what();
    }
    ADD_FAILURE() << "open did not throw";
    return "";
}

}  // namespace

TEST(ProfileStore, ReadsTheBlockStartingAtTheLinkRow) {
    RampFile file("speeds", 300);
    ProfileStore store;
    store.open(file.path(), "speeds");
    ASSERT_TRUE(store.is_open());
    EXPECT_EQ(store.row_count(), 300u);
    // A block may start at a row that is no multiple of 96, such as 17; 204 is the last valid
    // start, since 204 + 96 = 300.
    for (unsigned long long h5key : {0ull, 17ull, 204ull}) {
        ProfileBlock block = store.read_block(h5key);
        for (int k = 0; k < PROFILE_SLOTS; ++k) {
            EXPECT_EQ(block[k][0], static_cast<float>(h5key + k));
            EXPECT_EQ(block[k][1], static_cast<float>(h5key + k) + 0.5f);
        }
    }
}

TEST(ProfileStore, ConvertsOtherNumericTypesToFloat) {
    RampFile file("speeds", 96, H5T_NATIVE_DOUBLE);
    ProfileStore store;
    store.open(file.path(), "speeds");
    EXPECT_EQ(store.read_block(0)[95][1], 95.5f);
}

TEST(ProfileStore, BlockPastTheEndIsAnErrorNotUnreadValues) {
    RampFile file("speeds", 100);
    ProfileStore store;
    store.open(file.path(), "speeds");
    EXPECT_EQ(store.read_block(4)[95][0], 99.0f);  // the last whole block
    // Key 5 would need row 100, one past the end. The largest key guards against overflow: adding
    // 96 to it wraps round to 95, which would look like a valid end.
    for (unsigned long long h5key : {5ull, 99ull, 100ull, 1000ull, ~0ull})
        EXPECT_THROW(store.read_block(h5key), ProfileStoreError) << h5key;
}

TEST(ProfileStore, DatasetShorterThanOneBlockHasNoBlocks) {
    // With unsigned numbers 10 - 96 wraps to a huge value, so a limit computed as rows minus 96
    // would let key 0 through.
    RampFile file("speeds", 10);
    ProfileStore store;
    store.open(file.path(), "speeds");
    EXPECT_THROW(store.read_block(0), ProfileStoreError);
}

TEST(ProfileStore, MissingFileOrDatasetFailsAtOnceNamingBoth) {
    RampFile file("speeds", 96);
    const std::string missing_file = ::testing::TempDir() + "no_such_profile.h5";
    for (const auto& [path, dataset] :
         {std::pair{missing_file, std::string("speeds")}, std::pair{file.path(), std::string("nothing_here")}}) {
        const std::string message = open_error(path, dataset);
        EXPECT_NE(message.find(path), std::string::npos) << message;
        EXPECT_NE(message.find(dataset), std::string::npos) << message;
    }
}

TEST(ProfileStore, DatasetOfOtherShapeIsRefused) {
    // There are enough rows for a block, so the column count is the one reason to refuse.
    RampFile three_columns("speeds", 96, H5T_NATIVE_FLOAT, 3);
    EXPECT_NE(open_error(three_columns.path(), "speeds").find("2 columns"), std::string::npos);
}

TEST(ProfileStore, FailedOpenKeepsHdf5ErrorPrintingAsItWas) {
    // The handler and its data belong to the HDF5 library, not to the store, so a caller's own
    // settings must survive a failed open.
    H5E_auto2_t before_func = nullptr;
    void* before_data = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &before_func, &before_data);
    open_error(::testing::TempDir() + "no_such_profile.h5", "speeds");
    H5E_auto2_t after_func = nullptr;
    void* after_data = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &after_func, &after_data);
    EXPECT_EQ(before_func, after_func);
    EXPECT_EQ(before_data, after_data);
}

TEST(ProfileStore, ReadingWithNoStoreOpenIsAClearError) {
    ProfileStore store;
    try {
        store.read_block(0);
        FAIL() << "read_block did not throw";
    } catch (const ProfileStoreError& e) {
        EXPECT_NE(std::string(e.what()).find("no profile store is open"), std::string::npos);
    }
}

TEST(ProfileStore, CloseWithoutOpenDoesNothingAndCloseEndsReads) {
    ProfileStore store;
    store.close();
    EXPECT_FALSE(store.is_open());
    RampFile file("speeds", 96);
    store.open(file.path(), "speeds");
    store.close();
    store.close();
    EXPECT_FALSE(store.is_open());
    // Key 0 is valid for 96 rows, so this error comes from the store being closed and not from the
    // range.
    EXPECT_THROW(store.read_block(0), ProfileStoreError);
}

TEST(ProfileStore, SecondOpenReplacesTheFirstAndFailedOpenKeepsIt) {
    RampFile first("a", 96);
    RampFile second("b", 200);
    ProfileStore store;
    store.open(first.path(), "a");
    store.open(second.path(), "b");
    EXPECT_EQ(store.row_count(), 200u);
    // The first file has 96 rows and so just the block at 0; keys 100 and 104 can be answered from
    // the second alone.
    EXPECT_EQ(store.read_block(100)[0][0], 100.0f);
    EXPECT_THROW(store.open(first.path(), "missing"), ProfileStoreError);
    ASSERT_TRUE(store.is_open());
    EXPECT_EQ(store.read_block(104)[0][1], 104.5f);
}

// Pages of 64 blocks' rows are read whole: a block that starts in one page
// and ends in the next comes from the first, and each page is read once.
TEST(ProfileStore, ReadsEachPageOnceAndBlocksAcrossPageEnds) {
    const hsize_t page = 64 * 96;
    // Chunked, so that the store reads by pages; a mapped file would leave reads() at 0. The third
    // page is short, with 100 rows.
    RampFile file("speeds", 2 * page + 100, H5T_NATIVE_FLOAT, 2, chunked);
    ProfileStore store;
    store.open(file.path(), "speeds");
    EXPECT_EQ(store.block(0)[0][0], 0.0f);
    // Rows 6134 to 6229 run past the first page's end at 6144, yet the count stays at 1: a page is
    // kept together with the rows its last blocks need.
    EXPECT_EQ(store.block(page - 10)[95][1], static_cast<float>(page - 10 + 95) + 0.5f);
    EXPECT_EQ(store.reads(), 1u);
    EXPECT_EQ(store.block(page)[0][0], static_cast<float>(page));
    // The last whole block: 12292 + 95 = 12387, the final row of the file.
    EXPECT_EQ(store.block(2 * page + 4)[95][0], static_cast<float>(2 * page + 99));
    EXPECT_EQ(store.reads(), 3u);
    // A loaded block stays where it is, so asking again gives the same address and no copy.
    EXPECT_EQ(&store.block(7), &store.block(7));
}

// Mapped or read by pages, four threads on two stores of one file.
TEST(ProfileStore, ThreadsReadAtOnce) {
    const hsize_t rows = 8 * 64 * 96;
    for (const bool chunks : {true, false}) {
        RampFile file("speeds", rows, H5T_NATIVE_FLOAT, 2, ProfileFile::Layout{chunks, 0});
        ProfileStore a, b;
        a.open(file.path(), "speeds");
        b.open(file.path(), "speeds");
        auto check = [rows](const ProfileStore& store, int offset, int* wrong) {
            // A step of 97 shifts the start by one row within the block grid each time, so blocks
            // across page ends are met too, and each thread visits all 8 pages.
            for (hsize_t k = offset; k + 96 <= rows; k += 97)
                if (store.block(k)[5][1] != static_cast<float>(k + 5) + 0.5f) ++*wrong;
        };
        // Each thread counts into its own int, which is read after the joins, so the test adds no
        // data race of its own.
        int wrong[4] = {0, 0, 0, 0};
        // std::thread copies its arguments; std::cref makes the threads share the one store.
        std::thread t0(check, std::cref(a), 0, &wrong[0]), t1(check, std::cref(a), 3, &wrong[1]),
            t2(check, std::cref(b), 0, &wrong[2]), t3(check, std::cref(b), 5, &wrong[3]);
        t0.join();
        t1.join();
        t2.join();
        t3.join();
        EXPECT_EQ(wrong[0] + wrong[1] + wrong[2] + wrong[3], 0);
        // Two threads ask the same store for the same 8 pages, and still each page may be read
        // once only.
        EXPECT_EQ(a.reads(), chunks ? 8u : 0u);
        EXPECT_EQ(b.reads(), chunks ? 8u : 0u);
    }
}

// A dataset kept in the file as plain native floats is mapped and read in
// place; any other (in chunks, needing a conversion, behind a user block)
// is read through HDF5. Both give every block as it was written.
struct StoredAs {
    const char* name;
    hid_t type;
    ProfileFile::Layout layout;
    bool mapped;
};

class ProfileStoreLayouts : public ::testing::TestWithParam<StoredAs> {};

TEST_P(ProfileStoreLayouts, GiveTheRowsAsWritten) {
    const hsize_t page = 64 * 96, rows = 2 * page + 100;
    RampFile file("speeds", rows, GetParam().type, 2, GetParam().layout);
    ProfileStore store;
    store.open(file.path(), "speeds");
    EXPECT_EQ(store.mapped(), GetParam().mapped);
    // The first block, one across a page end, one at a page start, and the last, which starts at
    // 12388 - 96 = 12292.
    for (const hsize_t key : {hsize_t{0}, page - 10, page, rows - 96}) {
        const ProfileBlock& block = store.block(key);
        for (int slot = 0; slot < 96; ++slot) {
            ASSERT_EQ(block[slot][0], static_cast<float>(key + slot)) << key << " " << slot;
            ASSERT_EQ(block[slot][1], static_cast<float>(key + slot) + 0.5f) << key << " " << slot;
        }
        // loaded_block finds what block has just provided, at the same address.
        EXPECT_EQ(store.loaded_block(key), &block);
    }
    EXPECT_THROW(store.block(rows - 95), ProfileStoreError);
    // A mapped store answers without an HDF5 read; the others must have counted at least one.
    EXPECT_EQ(store.reads() == 0, GetParam().mapped);
    store.close();
    EXPECT_FALSE(store.mapped());
}

INSTANTIATE_TEST_SUITE_P(
    Storage, ProfileStoreLayouts,
    ::testing::Values(StoredAs{"contiguous_floats", H5T_NATIVE_FLOAT, {false, 0}, true},
                      StoredAs{"chunked_floats", H5T_NATIVE_FLOAT, {true, 0}, false},
                      StoredAs{"contiguous_doubles", H5T_NATIVE_DOUBLE, {false, 0}, false},
                      StoredAs{"big_endian_floats", H5T_IEEE_F32BE, {false, 0}, false},
                      StoredAs{"after_a_user_block", H5T_NATIVE_FLOAT, {false, 512}, false}),
    [](const ::testing::TestParamInfo<StoredAs>& info) { return std::string(info.param.name); });

// The importer replaces a profile file by renaming a new one over it: a
// store that mapped the old file keeps reading the old rows, intact, until
// it is opened again.
TEST(ProfileStore, AMappedFileReplacedByRenameKeepsItsRowsUntilOpenedAgain) {
    RampFile file("speeds", 300);
    ProfileStore store;
    store.open(file.path(), "speeds");
    ASSERT_TRUE(store.mapped());
    // Written under another name first, because writing to the path itself would truncate the very
    // file that is mapped.
    const std::string next = file.path() + ".next";
    std::vector<double> other(300 * 2, 7.0);
    ProfileFile::write(next, "speeds", other);
    ASSERT_EQ(std::rename(next.c_str(), file.path().c_str()), 0);
    // This block is first asked for after the rename, so its rows come through the old mapping:
    // row 103, second column, 103.5. The mapping keeps the old file's contents alive although its
    // name is gone.
    EXPECT_EQ(store.block(100)[3][1], 103.5f);
    store.open(file.path(), "speeds");
    EXPECT_EQ(store.block(100)[3][1], 7.0f);
}

namespace {

// Returns a new type that the caller must release with H5Tclose; so does compound_type.
hid_t string_type() {
    hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, 8);
    return t;
}

hid_t compound_type() {
    hid_t t = H5Tcreate(H5T_COMPOUND, 2 * sizeof(float));
    H5Tinsert(t, "lo", 0, H5T_NATIVE_FLOAT);
    H5Tinsert(t, "hi", sizeof(float), H5T_NATIVE_FLOAT);
    return t;
}

}  // namespace

TEST(ProfileStore, ValuesThatDoNotConvertToFloatsAreRefusedAtOpen) {
    for (hid_t type : {string_type(), compound_type()}) {
        {
            H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);  // the fixture's write of doubles fails quietly
            RampFile file("speeds", 100, type);
            // The shape, 100 rows of 2 columns, is acceptable, and the dataset exists even though
            // its values were not written, so the refusal rests on the type.
            EXPECT_NE(open_error(file.path(), "speeds").find("cannot be read as 32-bit floats"), std::string::npos);
        }
        H5Tclose(type);
    }
    RampFile integers("speeds", 100, H5T_NATIVE_INT);
    ProfileStore store;
    store.open(integers.path(), "speeds");
    // Integers do convert. Column 0 is compared because the 0.5 of column 1 is lost when stored as
    // an integer.
    EXPECT_EQ(store.read_block(1)[0][0], 1.0f);
}

TEST(ProfileStore, NameWithANulIsRefused) {
    RampFile file("speeds", 100);
    // The length of 8 keeps the NUL and the x in the string. Passed on as a C string it would end
    // at "speeds", which exists, and the wrong name would open without complaint; the same goes
    // for the path below.
    EXPECT_NE(open_error(file.path(), std::string("speeds\0x", 8)).find("NUL"), std::string::npos);
    EXPECT_NE(open_error(file.path() + std::string("\0x", 2), "speeds").find("NUL"), std::string::npos);
}

namespace {

// A chunked dataset that declares `rows` rows and holds only the blocks
// written at `keys` (block k: every row (k + slot, k + slot + 0.5)); the
// other rows read as the fill value 0.
class SparseFile {
public:
    SparseFile(hsize_t rows, const std::vector<hsize_t>& keys)
        : path_(::testing::TempDir() + "sparse_" + std::to_string(getpid()) + ".h5") {
        hid_t file = H5Fcreate(path_.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        // HDF5 allows an unlimited dimension only in chunked storage, and chunks that were never
        // written take no room, so the file stays small whatever `rows` says.
        const hsize_t dims[2] = {rows, 2}, most[2] = {H5S_UNLIMITED, 2}, chunk[2] = {96, 2};
        hid_t space = H5Screate_simple(2, dims, most);
        hid_t layout = H5Pcreate(H5P_DATASET_CREATE);
        H5Pset_chunk(layout, 2, chunk);
        hid_t set = H5Dcreate2(file, "speeds", H5T_NATIVE_FLOAT, space, H5P_DEFAULT, layout, H5P_DEFAULT);
        for (hsize_t key : keys) {
            std::vector<float> block;
            for (hsize_t r = 0; r < 96; ++r) block.insert(block.end(), {float(key + r), float(key + r) + 0.5f});
            // Selects the 96 rows from `key` on; a key that is no multiple of 96 touches two
            // chunks.
            const hsize_t start[2] = {key, 0}, extent[2] = {96, 2};
            hid_t part = H5Dget_space(set);
            H5Sselect_hyperslab(part, H5S_SELECT_SET, start, nullptr, extent, nullptr);
            hid_t memory = H5Screate_simple(2, extent, nullptr);
            H5Dwrite(set, H5T_NATIVE_FLOAT, memory, part, H5P_DEFAULT, block.data());
            H5Sclose(memory);
            H5Sclose(part);
        }
        H5Dclose(set);
        H5Pclose(layout);
        H5Sclose(space);
        H5Fclose(file);
    }
    ~SparseFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

// Memory follows the pages read: a store declaring 2^60 rows opens at once
// and reads blocks anywhere in it.
TEST(ProfileStore, ADatasetDeclaringFarMoreRowsThanItHoldsReadsWhatItHolds) {
    const hsize_t rows = hsize_t{1} << 60;
    // The second key is row 7 of page 4096, as a page has 6144 rows; the last is the final valid
    // start.
    const std::vector<hsize_t> keys = {0, 6144 * 4096 + 7, rows / 3, rows - 96};
    SparseFile file(rows, keys);
    ProfileStore store;
    store.open(file.path(), "speeds");
    EXPECT_EQ(store.row_count(), rows);
    for (hsize_t key : keys) {
        // Above 2^24 a float cannot hold every whole number, so the expected value is rounded just
        // as SparseFile rounded it when writing.
        EXPECT_EQ(store.block(key)[0][0], static_cast<float>(key)) << key;
        EXPECT_EQ(store.block(key)[95][1], static_cast<float>(key + 95) + 0.5f) << key;
    }
    EXPECT_EQ(store.block(rows / 2)[50][0], 0.0f);  // never written
    EXPECT_THROW(store.block(rows - 95), ProfileStoreError);
    // One read for each of the four keys' pages, though each block was asked for twice, and one
    // for the page at rows / 2; the refused key adds none.
    EXPECT_EQ(store.reads(), keys.size() + 1);
}
