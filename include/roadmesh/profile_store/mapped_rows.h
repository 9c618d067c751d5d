// A profile dataset's rows mapped read-only from its file, for a dataset that
// HDF5 stores exactly as it would read it: one contiguous run of native
// 32-bit floats in the file itself (no filter, no external storage, no user
// block). The operating system then brings rows in as they are touched and
// may drop them again, and processes that open the same file share them.
#pragma once

#include <hdf5.h>

#include <cstddef>

namespace roadmesh {

class MappedRows {
public:
    MappedRows() = default;
    ~MappedRows() { unmap(); }
    MappedRows(MappedRows&& other) noexcept { take(other); }
    MappedRows& operator=(MappedRows&& other) noexcept {
        if (this != &other) {
            unmap();
            take(other);
        }
        return *this;
    }
    MappedRows(const MappedRows&) = delete;
    MappedRows& operator=(const MappedRows&) = delete;

    // The rows x columns floats of the open dataset, mapped from the file
    // HDF5 opened, or an empty mapping when the dataset is not stored so or
    // the mapping fails: the caller then reads through HDF5.
    static MappedRows of(hid_t file, hid_t dataset, unsigned long long rows, int columns);

    // The first row's first value, or null for an empty mapping.
    const float* rows() const { return rows_; }
    explicit operator bool() const { return rows_ != nullptr; }

private:
    void* base_ = nullptr;
    std::size_t length_ = 0;
    const float* rows_ = nullptr;

    void unmap() noexcept;
    void take(MappedRows& other) noexcept {
        base_ = other.base_;
        length_ = other.length_;
        rows_ = other.rows_;
        other.base_ = nullptr;
        other.length_ = 0;
        other.rows_ = nullptr;
    }
};

}  // namespace roadmesh
