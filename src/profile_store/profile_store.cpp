#include "roadmesh/profile_store/profile_store.h"

#include <algorithm>

#include <cstring>
#include <mutex>
#include <string>

#include "hdf5_handles.h"

namespace roadmesh {

namespace {

// A thread-safe HDF5 build serialises calls by itself; any other must not be
// entered by two threads at once.
std::mutex* serial_hdf5_lock() {
    static std::mutex lock;
    static const bool threadsafe = [] {
        hbool_t yes = 0;
        return H5is_library_threadsafe(&yes) >= 0 && yes;
    }();
    return threadsafe ? nullptr : &lock;
}

// Reads rows [first, first + count) of the dataset into out; false when
// HDF5 fails.
bool read_rows(hid_t dataset, unsigned long long first, unsigned long long count, float* out) {
    std::unique_lock<std::mutex> serial;
    if (std::mutex* lock = serial_hdf5_lock()) serial = std::unique_lock<std::mutex>(*lock);
    QuietHdf5 quiet;
    const hsize_t start[2] = {first, 0};
    const hsize_t extent[2] = {count, PROFILE_COLUMNS};
    Hid file_space(H5Dget_space(dataset), H5Sclose);
    Hid memory_space(H5Screate_simple(2, extent, nullptr), H5Sclose);
    return file_space.get() >= 0 && memory_space.get() >= 0 &&
           H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) >= 0 &&
           H5Sselect_valid(file_space.get()) > 0 &&
           H5Dread(dataset, H5T_NATIVE_FLOAT, memory_space.get(), file_space.get(), H5P_DEFAULT, out) >= 0;
}

// Whether the mapping holds what HDF5 reads at the dataset's first and last
// blocks: a check that the file's layout is the one the mapping assumed.
bool agrees_with_reads(hid_t dataset, const MappedRows& mapped, unsigned long long rows) {
    const unsigned long long count = std::min<unsigned long long>(rows, PROFILE_SLOTS);
    std::vector<float> read(count * PROFILE_COLUMNS);
    for (const unsigned long long first : {0ULL, rows - count}) {
        if (!read_rows(dataset, first, count, read.data())) return false;
        if (std::memcmp(read.data(), mapped.rows() + first * PROFILE_COLUMNS, read.size() * sizeof(float)) != 0)
            return false;
    }
    return true;
}

}  // namespace

void ProfileStore::open(const std::string& file_name, const std::string& dataset_name) {
    QuietHdf5 quiet;
    H5open();
    const std::string where = "file '" + file_name + "', dataset '" + dataset_name + "'";
    // HDF5 takes C strings: a name with a NUL would name another object.
    if (file_name.find('\0') != std::string::npos || dataset_name.find('\0') != std::string::npos)
        throw ProfileStoreError("a profile file or dataset name holds a NUL byte: " + where);

    Hid file(H5Fopen(file_name.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    if (file.get() < 0) throw ProfileStoreError("cannot open the profile file: " + where);
    Hid dataset(H5Dopen2(file.get(), dataset_name.c_str(), H5P_DEFAULT), H5Dclose);
    if (dataset.get() < 0) throw ProfileStoreError("cannot open the profile dataset: " + where);

    Hid space(H5Dget_space(dataset.get()), H5Sclose);
    hsize_t dims[2] = {0, 0};
    if (space.get() < 0 || H5Sget_simple_extent_ndims(space.get()) != 2 ||
        H5Sget_simple_extent_dims(space.get(), dims, nullptr) != 2 || dims[1] != PROFILE_COLUMNS)
        throw ProfileStoreError("the profile dataset is not N rows by 2 columns: " + where);
    // Strings, compound records and the like have no conversion to floats;
    // they would fail only at the first read.
    Hid type(H5Dget_type(dataset.get()), H5Tclose);
    H5T_cdata_t* conversion = nullptr;
    if (type.get() < 0 || H5Tfind(type.get(), H5T_NATIVE_FLOAT, &conversion) == nullptr)
        throw ProfileStoreError("the profile dataset's values cannot be read as 32-bit floats: " + where);

    MappedRows mapped = MappedRows::of(file.get(), dataset.get(), dims[0], PROFILE_COLUMNS);
    if (mapped && !agrees_with_reads(dataset.get(), mapped, dims[0])) mapped = MappedRows();

    close();
    stamp_ = next_change_stamp();
    rows_ = dims[0];
    mapped_ = std::move(mapped);
    pages_.reset(rows_ / page_rows + (rows_ % page_rows != 0 ? 1 : 0));
    file_name_ = file_name;
    dataset_name_ = dataset_name;
    hdf_file = file.release();
    hdf_dataset = dataset.release();
}

void ProfileStore::close() noexcept {
    if (!is_open()) return;
    QuietHdf5 quiet;
    // The library keeps the file open until its last object is closed.
    H5Dclose(hdf_dataset);
    H5Fclose(hdf_file);
    hdf_dataset = H5I_INVALID_HID;
    hdf_file = H5I_INVALID_HID;
    rows_ = 0;
    pages_.reset(0);
    page_store_.clear();
    mapped_ = MappedRows();
    stamp_ = next_change_stamp();
}

const ProfileBlock& ProfileStore::block(unsigned long long h5key) const {
    if (!is_open()) throw ProfileStoreError("no profile store is open (call open_hdf first)");
    // HDF5 accepts a selection past the end and only fails in the read, so
    // the bounds are checked here.
    if (!within(h5key))
        throw ProfileStoreError("profile block at row " + std::to_string(h5key) + " lies past the end of dataset '" +
                                dataset_name_ + "' (" + std::to_string(rows_) + " rows)");
    if (const ProfileBlock* loaded = loaded_block(h5key)) return *loaded;
    const unsigned long long page = h5key / page_rows;
    return *in_page(read_page(page), page, h5key);
}

const float* ProfileStore::read_page(unsigned long long page) const {
    std::lock_guard<std::mutex> filling(page_fill_);
    if (const float* rows = pages_.find(page)) return rows;

    const unsigned long long first = page * page_rows;
    const unsigned long long count = std::min(rows_ - first, page_rows + PROFILE_SLOTS - 1);
    std::unique_ptr<float[]> buffer(new float[count * PROFILE_COLUMNS]);
    if (!read_rows(hdf_dataset, first, count, buffer.get()))
        throw ProfileStoreError("cannot read profile rows " + std::to_string(first) + " to " +
                                std::to_string(first + count - 1) + " of dataset '" + dataset_name_ +
                                "' in file '" + file_name_ + "'");
    reads_.fetch_add(1, std::memory_order_relaxed);
    page_store_.push_back(std::move(buffer));
    const float* rows = page_store_.back().get();
    pages_.keep(page, rows);
    return rows;
}

}  // namespace roadmesh
