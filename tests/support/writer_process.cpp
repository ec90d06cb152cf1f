/*
 * Forks a child that opens the file and reports the outcome through one pipe, then blocks on a
 * second until the destructor closes it. The constructor waits for the report, so the file is
 * already held when it returns.
 */
#include "support/writer_process.h"

#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

WriterProcess::WriterProcess(const std::string &path)
{
    int ready[2];
    int release[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0)
        throw std::runtime_error("fork");
    if (pid_ == 0) {
        // Only async-signal-safe calls in the child of a threaded parent.
        close(ready[0]);
        // With its own copy open, the child would never see the end of this pipe.
        close(release[1]);
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        const char state = fd >= 0 ? 'y' : 'n';
        if (write(ready[1], &state, 1) != 1)
            _exit(1);
        char ignored;
        while (read(release[0], &ignored, 1) > 0) {
        }
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    release_ = release[1];
    char state = 'n';
    const bool told = read(ready[0], &state, 1) == 1;
    close(ready[0]);
    if (!told || state != 'y')
        throw std::runtime_error("the writer could not open " + path);
}

WriterProcess::~WriterProcess()
{
    // Must precede waitpid(), or both processes wait forever.
    close(release_);
    int status = 0;
    waitpid(pid_, &status, 0);
}
