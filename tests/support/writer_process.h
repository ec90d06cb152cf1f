#pragma once

#include <string>
#include <sys/types.h>

// Another process that holds a file open for writing for as long as this
// object lives.
class WriterProcess {
public:
    explicit WriterProcess(const std::string &path);
    ~WriterProcess();
    WriterProcess(const WriterProcess &) = delete;
    WriterProcess &operator=(const WriterProcess &) = delete;

private:
    pid_t pid_ = -1;
    int release_ = -1; // closing it lets the child end
};

// Another process that holds a write lease on a file for as long as this
// object lives, or until Release(): whoever else opens the file waits until
// the lease is given up (or the kernel breaks it after
// /proc/sys/fs/lease-break-time, 45 s by default). Reading the file's content
// blocks as reading /proc/kmsg does; looking at its name or its stat() does not.
class LeaseHolderProcess {
public:
    explicit LeaseHolderProcess(const std::string &path);
    ~LeaseHolderProcess();
    LeaseHolderProcess(const LeaseHolderProcess &) = delete;
    LeaseHolderProcess &operator=(const LeaseHolderProcess &) = delete;

    // Gives the lease up and waits for the process to end; also from another
    // thread, while nothing else uses the object.
    void Release();

private:
    pid_t pid_ = -1;
    int release_ = -1; // closing it lets the child end
};
