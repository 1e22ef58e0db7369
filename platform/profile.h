#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace platform {

// The program's profile: an initialisation file of sections and keys
// ("Run"/"First", "Tools"/"0", "Palette"/"0", ...), read and written through
// QSettings in INI format. Values are text; numbers are written as decimal
// text. Writes reach the file at once.
class Profile {
   public:
    // The file need not exist; it is made by the first write. A path that
    // names something other than a regular file (a FIFO, a device, a
    // directory) is never opened for reading, which could block: the
    // profile is then empty, refuses every write and says why in Problem().
    explicit Profile(const std::filesystem::path& file);
    ~Profile();
    Profile(const Profile&) = delete;
    Profile& operator=(const Profile&) = delete;

    // `<user configuration directory>/Plexa/Plexa.ini` (XDG_CONFIG_HOME).
    static std::filesystem::path UserPath();
    // The default profile installed with the program:
    // `<directory of the running program>/../share/plexa/Plexa.ini`.
    static std::filesystem::path InstalledDefaultPath();
    // Copies the installed default to `userFile` when the user has no profile
    // yet, so a fresh install starts with the default tools; a default that
    // is not a regular file is not copied. True when `userFile` exists
    // afterwards.
    static bool InstallDefault(const std::filesystem::path& userFile,
                               const std::filesystem::path& defaultFile);

    const std::filesystem::path& File() const { return file_; }
    // Empty when the file is usable; else what is wrong with it, naming it.
    const std::string& Problem() const { return problem_; }

    // `fallback` when the key is missing.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view fallback = {}) const;
    // `fallback` when the key is missing; otherwise the leading decimal
    // number of its text (optional sign), 0 when there is none.
    int GetInt(std::string_view section, std::string_view key, int fallback) const;
    bool HasKey(std::string_view section, std::string_view key) const;

    // False when the file cannot be written.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);
    bool WriteInt(std::string_view section, std::string_view key, int value);
    bool RemoveKey(std::string_view section, std::string_view key);

   private:
    bool Flush();

    std::filesystem::path file_;
    std::string problem_;
    std::unique_ptr<QSettings> settings_;  // null when the file is not usable
};

// The recent-file list: the last files opened, newest first, at most four,
// kept in the profile's "Recent File List" section as "File1" to "File4".
class RecentFileList {
   public:
    static constexpr std::size_t kCapacity = 4;
    static constexpr std::string_view kSection = "Recent File List";

    // Puts `path` first, dropping an older entry of the same path and the
    // oldest entry beyond the capacity. Empty paths are ignored.
    void Add(std::string_view path);
    // False when there is no entry at `index`.
    bool Remove(std::size_t index);
    const std::vector<std::string>& Entries() const { return entries_; }

    // Reads "File1", "File2", ... up to the first missing or empty key.
    void Load(const Profile& profile);
    bool Save(Profile& profile) const;

   private:
    std::vector<std::string> entries_;
};

}  // namespace platform
