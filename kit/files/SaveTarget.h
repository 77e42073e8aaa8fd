// Where a window-less command writes its one file: checked before the work
// starts with the very names the save will use, written at the end without
// ever leaving half a file, and kept elsewhere when that fails.
#pragma once
#include "OutputFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class SaveTarget {
public:
    // What a name stands for once links are followed.
    enum class Kind {
        NewFile,     // nothing there yet: made through a temporary file
        RegularFile, // replaced whole through a temporary file beside it
        Stream,      // a character device or FIFO: written directly, never replaced
    };

    // name: as the user gave it; a backslash is an ordinary character.
    explicit SaveTarget(const std::filesystem::path& name);

    // Empty when a save could go ahead now, otherwise why not. Makes and
    // removes the save's own temporary file; opens no device or FIFO.
    std::string Problem() const;
    Kind TargetKind() const;

    // Writes the file: `write` is given the file to fill. A regular file keeps
    // its owner and mode, less any set-user/group-ID bit.
    FileError Save(const std::function<void(OutputFile&)>& write) const;

    // Called with the temporary file's name once it exists and with an empty
    // name once it is gone, so that a signal can remove it.
    std::function<void(const std::filesystem::path&)> OnTemporary;

    // The temporary file's name for a file at `path`: beside it, shortened to
    // what the folder takes.
    static std::filesystem::path TemporaryName(const std::filesystem::path& path, int attempt);

private:
    struct Resolved {
        Kind kind = Kind::NewFile;
        std::filesystem::path path; // the file itself, links followed
        unsigned mode = 0, owner = 0, group = 0;
        std::string problem;
    };
    Resolved Resolve() const;
    FileError Replace(const Resolved& resolved,
                      const std::function<void(OutputFile&)>& write) const;

    std::filesystem::path FName;
};

// Writes a new file holding what `write` gives in the first folder that takes
// it, named after `stem` with the extension given; its name, or nothing with
// the last failure's reason in `why`. `writing` is told the file's name while
// it is incomplete, and an empty name after.
std::optional<std::filesystem::path>
SaveInFirstFolder(const std::vector<std::filesystem::path>& folders, const std::string& stem,
                  const std::string& extension, const std::function<void(OutputFile&)>& write,
                  std::string& why,
                  const std::function<void(const std::filesystem::path&)>& writing = {});
