// The speed profiles of links read from an HDF5 dataset of N rows by 2
// columns, where a link's block is the 96 rows (one per quarter-hour slot)
// starting at its h5key. Speeds in m/s; 0 means no data for that slot.
#pragma once

#include <hdf5.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include <stdexcept>
#include <string>

#include "roadmesh/graph/change_stamp.h"
#include "roadmesh/profile_store/mapped_rows.h"
#include "roadmesh/profile_store/page_directory.h"
#include "roadmesh/profiles/profile_source.h"

namespace roadmesh {

class ProfileStore final : public ProfileSource {
public:
    ProfileStore() = default;
    ~ProfileStore() { close(); }
    ProfileStore(const ProfileStore&) = delete;
    ProfileStore& operator=(const ProfileStore&) = delete;

    // Opens the file read-only and the dataset in it, replacing a store
    // already open. A missing file or dataset, or a dataset that is not two
    // columns wide, throws ProfileStoreError naming both and leaves the store
    // as it was. So does a dataset whose element type HDF5 cannot convert
    // to 32-bit floats (strings, compound records), and a name with a NUL.
    void open(const std::string& file_name, const std::string& dataset_name);

    // Does nothing when no store is open.
    void close() noexcept;

    bool is_open() const { return hdf_dataset >= 0; }
    unsigned long long row_count() const { return rows_; }

    // The block of the link whose first row is h5key, kept in memory while
    // the store stays open. A dataset stored as plain native floats is
    // mapped from its file (MappedRows) and its blocks are read in place;
    // any other comes from HDF5 a page at a time, each page at most once per
    // open. Either way every search on the store shares what any of them
    // read. Several threads may ask at once (but not while open or close
    // runs). Throws ProfileStoreError when no store is open, when the block
    // runs past the dataset's last row, or when HDF5 fails to read.
    const ProfileBlock& block(unsigned long long h5key) const override;
    ProfileBlock read_block(unsigned long long h5key) const { return block(h5key); }
    // The block when its page is already in memory, else null; reads
    // nothing and never throws (for fetching ahead).
    const ProfileBlock* loaded_block(unsigned long long h5key) const override {
        if (!is_open() || !within(h5key)) return nullptr;
        if (mapped_) return mapped_block(h5key);
        const unsigned long long page = h5key / page_rows;
        const float* rows = pages_.find(page);
        return rows != nullptr ? in_page(rows, page, h5key) : nullptr;
    }

    // Pages read from HDF5 over the store's life (none while mapped).
    unsigned long long reads() const { return reads_.load(std::memory_order_relaxed); }
    // Whether the open dataset is read in place from a mapping of its file.
    bool mapped() const { return static_cast<bool>(mapped_); }
    // Changes at every open and close: what was read before may differ now.
    std::uint64_t stamp() const override { return stamp_; }

private:
    hid_t hdf_file = H5I_INVALID_HID;
    hid_t hdf_dataset = H5I_INVALID_HID;
    unsigned long long rows_ = 0;
    std::string file_name_;
    std::string dataset_name_;
    std::uint64_t stamp_ = next_change_stamp();
    mutable std::atomic<unsigned long long> reads_{0};

    // Page k holds the rows of every block that starts in rows
    // [k * page_rows, (k + 1) * page_rows): those rows and the 95 after them.
    // Memory follows the pages read, whatever number of rows the dataset
    // declares.
    static constexpr unsigned long long page_rows = 64 * PROFILE_SLOTS;
    mutable PageDirectory pages_;
    mutable std::vector<std::unique_ptr<float[]>> page_store_;
    mutable std::mutex page_fill_;
    MappedRows mapped_;
    const float* read_page(unsigned long long page) const;
    const ProfileBlock* mapped_block(unsigned long long h5key) const {
        return reinterpret_cast<const ProfileBlock*>(mapped_.rows() + h5key * PROFILE_COLUMNS);
    }
    bool within(unsigned long long h5key) const {
        return h5key <= rows_ && rows_ - h5key >= static_cast<unsigned long long>(PROFILE_SLOTS);
    }
    static const ProfileBlock* in_page(const float* rows, unsigned long long page, unsigned long long h5key) {
        return reinterpret_cast<const ProfileBlock*>(rows + (h5key - page * page_rows) * PROFILE_COLUMNS);
    }
};

static_assert(sizeof(ProfileBlock) == sizeof(float) * PROFILE_SLOTS * PROFILE_COLUMNS,
              "a block is laid out as the rows of the dataset");

}  // namespace roadmesh
