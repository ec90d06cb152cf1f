#include "system/text_file_reader.h"

#include "system/gradual_release.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t ChunkBytes = 64 * 1024;

// The system's own failures sorted by what the user can do about them.
TextFileError SystemFailure(const std::string &what, int error)
{
    const std::string text = what + ": " + std::strerror(error);
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return TextFileError(TextFileFailure::NotFound, text);
    case EACCES:
    case EPERM:
        return TextFileError(TextFileFailure::NoPermission, text);
    case EWOULDBLOCK:
        // Opening a file under another program's lease.
        return TextFileError(TextFileFailure::BeingWritten, text);
    default:
        return TextFileError(TextFileFailure::SystemError, text, error);
    }
}

// A writer opening a leased file makes the kernel send SIGIO to the lease
// holder, and SIGIO's default action ends the process. We never need the
// notice (closing the file ends the lease), so the signal is ignored, unless
// someone has installed a handler of their own.
void IgnoreLeaseBreakSignal()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGIO, &ignore, nullptr);
        }
    });
}

// The first LF, CR or Ctrl-Z in [p, end), or end.
const char *FindBreak(const char *p, const char *end)
{
    for (; p != end; ++p) {
        const char c = *p;
        if (c == '\n' || c == '\r' || c == TextFileReader::CtrlZ) {
            break;
        }
    }
    return p;
}

} // namespace

