#pragma once

#include <cstdio>
#include <filesystem>
#include <string>

namespace editor {

// A file written in full or not at all: the bytes go to a temporary file
// beside the target, which replaces the target only in Commit, after every
// byte has reached the disk. Until then the old file stays as it was; a
// writer that is destroyed without Commit removes its temporary file.
class AtomicFile {
   public:
    explicit AtomicFile(std::filesystem::path target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False with the reason in `error` when the temporary file cannot be made.
    bool Open(std::string& error);
    // The open temporary file (binary); the writer owns it.
    std::FILE* File() const { return file_; }
    // Flushes, syncs and closes the temporary file and renames it onto the
    // target. False with the reason when any write failed; the target is
    // then untouched and the temporary file gone.
    bool Commit(std::string& error);

   private:
    void Discard();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* file_ = nullptr;
};

}  // namespace editor
