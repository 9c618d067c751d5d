// Read access to the per-link speed profiles: an HDF5 dataset of N rows by 2
// columns, where a link's block is the 96 rows (one per quarter-hour slot)
// starting at its h5key. Speeds in m/s; 0 means no data for that slot.
#pragma once

#include <hdf5.h>

#include <array>
#include <stdexcept>
#include <string>

constexpr int PROFILE_SLOTS = 96;
constexpr int PROFILE_COLUMNS = 2;

using ProfileBlock = std::array<std::array<float, PROFILE_COLUMNS>, PROFILE_SLOTS>;

class ProfileStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProfileStore {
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

    // The block of the link whose first row is h5key. Throws
    // ProfileStoreError when no store is open, when the block runs past the
    // dataset's last row, or when HDF5 fails to read it.
    ProfileBlock read_block(unsigned long long h5key) const;

private:
    hid_t hdf_file = H5I_INVALID_HID;
    hid_t hdf_dataset = H5I_INVALID_HID;
    unsigned long long rows_ = 0;
    std::string file_name_;
    std::string dataset_name_;
};
