// builder/io: the builder's file access and its one error type.
//
// File access for the builder: read-only mappings of whole files (the input
// archive, the stub, the finished output for the read-back) and the output
// file, which is written under a temporary name beside its destination and
// renamed into place only after it has been checked. Until Commit() runs, the
// destructor removes the temporary file, so a refusal or a failure leaves
// nothing behind and an existing file of the same name untouched.
//
// Appended bytes gather in memory and go to the file a megabyte at a time: a
// folder of many small files would otherwise cost several system calls per
// entry.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

class MappedFile {
 public:
  explicit MappedFile(const std::string& path);
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const uint8_t* data() const { return data_; }
  uint64_t size() const { return size_; }

 private:
  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
};

// Reads a whole (small) file into memory.
std::string ReadSmallFile(const std::string& path, uint64_t limit);

// Syncs the folder that holds path, so that a name just made or renamed in
// it survives a crash.
void SyncFolderOf(const std::string& path);

class OutputFile {
 public:
  explicit OutputFile(const std::string& destination);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Appends at the current end; position() is where the next byte goes.
  // The bytes may stay in memory until a call below needs them in the file.
  void Write(const void* data, size_t length);
  void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
  // Reads length bytes written before, at offset.
  void ReadAt(uint64_t offset, void* data, size_t length);
  // Overwrites bytes already written (or extends the file).
  void WriteAt(uint64_t offset, const void* data, size_t length);
  // Drops everything from offset on (used when a stored copy replaces a
  // deflated one that did not pay off).
  void TruncateTo(uint64_t offset);
  uint64_t position() const { return position_; }
  // The temporary file, holding everything written so far: for whatever
  // opens it by name.
  const std::string& temporaryPath();

  // Flushes, makes the file executable, syncs it (the file then under the
  // temporary name: the signed one after signing), renames it to its
  // destination and syncs the folder.
  void Commit();

 private:
  void Flush();  // puts pending_ into the file
  void WriteToFile(uint64_t offset, const void* data, size_t length);

  std::string destination_;
  std::string tempPath_;
  int fd_ = -1;
  uint64_t position_ = 0;
  std::string pending_;  // the last bytes appended (up to position_), not yet in the file
  bool committed_ = false;
};
