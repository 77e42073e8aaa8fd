// Where a window-less command writes its one file: checked before the work
// starts with the very names the save will use, written at the end without
// ever leaving half a file, and kept elsewhere when that fails.
#pragma once
#include "OutputFile.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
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

    // A file of the same command that the save must not land on (the same
    // name, a link to it or a hard link of it): checked again as the save
    // starts, since names can change while a capture runs. `shown`: how the
    // refusal names it.
    void Avoid(const std::filesystem::path& name, const std::string& shown);

    // How long a save waits for a FIFO's reader; nobody may ever come.
    std::chrono::milliseconds ReaderWait = DefaultReaderWait;
    static constexpr std::chrono::milliseconds DefaultReaderWait{10000};
    // Answers true once the save should give up waiting (a stop signal).
    std::function<bool()> StopRequested;
    // Readable once a stop is asked (-1: none), so that a wait for a FIFO's
    // reader ends at once even where the signal went to another thread.
    int StopDescriptor = -1;
    // A line for the user while the save waits for a FIFO's reader.
    std::function<void(const std::string&)> Tell;

    // The temporary file's name for a file at `path`: beside it, shortened to
    // what the folder takes.
    static std::filesystem::path TemporaryName(const std::filesystem::path& path, int attempt);
    // The same for the save of process `pid`.
    static std::filesystem::path TemporaryName(const std::filesystem::path& path, pid_t pid,
                                               int attempt);
    // Removes the temporary files that saves of `path` by processes that are
    // gone left behind (a save killed outright); only names of exactly that
    // form, regular files, whose process is not running.
    static void RemoveStaleTemporaries(const std::filesystem::path& path);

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
    // Opens a device, or a FIFO once a reader has it open, within ReaderWait.
    FileError OpenStream(const Resolved& resolved, OutputFile& out) const;
    // Why the save would land on a file it must avoid; empty when it would not.
    std::string SameFileProblem() const;

    std::filesystem::path FName;
    std::vector<std::pair<std::filesystem::path, std::string>> FAvoid;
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
