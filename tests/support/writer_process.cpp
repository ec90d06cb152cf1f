#include "support/writer_process.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

FileHolderProcess::FileHolderProcess(const std::string &path, Hold hold, const char *failure)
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
        // Another holder's pipe left open here would keep that one from ever
        // hearing its release.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != ready[1] && fd != release[0])
                close(fd);
        }
        const char state = hold(path.c_str()) ? 'y' : 'n';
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
    if (!told || state != 'y') {
        Release();
        throw std::runtime_error(failure + path);
    }
}

FileHolderProcess::~FileHolderProcess()
{
    Release();
}

void FileHolderProcess::Release()
{
    if (release_ < 0)
        return;
    close(release_);
    release_ = -1;
    int status = 0;
    waitpid(pid_, &status, 0);
}

WriterProcess::WriterProcess(const std::string &path)
    : FileHolderProcess(
          path, [](const char *file) { return open(file, O_WRONLY | O_APPEND) >= 0; },
          "the writer could not open ")
{
}

LeaseHolderProcess::LeaseHolderProcess(const std::string &path)
    : FileHolderProcess(
          path,
          [](const char *file) {
              // The kernel tells the holder of a lease that someone waits
              // with SIGIO, which would end it: the lease is to be held, not
              // given up.
              signal(SIGIO, SIG_IGN);
              const int fd = open(file, O_RDONLY);
              return fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
          },
          "no write lease could be taken on ")
{
}
