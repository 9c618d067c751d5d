// Small owners for HDF5 state, shared by the profile store's files.
#pragma once

#include <hdf5.h>

namespace roadmesh {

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

}  // namespace roadmesh
