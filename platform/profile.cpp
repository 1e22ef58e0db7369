/*
 * Keeps the program's settings in an INI file through QSettings, and the list of recently opened
 * files on top of that. The constructor checks the path first and creates the QSettings object
 * only for a usable one; without it, reads give their fallback and writes return false.
 * WriteString and RemoveKey end in Flush, so their result tells whether the change reached the
 * file. RecentFileList works in memory and touches the profile only in Load and Save.
 */
#include "profile.h"

#include <QSettings>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// QSettings splits at the slash: "Tools" and "0" become "Tools/0", the key 0 under [Tools].
QString KeyPath(std::string_view section, std::string_view key) {
    return QString::fromUtf8(section.data(), static_cast<qsizetype>(section.size())) + '/' +
           QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

QString ToQString(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Empty when path is missing or a regular file; else what it is instead.
// Opening without blocking: a FIFO with no writer would wait for one.
std::string NotRegular(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Zeroed, so that if fstat fails the mode matches no file type and the path is reported as not
    // a regular file.
    struct stat info {};
    // The open also fails for things such as a socket, which stat then tells apart. When stat
    // fails too, the path counts as usable.
    if (fd < 0) {
        // Missing, or a regular file we may not read: the settings handle those.
        return ::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)
                   ? path.string() + " is not a regular file"
                   : std::string();
    }
    // Asks about the file just opened, not the path, which could name something else by now.
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (regular) return {};
    return S_ISDIR(info.st_mode) ? path.string() + " is a directory, not a file"
                                 : path.string() + " is not a regular file";
}

}  // namespace

Profile::Profile(const std::filesystem::path& file) : file_(file), problem_(NotRegular(file)) {
    // Keeps the rule that settings_ is null exactly when problem_ has text; the methods below rely
    // on it.
    if (problem_.empty())
        settings_ = std::make_unique<QSettings>(QString::fromStdString(file.string()),
                                                QSettings::IniFormat);
}

// Defined here because the unique_ptr needs the complete QSettings type, which the header only
// declares.
Profile::~Profile() = default;

std::filesystem::path Profile::UserPath() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::filesystem::path(base.toStdString()) / "Plexa" / "Plexa.ini";
}

std::filesystem::path Profile::InstalledDefaultPath() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An empty path does not exist, so InstallDefault given this result copies nothing.
    if (ec) return {};
    // lexically_normal folds the ".." in the text alone, without looking at the disk:
    // /opt/x/bin/../share becomes /opt/x/share.
    return (exe.parent_path() / ".." / PLEXA_DATA_DIR / "Plexa.ini").lexically_normal();
}

bool Profile::InstallDefault(const std::filesystem::path& userFile,
                             const std::filesystem::path& defaultFile) {
    std::error_code ec;
    // Whatever already stands at the user's path is left alone.
    if (std::filesystem::exists(userFile, ec)) return true;
    if (!std::filesystem::exists(defaultFile, ec) || !NotRegular(defaultFile).empty()) return false;
    std::filesystem::create_directories(userFile.parent_path(), ec);
    // Overwrites `ec` from the step before: if the directory could not be made, the copy fails as
    // well and reports it. Without an overwrite option, copy_file also fails rather than replace a
    // file that has appeared in the meantime.
    std::filesystem::copy_file(defaultFile, userFile, ec);
    return !ec;
}

std::string Profile::GetString(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
    if (!settings_) return std::string(fallback);
    const QVariant value = settings_->value(KeyPath(section, key));
    if (!value.isValid()) return std::string(fallback);
    // An unquoted value with commas reads back as a list; the profile's
    // values are plain text, so it is joined again.
    if (value.typeId() == QMetaType::QStringList) {
        // For example, `a,b` comes back as the list a and b and is returned as "a,b".
        return value.toStringList().join(',').toStdString();
    }
    return value.toString().toStdString();
}

int Profile::GetInt(std::string_view section, std::string_view key, int fallback) const {
    // Tested apart from the value, so that an existing key with empty text gives 0 and not the
    // fallback.
    if (!HasKey(section, key)) return fallback;
    const std::string text = GetString(section, key);
    std::size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    // from_chars accepts a minus sign but no plus.
    if (start < text.size() && text[start] == '+') ++start;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // Text after the number is ignored: "12px" gives 12. "abc" and numbers too large for an int
    // give 0.
    return ec == std::errc{} ? value : 0;
}

bool Profile::HasKey(std::string_view section, std::string_view key) const {
    return settings_ && settings_->contains(KeyPath(section, key));
}

bool Profile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (!settings_) return false;
    settings_->setValue(KeyPath(section, key), ToQString(value));
    return Flush();
}

bool Profile::WriteInt(std::string_view section, std::string_view key, int value) {
    return WriteString(section, key, std::to_string(value));
}

bool Profile::RemoveKey(std::string_view section, std::string_view key) {
    if (!settings_) return false;
    settings_->remove(KeyPath(section, key));
    return Flush();
}

// Callers check settings_ first, as it is used here without a test.
bool Profile::Flush() {
    std::error_code ec;
    // QSettings needs the directory in place to write the file. A failure here is not examined,
    // since it shows up in the status after sync.
    std::filesystem::create_directories(file_.parent_path(), ec);
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

// From A, B, C, D, adding C gives C, A, B, D, and adding E gives E, A, B, C. Paths are compared as
// plain text, so two spellings of one file count as two entries. `path` must not point into this
// list's own entries, because the erase comes before the copy.
void RecentFileList::Add(std::string_view path) {
    if (path.empty()) return;
    const auto same = std::find(entries_.begin(), entries_.end(), path);
    if (same != entries_.end()) entries_.erase(same);
    entries_.insert(entries_.begin(), std::string(path));
    if (entries_.size() > kCapacity) entries_.resize(kCapacity);
}

// Changes only the list in memory; Save carries it to the profile.
bool RecentFileList::Remove(std::size_t index) {
    if (index >= entries_.size()) return false;
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

void RecentFileList::Load(const Profile& profile) {
    entries_.clear();
    for (std::size_t i = 1; i <= kCapacity; ++i) {
        std::string path = profile.GetString(kSection, "File" + std::to_string(i));
        // Stops at the first gap: with File1 and File3 but no File2, only File1 is read.
        if (path.empty()) break;
        entries_.push_back(std::move(path));
    }
}

bool RecentFileList::Save(Profile& profile) const {
    bool ok = true;
    // Goes through every slot up to the capacity, not just the used ones, so that keys left from a
    // longer list are removed and do not return at the next Load.
    for (std::size_t i = 0; i < kCapacity; ++i) {
        const std::string key = "File" + std::to_string(i + 1);
        // The write stands before `&& ok`, so the remaining slots are still written after one has
        // failed.
        ok = (i < entries_.size() ? profile.WriteString(kSection, key, entries_[i])
                                  : profile.RemoveKey(kSection, key)) &&
             ok;
    }
    return ok;
}

}  // namespace platform
