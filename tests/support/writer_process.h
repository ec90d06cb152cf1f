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
