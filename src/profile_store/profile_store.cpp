#include "roadmesh/profile_store/profile_store.h"

#include <algorithm>

#include <mutex>
#include <string>

namespace roadmesh {

namespace {

// HDF5 prints its error stack to standard error by default; failures here are
// reported as exceptions instead, so the printing is off while we call it.
class QuietHdf5 {
public:
    QuietHdf5() {
        H5Eget_auto2(H5E_DEFAULT, &saved_func_, &saved_data_);
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    }
    ~QuietHdf5() { H5Eset_auto2(H5E_DEFAULT, saved_func_, saved_data_); }
    QuietHdf5(const QuietHdf5&) = delete;
    QuietHdf5& operator=(const QuietHdf5&) = delete;

private:
    H5E_auto2_t saved_func_ = nullptr;
    void* saved_data_ = nullptr;
};

// Closes an HDF5 object on scope exit unless released.
class Hid {
public:
    Hid(hid_t id, herr_t (*closer)(hid_t)) : id_(id), closer_(closer) {}
    ~Hid() {
        if (id_ >= 0) closer_(id_);
    }
    Hid(const Hid&) = delete;
    Hid& operator=(const Hid&) = delete;
    hid_t get() const { return id_; }
    hid_t release() {
        hid_t id = id_;
        id_ = H5I_INVALID_HID;
        return id;
    }

private:
    hid_t id_;
    herr_t (*closer_)(hid_t);
};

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

    close();
    stamp_ = next_change_stamp();
    rows_ = dims[0];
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
    {
        std::unique_lock<std::mutex> serial;
        if (std::mutex* lock = serial_hdf5_lock()) serial = std::unique_lock<std::mutex>(*lock);
        QuietHdf5 quiet;
        const hsize_t start[2] = {first, 0};
        const hsize_t extent[2] = {count, PROFILE_COLUMNS};
        Hid file_space(H5Dget_space(hdf_dataset), H5Sclose);
        Hid memory_space(H5Screate_simple(2, extent, nullptr), H5Sclose);
        if (file_space.get() < 0 || memory_space.get() < 0 ||
            H5Sselect_hyperslab(file_space.get(), H5S_SELECT_SET, start, nullptr, extent, nullptr) < 0 ||
            H5Sselect_valid(file_space.get()) <= 0 ||
            H5Dread(hdf_dataset, H5T_NATIVE_FLOAT, memory_space.get(), file_space.get(), H5P_DEFAULT,
                    buffer.get()) < 0)
            throw ProfileStoreError("cannot read profile rows " + std::to_string(first) + " to " +
                                    std::to_string(first + count - 1) + " of dataset '" + dataset_name_ +
                                    "' in file '" + file_name_ + "'");
    }
    reads_.fetch_add(1, std::memory_order_relaxed);
    page_store_.push_back(std::move(buffer));
    const float* rows = page_store_.back().get();
    pages_.keep(page, rows);
    return rows;
}

}  // namespace roadmesh
