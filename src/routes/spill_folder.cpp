#include "spill_folder.h"

#include "system/open_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
// Written and dropped in stretches of this size: a turn for the caller
// between them, and few calls into the kernel.
constexpr std::size_t Stretch = std::size_t{32} * MiB;
// Pages read are let go a MiB at a time: a call into the kernel for each
// is nothing beside the reading.
constexpr std::size_t DropStretch = MiB;

std::string Reason(int error)
{
    return std::strerror(error);
}

std::string InMiB(std::uint64_t bytes)
{
    return std::to_string((bytes + MiB - 1) / MiB) + " MiB";
}

} // namespace

SpilledWords &SpilledWords::operator=(SpilledWords &&other) noexcept
{
    if (this != &other) {
        reset();
        folder_ = std::exchange(other.folder_, nullptr);
        words_ = std::exchange(other.words_, nullptr);
        size_ = std::exchange(other.size_, 0);
        dropped_ = std::exchange(other.dropped_, 0);
    }
    return *this;
}

void SpilledWords::readThrough(std::size_t end)
{
    auto *begin = reinterpret_cast<char *>(const_cast<std::uint64_t *>(words_));
    if (end >= size_) {
        // Read to the end: every page goes, the mapping's last one too, and
        // a read from the start again lets go as it goes.
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        if (size_ > 0)
            ::madvise(begin, (bytes() + page - 1) / page * page, MADV_DONTNEED);
        dropped_ = 0;
        return;
    }
    // A whole MiB at a time: the mapping starts on a page.
    const std::size_t through = end * sizeof(std::uint64_t) / DropStretch * DropStretch;
    if (through <= dropped_)
        return;
    ::madvise(begin + dropped_, through - dropped_, MADV_DONTNEED);
    dropped_ = through;
}

void SpilledWords::reset() noexcept
{
    if (folder_ == nullptr)
        return;
    if (size_ > 0)
        ::munmap(const_cast<std::uint64_t *>(words_), bytes());
    folder_->giveBack(bytes());
    folder_ = nullptr;
    words_ = nullptr;
    size_ = 0;
    dropped_ = 0;
}

SpillFolder::SpillFolder(std::string path, std::uint64_t allowed, std::uint64_t sharers)
    : path_(std::move(path))
{
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0)
        throw std::runtime_error("cannot open the folder for layers " + path_ + ": " +
                                 Reason(errno));
    if (!S_ISDIR(info.st_mode))
        throw std::runtime_error("the folder for layers " + path_ + " is not a folder");
    if (::access(path_.c_str(), W_OK | X_OK) != 0)
        throw std::runtime_error("cannot write in the folder for layers " + path_ + ": " +
                                 Reason(errno));
    struct statvfs disk {};
    if (::statvfs(path_.c_str(), &disk) != 0)
        throw std::runtime_error("cannot read the free space of " + path_ + ": " + Reason(errno));
    const std::uint64_t free = static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
    budget_ = (free - free / 20) / std::max<std::uint64_t>(1, sharers);
    if (allowed > 0)
        budget_ = std::min(budget_, allowed);
}

void SpillFolder::throwFull(std::uint64_t bytes) const
{
    throw Full("no room for a layer of " + InMiB(bytes) + " in the folder for layers " + path_ +
               " (" + InMiB(used()) + " of its " + InMiB(budget_) + " in use)");
}

SpilledWords SpillFolder::write(const std::uint64_t *words, std::size_t count,
                                const std::function<void()> &tick)
{
    const std::uint64_t bytes = count * sizeof(std::uint64_t);
    if (count == 0)
        return SpilledWords(*this, nullptr, 0);
    // Charged before it is written: the file and its share go together.
    for (std::uint64_t used = used_.load();;) {
        if (used > budget_ || bytes > budget_ - used)
            throwFull(bytes);
        if (used_.compare_exchange_weak(used, used + bytes))
            break;
    }
    struct Charge {
        SpillFolder &folder;
        std::uint64_t bytes;
        bool kept = false;
        ~Charge()
        {
            if (!kept)
                folder.giveBack(bytes);
        }
    } charge{*this, bytes};

    std::string pattern = path_ + "/cestomer-layer-XXXXXX";
    OpenFile file{::mkostemp(pattern.data(), O_CLOEXEC)};
    if (file.fd < 0)
        throw std::runtime_error("cannot make a file for a layer in " + path_ + ": " +
                                 Reason(errno));
    // Gone from the folder at once: the open file and its mapping keep it
    // alive as long as they need it, and nothing is left behind.
    ::unlink(pattern.data());
    // The whole file's room taken first: a disk that fills halfway would
    // leave a file cut short.
    const int room = ::posix_fallocate(file.fd, 0, static_cast<off_t>(bytes));
    if (room == ENOSPC || room == EDQUOT || room == EFBIG)
        throwFull(bytes);
    const auto *from = reinterpret_cast<const char *>(words);
    for (std::uint64_t done = 0; done < bytes;) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, Stretch));
        const ssize_t wrote = ::pwrite(file.fd, from + done, piece, static_cast<off_t>(done));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && (errno == ENOSPC || errno == EDQUOT))
            throwFull(bytes);
        if (wrote <= 0)
            throw std::runtime_error("cannot write a layer to " + path_ + ": " +
                                     Reason(wrote < 0 ? errno : EIO));
        done += static_cast<std::uint64_t>(wrote);
        tick();
    }
    void *mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, file.fd, 0);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("cannot read back a layer from " + path_ + ": " + Reason(errno));
    // Read mostly in order, and once.
    ::madvise(mapped, bytes, MADV_SEQUENTIAL);
    charge.kept = true;
    written_.fetch_add(bytes);
    return SpilledWords(*this, static_cast<const std::uint64_t *>(mapped), count);
}
