#include "roadmesh/profile_store/mapped_rows.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "hdf5_handles.h"

namespace roadmesh {

namespace {

// Whether HDF5 keeps the dataset's values at one offset of the file, stored
// as native floats: then the bytes there are the values a read would give.
bool stored_as_read(hid_t file, hid_t dataset, hid_t access) {
    Hid type(H5Dget_type(dataset), H5Tclose);
    if (type.get() < 0 || H5Tequal(type.get(), H5T_NATIVE_FLOAT) <= 0) return false;
    Hid layout(H5Dget_create_plist(dataset), H5Pclose);
    if (layout.get() < 0 || H5Pget_layout(layout.get()) != H5D_CONTIGUOUS || H5Pget_nfilters(layout.get()) != 0 ||
        H5Pget_external_count(layout.get()) != 0)
        return false;
    // Addresses count from the superblock, which a user block pushes back.
    Hid creation(H5Fget_create_plist(file), H5Pclose);
    hsize_t user_block = 1;
    if (creation.get() < 0 || H5Pget_userblock(creation.get(), &user_block) < 0 || user_block != 0) return false;
    // Only the default driver keeps the file as one plain run of bytes.
    return H5Pget_driver(access) == H5FD_SEC2;
}

}  // namespace

MappedRows MappedRows::of(hid_t file, hid_t dataset, unsigned long long rows, int columns) {
    MappedRows out;
    QuietHdf5 quiet;
    Hid access(H5Fget_access_plist(file), H5Pclose);
    if (rows == 0 || rows > UINT64_MAX / sizeof(float) / static_cast<unsigned>(columns) || access.get() < 0 ||
        !stored_as_read(file, dataset, access.get()))
        return out;
    const haddr_t offset = H5Dget_offset(dataset);
    const std::uint64_t bytes = rows * static_cast<std::uint64_t>(columns) * sizeof(float);
    if (offset == HADDR_UNDEF || offset % alignof(float) != 0 || H5Dget_storage_size(dataset) != bytes) return out;
    // The driver's own descriptor: the very file HDF5 opened, whatever
    // happened to its name since.
    void* handle = nullptr;
    if (H5Fget_vfd_handle(file, access.get(), &handle) < 0 || handle == nullptr) return out;
    const int fd = *static_cast<const int*>(handle);

    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) < offset + bytes)
        return out;
    const std::uint64_t start = offset - offset % static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t length = static_cast<std::size_t>(offset + bytes - start);
    // The mapping outlives the descriptor, which HDF5 closes with the file.
    void* base = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(start));
    if (base == MAP_FAILED) return out;
    out.base_ = base;
    out.length_ = length;
    out.rows_ = reinterpret_cast<const float*>(static_cast<const char*>(base) + (offset - start));
    return out;
}

void MappedRows::unmap() noexcept {
    if (base_ != nullptr) ::munmap(base_, length_);
    base_ = nullptr;
    length_ = 0;
    rows_ = nullptr;
}

}  // namespace roadmesh
