#pragma once

#include <unistd.h>

// A file descriptor closed on the way out.
struct OpenFile {
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
