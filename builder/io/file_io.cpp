/*
 * Reads input files through read-only mappings and writes the output under a temporary name beside
 * its destination, renaming it into place only in Commit. OutputFile's position_ is the logical
 * end of the output, and pending_ holds the unwritten tail of what Write appended, covering the
 * range from position_ - pending_.size() up to position_. ReadAt, TruncateTo, temporaryPath and
 * Commit each flush that tail before touching the file, and WriteAt either patches it in memory or
 * flushes first. Until Commit has renamed the file, the destructor unlinks it.
 */
#include "io/file_io.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/build_error.h"

static std::string SystemError(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + strerror(errno);
}

// ---- MappedFile --------------------------------------------------------------

MappedFile::MappedFile(const std::string& path) {
  // The descriptor is closed on every way out, including each throw below; the mapping stays valid
  // after its descriptor is closed.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw BuildError(SystemError("cannot open", path));
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    throw BuildError(SystemError("cannot read", path));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    throw BuildError("not a regular file: " + path);
  }
  size_ = (uint64_t)st.st_size;
  // An empty file is not mapped, because mmap of zero bytes fails; data_ stays null, and the
  // destructor unmaps only when data_ is set.
  if (size_ > 0) {
    void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      close(fd);
      throw BuildError(SystemError("cannot map", path));
    }
    data_ = (const uint8_t*)p;
  }
  close(fd);
}

MappedFile::~MappedFile() {
  if (data_) munmap((void*)data_, size_);
}

std::string ReadSmallFile(const std::string& path, uint64_t limit) {
  MappedFile file(path);
  if (file.size() > limit) throw BuildError("file too large: " + path);
  return std::string((const char*)file.data(), file.size());
}

// ---- OutputFile --------------------------------------------------------------

OutputFile::OutputFile(const std::string& destination) : destination_(destination) {
  // mkstemp rewrites the six X's in place, so it is given a writable copy; the temporary lands in
  // the destination's folder, so the rename in Commit stays within one file system.
  std::string pattern = destination + ".XXXXXX";
  std::string buffer = pattern;
  fd_ = mkstemp(&buffer[0]);
  if (fd_ < 0) throw BuildError(SystemError("cannot create a file beside", destination));
  tempPath_ = buffer;
}

OutputFile::~OutputFile() {
  if (fd_ >= 0) close(fd_);
  if (!committed_) unlink(tempPath_.c_str());
}

// Appended bytes are held back until there are this many.
static const size_t kPendingLimit = 1 << 20;

// pwrite may write fewer bytes than asked, so the loop resumes where it stopped; it retries on
// EINTR and throws on an error or on a zero-byte write, which would otherwise loop forever.
void OutputFile::WriteToFile(uint64_t offset, const void* data, size_t length) {
  const char* p = (const char*)data;
  while (length > 0) {
    ssize_t n = pwrite(fd_, p, length, (off_t)offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw BuildError(SystemError("cannot write", tempPath_));
    p += n;
    offset += (uint64_t)n;
    length -= (size_t)n;
  }
}

void OutputFile::Flush() {
  if (pending_.empty()) return;
  WriteToFile(position_ - pending_.size(), pending_.data(), pending_.size());
  pending_.clear();
}

void OutputFile::WriteAt(uint64_t offset, const void* data, size_t length) {
  const uint64_t pendingStart = position_ - pending_.size();
  // Example: with position_ 5000 and 1000 bytes pending, pendingStart is 4000; 8 bytes at 4096 are
  // copied into pending_ at index 96, while a range that starts before 4000 or ends past 5000 goes
  // through Flush and pwrite.
  if (offset >= pendingStart && offset + length <= position_) {  // bytes still held: changed in memory
    if (length) memcpy(&pending_[offset - pendingStart], data, length);
    return;
  }
  Flush();
  WriteToFile(offset, data, length);
}

void OutputFile::ReadAt(uint64_t offset, void* data, size_t length) {
  Flush();
  char* p = (char*)data;
  while (length > 0) {
    ssize_t n = pread(fd_, p, length, (off_t)offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw BuildError(SystemError("cannot read back", tempPath_));
    p += n;
    offset += (uint64_t)n;
    length -= (size_t)n;
  }
}

void OutputFile::Write(const void* data, size_t length) {
  // A write that would push pending_ past the limit flushes it first, so a write of the limit or
  // more can go straight to the file at position_ with nothing pending before it.
  if (pending_.size() + length > kPendingLimit) Flush();
  if (length >= kPendingLimit) {
    WriteToFile(position_, data, length);
  } else {
    pending_.append((const char*)data, length);
  }
  position_ += length;
}

void OutputFile::TruncateTo(uint64_t offset) {
  // Without this flush, pending bytes past offset would be written back after the truncation.
  Flush();
  if (ftruncate(fd_, (off_t)offset) != 0) throw BuildError(SystemError("cannot write", tempPath_));
  position_ = offset;
}

const std::string& OutputFile::temporaryPath() {
  Flush();
  return tempPath_;
}

void SyncFolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "out.exe" gives ".", "/out.exe" gives "/", and "a/b/out.exe" gives "a/b".
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // EINVAL: a file system that cannot sync a folder (it keeps no such state).
  bool ok = fd >= 0 && (fsync(fd) == 0 || errno == EINVAL);
  const int error = errno;
  if (fd >= 0) close(fd);
  errno = error;
  if (!ok) throw BuildError(SystemError("cannot sync the folder", folder));
}

void OutputFile::Commit() {
  Flush();
  // umask can be read only by setting it, so it is set to 0 and restored at once; fchmod then
  // gives 0777 less that mask.
  mode_t mask = umask(0);
  umask(mask);
  // fd_ becomes -1 so that the destructor does not close the descriptor a second time.
  close(fd_);
  fd_ = -1;
  // By name: signing may have put another file in the temporary's place, and
  // the file that takes the destination's name is the one that must be on
  // the disk first, or a crash could leave a short file under that name.
  int fd = open(tempPath_.c_str(), O_RDONLY | O_CLOEXEC);
  bool ok = fd >= 0 && fsync(fd) == 0 && fchmod(fd, 0777 & ~mask) == 0;
  const int error = errno;
  if (fd >= 0) close(fd);
  errno = error;
  if (!ok) throw BuildError(SystemError("cannot finish", tempPath_));
  if (rename(tempPath_.c_str(), destination_.c_str()) != 0)
    throw BuildError(SystemError("cannot rename the output to", destination_));
  // committed_ is set only after the rename, so a failed rename still lets the destructor remove
  // the temporary; if the folder sync then throws, the renamed file stays in place.
  committed_ = true;
  // The new name is an entry of the folder, which a crash could still lose.
  SyncFolderOf(destination_);
}
