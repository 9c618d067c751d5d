// A temporary HDF5 profile file with one dataset, removed with the object.
#pragma once

#include <gtest/gtest.h>
#include <hdf5.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

class ProfileFile {
public:
    // rows x columns values stored as stored_type, row-major.
    ProfileFile(const std::string& dataset, const std::vector<double>& values, hsize_t columns = 2,
                hid_t stored_type = H5T_NATIVE_FLOAT)
        // ctest runs each test in its own process, several at once.
        : path_(::testing::TempDir() + "profile_" + std::to_string(getpid()) + "_" + std::to_string(counter_++) +
                ".h5") {
        hid_t file = H5Fcreate(path_.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        const hsize_t dims[2] = {values.size() / columns, columns};
        hid_t space = H5Screate_simple(2, dims, nullptr);
        hid_t set = H5Dcreate2(file, dataset.c_str(), stored_type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
        H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
        H5Dclose(set);
        H5Sclose(space);
        H5Fclose(file);
    }
    ~ProfileFile() { std::remove(path_.c_str()); }
    ProfileFile(const ProfileFile&) = delete;
    ProfileFile& operator=(const ProfileFile&) = delete;
    const std::string& path() const { return path_; }

private:
    static inline int counter_ = 0;
    std::string path_;
};
