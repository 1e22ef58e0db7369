#include "document/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace editor {

namespace {

std::string Reason(int error) { return std::strerror(error); }

// A new file gets the permissions the user's umask gives; a replaced file
// keeps its own.
mode_t ModeFor(const std::filesystem::path& target) {
    struct stat existing {};
    if (::stat(target.c_str(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

}  // namespace

AtomicFile::AtomicFile(std::filesystem::path target) : target_(std::move(target)) {}

AtomicFile::~AtomicFile() { Discard(); }

bool AtomicFile::Open(std::string& error) {
    Discard();
    std::string pattern = target_.string() + ".XXXXXX";
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0) {
        error = Reason(errno);
        return false;
    }
    temporary_ = pattern;
    ::fchmod(descriptor, ModeFor(target_));
    file_ = ::fdopen(descriptor, "wb");
    if (file_ == nullptr) {
        error = Reason(errno);
        ::close(descriptor);
        Discard();
        return false;
    }
    return true;
}

bool AtomicFile::Commit(std::string& error) {
    if (file_ == nullptr) {
        error = Reason(EBADF);
        return false;
    }
    // Each step keeps the first failure's reason: a full disk shows in
    // fflush or fsync, a failed fwrite earlier only in the error flag.
    int failure = 0;
    if (std::ferror(file_) != 0) failure = errno != 0 ? errno : EIO;
    if (std::fflush(file_) != 0 && failure == 0) failure = errno;
    if (failure == 0 && ::fsync(::fileno(file_)) != 0) failure = errno;
    if (std::fclose(file_) != 0 && failure == 0) failure = errno;
    file_ = nullptr;
    if (failure == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) failure = errno;
    if (failure != 0) {
        error = Reason(failure);
        Discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void AtomicFile::Discard() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        std::error_code ignored;
        std::filesystem::remove(temporary_, ignored);
        temporary_.clear();
    }
}

}  // namespace editor
