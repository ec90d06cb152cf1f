#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Sequential reading of a text file, one line at a time, with the classic
// DOS-era line rules: LF ends a line, CR is dropped wherever it stands,
// Ctrl-Z ends the text. Bytes are taken as they are (no character set, no
// byte-order mark); NUL and tab are ordinary bytes; lines have no length limit.
//
// Every failure (open, read, close, memory limit) is thrown as TextFileError,
// which tells why as a value; the memory limit as its kind
// TextFileMemoryError.

// Why a file could not be read, as the one who chose it can act on it.
enum class TextFileFailure {
    NotFound,       // no such file or folder on the way
    NoPermission,   // reading it is not allowed
    NotRegularFile, // a folder, FIFO, device or socket
    BeingWritten,   // another program has it open for writing or holds a lease
    WouldWait,      // its data would come only later (/proc/kmsg)
    Changed,        // it changed while it was read
    TooLarge,       // the file is larger than the memory allowed
    LineTooLarge,   // a line would outgrow the memory allowed
    TooManyLines,   // more lines than the reader's caller takes
    LineTooLong,    // a line longer than the reader's caller takes
    SystemError,    // anything else the system reports, with its errno
};

class TextFileError : public std::runtime_error {
public:
    TextFileError(TextFileFailure failure, const std::string &what, int systemError = 0)
        : std::runtime_error(what), failure_(failure), systemError_(systemError)
    {
    }
    TextFileFailure Failure() const { return failure_; }
    // The errno of a SystemError, 0 for the others.
    int SystemErrorNumber() const { return systemError_; }

private:
    TextFileFailure failure_;
    int systemError_;
};

// The file, or what has been read of it, would not fit in the memory allowed.
class TextFileMemoryError : public TextFileError {
public:
    using TextFileError::TextFileError;
};

class TextFileReader {
public:
    enum : char { CtrlZ = '\x1A' };

    // Opens an existing regular file for reading only. A name that is not a
    // regular file (folder, FIFO, device) fails at once without blocking, and
    // so does a read that would wait for data to come (/proc/kmsg), or the
    // opening of a file another program holds a lease on.
    // While the file is open, other processes may read it but writers wait
    // (a read lease); a file that another process holds open for writing
    // cannot be opened.
    explicit TextFileReader(const std::string &path);
    ~TextFileReader();

    TextFileReader(const TextFileReader &) = delete;
    TextFileReader &operator=(const TextFileReader &) = delete;

    // Caps the bytes that all lines read so far may hold in memory together
    // (counted by the capacity of the strings handed out), with the line
    // being read, whose old and new buffer count together while it grows.
    // Exceeding it throws TextFileMemoryError before the memory is taken; a
    // file larger than the cap is refused at once, unread. Unlimited by
    // default.
    void SetByteLimit(std::size_t bytes);

    // Called after each stretch of the file is read (some tens of kilobytes),
    // and of a long line moved to a larger buffer or given back, so that a
    // caller can keep a window responsive or give up; whatever it throws ends
    // the read.
    std::function<void()> OnStretchRead;

    // True when no byte is left, when the next line starts with Ctrl-Z, or
    // after a Ctrl-Z inside a line (the text ends there).
    bool Eof();

    // Replaces `line` with the next line's bytes and moves past its LF.
    void ReadLine(std::string &line);

    // Closes the file; throws if closing fails, or if the file changed while
    // it was read (its size or modification time, or fewer bytes than it had
    // when it was opened). The destructor closes too, silently.
    void Close();

private:
    bool fillBuffer();
    void readLineInto(std::string &text);
    void reserveFor(std::string &line, std::size_t extra);
    void stretchDone();

    int fd_ = -1;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
    bool textEnded_ = false;
    std::size_t byteLimit_ = static_cast<std::size_t>(-1);
    std::size_t bytesHeld_ = 0;
    std::size_t fileSize_ = 0;      // at opening; bounds the growth of long lines
    long long modifiedSeconds_ = 0; // at opening
    long modifiedNanoseconds_ = 0;
    // The inode's change time: a writer that puts the modification time back
    // cannot put this back.
    long long changedSeconds_ = 0;
    long changedNanoseconds_ = 0;
    std::size_t bytesRead_ = 0; // from the file so far
};
