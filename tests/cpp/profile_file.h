// A temporary HDF5 profile file with one dataset, removed with the object.
#pragma once

#include <gtest/gtest.h>
#include <hdf5.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

// How a file keeps its dataset: contiguous in the file (HDF5's default) or
// in chunks, after a user block of so many bytes or none.
struct ProfileLayout {
    bool chunked = false;
    hsize_t user_block = 0;
};

class ProfileFile {
public:
    using Layout = ProfileLayout;

    // rows x columns values stored as stored_type, row-major.
    ProfileFile(const std::string& dataset, const std::vector<double>& values, hsize_t columns = 2,
                hid_t stored_type = H5T_NATIVE_FLOAT, Layout layout = {})
        // ctest runs each test in its own process, several at once.
        : path_(::testing::TempDir() + "profile_" + std::to_string(getpid()) + "_" + std::to_string(counter_++) +
                ".h5") {
        write(path_, dataset, values, columns, stored_type, layout);
    }
    ~ProfileFile() { std::remove(path_.c_str()); }
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;
    const std::string& path() const { return path_; }

    static void write(const std::string& path, const std::string& dataset, const std::vector<double>& values,
                      hsize_t columns = 2, hid_t stored_type = H5T_NATIVE_FLOAT, Layout layout = {}) {
        hid_t creation = H5Pcreate(H5P_FILE_CREATE);
        if (layout.user_block > 0) H5Pset_userblock(creation, layout.user_block);
        hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, creation, H5P_DEFAULT);
        const hsize_t dims[2] = {values.size() / columns, columns};
        hid_t space = H5Screate_simple(2, dims, nullptr);
        hid_t storage = H5Pcreate(H5P_DATASET_CREATE);
        const hsize_t chunk[2] = {std::max<hsize_t>(1, std::min<hsize_t>(dims[0], 4096)), columns};
        if (layout.chunked) H5Pset_chunk(storage, 2, chunk);
        hid_t set = H5Dcreate2(file, dataset.c_str(), stored_type, space, H5P_DEFAULT, storage, H5P_DEFAULT);
        H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        H5Dclose(set);
        H5Pclose(storage);
        H5Sclose(space);
        H5Fclose(file);
        H5Pclose(creation);
    }
private:
    static inline int counter_ = 0;
    std::string path_;
};
