#pragma once

#include <string>
#include <string_view>

// The lowest number from 0 to `count` - 1 that no living process holds under
// `key`, held by this one for as long as the claim lives: a socket bound to
// a name of Linux's abstract namespace (key and number), which the kernel
// gives up with the process however it ends, so that no number stays taken
// by a crash. Binding a name is atomic: two claims made at once never get
// the same number. Nothing waits, and no file is written.
class NumberedClaim {
public:
    NumberedClaim(std::string_view key, int count);
    ~NumberedClaim();
    NumberedClaim(const NumberedClaim &) = delete;
    NumberedClaim &operator=(const NumberedClaim &) = delete;

    // The number claimed; -1 when all were taken or the system has no such
    // sockets.
    int Number() const { return number_; }

private:
    int socket_ = -1;
    int number_ = -1;
};