TextFileReader::TextFileReader(const std::string &path)
{
    // stat() before open(): opening a FIFO or a device could block or have
    // side effects, so only regular files get that far.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw SystemFailure("cannot open " + path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw TextFileError(TextFileFailure::NotRegularFile, "not a regular file: " + path);
    }

    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) {
        throw SystemFailure("cannot open " + path, errno);
    }
    auto fail = [this](const TextFileError &failure) {
        ::close(fd_);
        fd_ = -1;
        throw failure;
    };

    // The name may have been replaced between stat() and open().
    if (::fstat(fd_, &info) != 0) {
        fail(SystemFailure("cannot examine " + path, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        fail(TextFileError(TextFileFailure::NotRegularFile, "not a regular file: " + path));
    }
    // O_NONBLOCK stays: a file on disk reads as without it, and a "regular"
    // file of the kernel's whose read would wait for data (/proc/kmsg) fails
    // instead of holding the caller for good.

    IgnoreLeaseBreakSignal();
    if (::fcntl(fd_, F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN) {
        fail(TextFileError(TextFileFailure::BeingWritten,
                           "file is being written by another program: " + path));
    }
    // Other failures (not the owner, no lease support) leave the file readable,
    // only without keeping writers out.

    fileSize_ = static_cast<std::size_t>(info.st_size);
    modifiedSeconds_ = info.st_mtim.tv_sec;
    modifiedNanoseconds_ = info.st_mtim.tv_nsec;
    changedSeconds_ = info.st_ctim.tv_sec;
    changedNanoseconds_ = info.st_ctim.tv_nsec;
    buffer_.resize(ChunkBytes);
}

void TextFileReader::SetByteLimit(std::size_t bytes)
{
    byteLimit_ = bytes;
    if (fileSize_ > bytes)
        throw TextFileMemoryError(TextFileFailure::TooLarge,
                                  "file larger than the memory it may take");
}

TextFileReader::~TextFileReader()
{
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TextFileReader::Close()
{
    if (fd_ < 0) {
        return;
    }
    const int fd = fd_;
    fd_ = -1;
    // Without a lease (a file of another owner) a writer may have changed the
    // file under the read; what was read is then no map of any moment.
    struct stat info {};
    const bool changed =
        ::fstat(fd, &info) != 0 || static_cast<std::size_t>(info.st_size) != fileSize_ ||
        info.st_mtim.tv_sec != modifiedSeconds_ || info.st_mtim.tv_nsec != modifiedNanoseconds_ ||
        info.st_ctim.tv_sec != changedSeconds_ || info.st_ctim.tv_nsec != changedNanoseconds_ ||
        (atEnd_ && bytesRead_ != fileSize_);
    begin_ = end_ = 0;
    atEnd_ = true;
    // Drop the lease explicitly: a forked child may still share the open file,
    // and the lease would otherwise last until the child closes it too.
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    if (::close(fd) != 0) {
        throw SystemFailure("cannot close file", errno);
    }
    if (changed) {
        throw TextFileError(TextFileFailure::Changed, "file changed while it was read");
    }
}

bool TextFileReader::fillBuffer()
{
    if (atEnd_ || fd_ < 0) {
        return false;
    }
    for (;;) {
        const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        if (got > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(got);
            bytesRead_ += end_;
            stretchDone();
            return true;
        }
        if (got == 0) {
            atEnd_ = true;
            return false;
        }
        if (errno == EAGAIN) {
            throw TextFileError(TextFileFailure::WouldWait, "the file has no data without waiting");
        }
        if (errno != EINTR) {
            throw SystemFailure("cannot read file", errno);
        }
    }
}

bool TextFileReader::Eof()
{
    if (textEnded_) {
        return true;
    }
    if (begin_ == end_ && !fillBuffer()) {
        return true;
    }
    if (buffer_[begin_] == CtrlZ) {
        textEnded_ = true;
    }
    return textEnded_;
}

void TextFileReader::reserveFor(std::string &line, std::size_t extra)
{
    const std::size_t needed = line.size() + extra;
    const std::size_t capacity = line.capacity();
    if (needed <= capacity) {
        return;
    }
    // The old buffer lives on until the new one has its bytes.
    const std::size_t taken = bytesHeld_ + capacity;
    const std::size_t room = taken < byteLimit_ ? byteLimit_ - taken : 0;
    if (needed > room) {
        throw TextFileMemoryError(TextFileFailure::LineTooLarge, "text line too large for memory");
    }

    std::size_t wanted = capacity > line.max_size() / 2 ? line.max_size() : 2 * capacity;
    // The line cannot outgrow the rest of the file; while the file is no larger
    // than it was at opening, that bounds the doubling.
    if (bytesRead_ <= fileSize_) {
        wanted = std::min(wanted, line.size() + (end_ - begin_) + (fileSize_ - bytesRead_));
    }
    wanted = std::clamp(wanted, needed, room);

    // A line of a gigabyte takes a while to move: the caller gets its turns.
    ReserveStringGradually(line, wanted, [this] { stretchDone(); });
}

void TextFileReader::stretchDone()
{
    if (OnStretchRead)
        OnStretchRead();
}

void TextFileReader::ReadLine(std::string &line)
{
    std::string text;
    if (Eof()) {
        line.swap(text);
        return;
    }
    try {
        readLineInto(text);
    } catch (...) {
        // What was read of a huge line goes back in steps too; the read ends
        // anyway, whatever the turns meanwhile throw.
        try {
            ReleaseStringGradually(text, [this] { stretchDone(); });
        } catch (...) {
        }
        throw;
    }
    bytesHeld_ += text.capacity();
    line.swap(text);
}

void TextFileReader::readLineInto(std::string &text)
{
    for (;;) {
        if (begin_ == end_ && !fillBuffer()) {
            break;
        }
        const char *start = buffer_.data() + begin_;
        const char *stop = FindBreak(start, buffer_.data() + end_);
        const auto length = static_cast<std::size_t>(stop - start);
        if (length > 0) {
            reserveFor(text, length);
            text.append(start, length);
        }
        begin_ += length;
        if (begin_ == end_) {
            continue;
        }
        const char c = buffer_[begin_++];
        if (c == '\n') {
            break;
        }
        if (c == CtrlZ) {
            textEnded_ = true;
            break;
        }
        // CR: dropped, the line goes on.
    }

    const std::size_t spare = text.capacity() - text.size();
    if (spare > text.size() / 4 + 64) {
        ReserveStringGradually(text, text.size(), [this] { stretchDone(); });
    }
}
