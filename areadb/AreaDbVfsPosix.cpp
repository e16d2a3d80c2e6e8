// The area database's file layer on Linux: SQLite's "unix" layer, with the
// shared-memory file's blocks allocated before each mapping (AreaDbVfs.h).
// Every other call goes through to SQLite's own.

#include "areadb/AreaDbVfs.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <sqlite3.h>

namespace {

constexpr const char* kVfsName = "minaseru-unix";

sqlite3_vfs* g_base = nullptr;

// A file of this layer: SQLite's header, then the real file of the base
// layer, and the name of the file's shared-memory index.
struct TFile {
  sqlite3_file Header;
  char ShmPath[512];
  sqlite3_file* Real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

TFile* Self(sqlite3_file* file) { return reinterpret_cast<TFile*>(file); }
const sqlite3_io_methods* RealMethods(sqlite3_file* file) { return Self(file)->Real()->pMethods; }

int Close(sqlite3_file* file) { return RealMethods(file)->xClose(Self(file)->Real()); }
int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  return RealMethods(file)->xRead(Self(file)->Real(), buffer, amount, offset);
}
int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  return RealMethods(file)->xWrite(Self(file)->Real(), buffer, amount, offset);
}
int Truncate(sqlite3_file* file, sqlite3_int64 size) { return RealMethods(file)->xTruncate(Self(file)->Real(), size); }
int Sync(sqlite3_file* file, int flags) { return RealMethods(file)->xSync(Self(file)->Real(), flags); }
int FileSize(sqlite3_file* file, sqlite3_int64* size) { return RealMethods(file)->xFileSize(Self(file)->Real(), size); }
int Lock(sqlite3_file* file, int level) { return RealMethods(file)->xLock(Self(file)->Real(), level); }
int Unlock(sqlite3_file* file, int level) { return RealMethods(file)->xUnlock(Self(file)->Real(), level); }
int CheckReservedLock(sqlite3_file* file, int* out) {
  return RealMethods(file)->xCheckReservedLock(Self(file)->Real(), out);
}
int FileControl(sqlite3_file* file, int op, void* arg) {
  return RealMethods(file)->xFileControl(Self(file)->Real(), op, arg);
}
int SectorSize(sqlite3_file* file) { return RealMethods(file)->xSectorSize(Self(file)->Real()); }
int DeviceCharacteristics(sqlite3_file* file) { return RealMethods(file)->xDeviceCharacteristics(Self(file)->Real()); }
int ShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return RealMethods(file)->xShmLock(Self(file)->Real(), offset, n, flags);
}
void ShmBarrier(sqlite3_file* file) { RealMethods(file)->xShmBarrier(Self(file)->Real()); }
int ShmUnmap(sqlite3_file* file, int deleteFlag) {
  return RealMethods(file)->xShmUnmap(Self(file)->Real(), deleteFlag);
}
int Fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pp) {
  return RealMethods(file)->xFetch(Self(file)->Real(), offset, amount, pp);
}
int Unfetch(sqlite3_file* file, sqlite3_int64 offset, void* p) {
  return RealMethods(file)->xUnfetch(Self(file)->Real(), offset, p);
}

// Gives the index file its blocks up to the end of the region asked for,
// then lets SQLite map it. A full disk fails here, as an I/O error.
int ShmMap(sqlite3_file* file, int region, int regionSize, int extend, void volatile** pp) {
  TFile* self = Self(file);
  if (extend != 0 && self->ShmPath[0] != '\0') {
    const int fd = open(self->ShmPath, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
      const off_t end = static_cast<off_t>(region + 1) * regionSize;
      const int allocated = posix_fallocate(fd, 0, end);
      close(fd);
      if (allocated == ENOSPC || allocated == EDQUOT) return SQLITE_IOERR_SHMSIZE;
    }
  }
  return RealMethods(file)->xShmMap(self->Real(), region, regionSize, extend, pp);
}

sqlite3_io_methods g_methods{};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  TFile* self = Self(file);
  self->Header.pMethods = nullptr;
  self->ShmPath[0] = '\0';
  const int rc = g_base->xOpen(g_base, name, self->Real(), flags, outFlags);
  if (rc != SQLITE_OK) return rc;
  if ((flags & SQLITE_OPEN_MAIN_DB) != 0 && name != nullptr) {
    const std::string shm = std::string(name) + "-shm";
    if (shm.size() < sizeof(self->ShmPath)) std::memcpy(self->ShmPath, shm.c_str(), shm.size() + 1);
  }
  const sqlite3_io_methods* real = self->Real()->pMethods;
  g_methods.iVersion = real->iVersion;
  self->Header.pMethods = &g_methods;
  return SQLITE_OK;
}

sqlite3_vfs g_vfs{};

}  // namespace

const char* AreaDbVfsName() {
  static std::once_flag once;
  std::call_once(once, [] {
    g_base = sqlite3_vfs_find("unix");
    if (g_base == nullptr) return;
    g_methods = {3,
                 Close,
                 Read,
                 Write,
                 Truncate,
                 Sync,
                 FileSize,
                 Lock,
                 Unlock,
                 CheckReservedLock,
                 FileControl,
                 SectorSize,
                 DeviceCharacteristics,
                 ShmMap,
                 ShmLock,
                 ShmBarrier,
                 ShmUnmap,
                 Fetch,
                 Unfetch};
    g_vfs = *g_base;
    g_vfs.szOsFile = static_cast<int>(sizeof(TFile)) + g_base->szOsFile;
    g_vfs.zName = kVfsName;
    g_vfs.pNext = nullptr;
    g_vfs.xOpen = Open;
    if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK) g_base = nullptr;
  });
  return g_base != nullptr ? kVfsName : nullptr;
}
