#include "system/numbered_claim.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

NumberedClaim::NumberedClaim(std::string_view key, int count)
{
    for (int number = 0; number < count; ++number) {
        const std::string name = std::string(key) + '-' + std::to_string(number);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The abstract namespace: a name after a leading zero byte.
        if (name.size() + 1 > sizeof(address.sun_path))
            return;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
        const int held = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (held < 0)
            return;
        if (bind(held, reinterpret_cast<const sockaddr *>(&address), length) == 0) {
            socket_ = held;
            number_ = number;
            return;
        }
        const int failure = errno;
        close(held);
        // Anything but a name in use: such names cannot be had here at all.
        if (failure != EADDRINUSE)
            return;
    }
}

NumberedClaim::~NumberedClaim()
{
    if (socket_ >= 0)
        close(socket_);
}
