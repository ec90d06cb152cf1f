#pragma once

#include <string>
#include <sys/types.h>

// Another process that holds a file in some way for as long as this object
// lives, or until Release(). `hold(path)` runs in the child, with only
// async-signal-safe calls, and tells whether it holds the file; a child that
// cannot is an error here (std::runtime_error with `failure` and the path).
class FileHolderProcess {
public:
    using Hold = bool (*)(const char *path);
    FileHolderProcess(const std::string &path, Hold hold, const char *failure);
    ~FileHolderProcess();
    FileHolderProcess(const FileHolderProcess &) = delete;
    FileHolderProcess &operator=(const FileHolderProcess &) = delete;

    // Lets go of the file and waits for the process to end; also from
    // another thread, while nothing else uses the object.
    void Release();

private:
    pid_t pid_ = -1;
    int release_ = -1; // closing it lets the child end
};

// Another process that holds a file open for writing.
class WriterProcess : public FileHolderProcess {
public:
    explicit WriterProcess(const std::string &path);
};

// Another process that holds a write lease on a file: whoever else opens the
// file waits until the lease is given up (or the kernel breaks it after
// /proc/sys/fs/lease-break-time, 45 s by default). Reading the file's content
// blocks as reading /proc/kmsg does; looking at its name or its stat() does not.
class LeaseHolderProcess : public FileHolderProcess {
public:
    explicit LeaseHolderProcess(const std::string &path);
};
