// The files a save writes: a handle holder that keeps the system's reason for
// a failure, and a buffered text writer.
#pragma once
#include <QString>

#include <filesystem>
#include <string>
#include <string_view>

// Why a file operation failed: the system's error number and its text, taken
// where the failing call was made.
struct FileError {
    int Code = 0;
    QString Text;
    bool Failed() const { return Code != 0 || !Text.isEmpty(); }
    static FileError FromErrno(int code);
};

// A file handle holder: opens with the access and creation mode given at construction.
class InOutFile {
public:
    enum class Access { Read, Write };
    enum class Creation {
        OpenExisting,
        CreateAlways, // created, or emptied when it exists
        CreateNew,    // fails when the name exists
    };

    InOutFile(Access desiredAccess, Creation creationMode);
    virtual ~InOutFile();
    InOutFile(const InOutFile&) = delete;
    InOutFile& operator=(const InOutFile&) = delete;

    // Remembers the name and opens the file; returns whether it is open.
    // nonBlocking: the open itself does not wait (a FIFO without a reader
    // fails with ENXIO); reads and writes wait as usual.
    bool Open(const std::filesystem::path& fileName, bool nonBlocking = false);
    // Closes the handle; false when the system reported a failure on closing.
    bool Close();
    bool IsOpen() const { return FOpen; }
    const std::filesystem::path& FileName() const { return FFileName; }
    int Handle() const { return FHandle; }
    // The first failure since opening (none when all went well).
    const FileError& Error() const { return FError; }

protected:
    void Fail(int code);

private:
    Access FDesiredAccess;
    Creation FCreationMode;
    int FHandle = -1;
    std::filesystem::path FFileName;
    bool FOpen = false;
    FileError FError;
};

// A text file written through a buffer that goes out in pieces of at least
// 512 characters and at every completed line.
class OutputFile : public InOutFile {
public:
    static constexpr std::size_t BufferSize = 512;

    explicit OutputFile(Creation creationMode = Creation::CreateAlways);
    ~OutputFile() override;

    void Write(std::string_view text) {
        FBuffer.append(text);
        if (FBuffer.size() >= BufferSize)
            Flush();
    }
    void WriteLine(std::string_view text);
    // Writes the buffer at the end of the file; the buffer is emptied, open or not.
    void Flush();
    // Flushes, commits the file to disk and closes it; false when anything failed.
    bool Close();

private:
    std::string FBuffer;
};
