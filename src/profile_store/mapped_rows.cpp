#include "roadmesh/profile_store/mapped_rows.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "hdf5_handles.h"

namespace roadmesh {

namespace {

// Whether HDF5 keeps the dataset's values at one offset of the file, stored
// as native floats: then the bytes there are the values a read would give.
bool stored_as_read(hid_t file, hid_t dataset) {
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
    Hid access(H5Fget_access_plist(file), H5Pclose);
    return access.get() >= 0 && H5Pget_driver(access.get()) == H5FD_SEC2;
}

}  // namespace

MappedRows MappedRows::of(hid_t file, hid_t dataset, const std::string& file_name, unsigned long long rows,
                          int columns) {
    MappedRows out;
    QuietHdf5 quiet;
    if (rows == 0 || !stored_as_read(file, dataset)) return out;
    const haddr_t offset = H5Dget_offset(dataset);
    const std::uint64_t bytes = rows * static_cast<std::uint64_t>(columns) * sizeof(float);
    if (offset == HADDR_UNDEF || offset % alignof(float) != 0 || H5Dget_storage_size(dataset) != bytes) return out;

    const int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return out;
    struct stat status;
    const long page = ::sysconf(_SC_PAGESIZE);
    const std::uint64_t start = offset - offset % static_cast<std::uint64_t>(page);
    void* base = MAP_FAILED;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        static_cast<std::uint64_t>(status.st_size) >= offset + bytes)
        base = ::mmap(nullptr, static_cast<std::size_t>(offset + bytes - start), PROT_READ, MAP_SHARED, fd,
                      static_cast<off_t>(start));
    ::close(fd);  // the mapping keeps the file
    if (base == MAP_FAILED) return out;
    out.base_ = base;
    out.length_ = static_cast<std::size_t>(offset + bytes - start);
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
