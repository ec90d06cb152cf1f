/*
 * Keeps finished passes in a text file, one line per pass, with a copy in memory that lookups
 * read. The constructor creates the file if needed, drops a last line without its end and turns
 * every other line into a pass, throwing at the first that does not parse. After that, find
 * searches memory alone, while add puts the new line on disk before it extends memory. LineOf and
 * PassOf are the two halves of one format and have to change together, or files already written
 * are refused on opening.
 */
#include "finished_passes.h"

#include "system/open_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char *Mark = "cestomer-count pass";

[[noreturn]] void Fail(const std::string &path, const std::string &what)
{
    throw std::runtime_error("the file of finished passes " + path + ": " + what);
}

std::string Numbers(const std::vector<std::uint64_t> &values)
{
    std::string text;
    for (const std::uint64_t value : values) {
        if (!text.empty())
            text += ',';
        text += std::to_string(value);
    }
    return text;
}

// Decimal numbers between commas; none at all for a pass that keeps the
// bound alone.
std::optional<std::vector<std::uint64_t>> ParseNumbers(const std::string &text)
{
    std::vector<std::uint64_t> values;
    std::size_t at = 0;
    while (at < text.size()) {
        // The last number has no comma after it, so the search's npos is brought down to the
        // text's length. For "5,7" the commas are taken at 1 and 3, and the walk ends with at = 4.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string number = text.substr(at, comma - at);
        char *end = nullptr;
        errno = 0;
        const unsigned long long value = std::strtoull(number.c_str(), &end, 10);
        // strtoull accepts a minus sign and wraps the value round, and it reports overflow through
        // errno alone, so both are checked here.
        if (number.empty() || number[0] == '-' || *end != '\0' || errno != 0)
            return std::nullopt;
        values.push_back(value);
        at = comma + 1;
    }
    // The loop ends right after a trailing comma without seeing the empty number behind it: "5,"
    // would otherwise read as the single value 5.
    if (!text.empty() && text.back() == ',')
        return std::nullopt;
    return values;
}

// For map 255, from the goal, primes 5 and 7, residues 3 and 0 and no bound, the line ends in
// "map=00000000000000ff from=goal primes=5,7 residues=3,0 bound=none".
std::string LineOf(const FinishedPasses::Pass &pass)
{
    char digest[24];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(pass.key.map));
    std::string bound = "none";
    if (pass.bound) {
        char text[40];
        // Seventeen significant digits bring back exactly the same double when the text is read
        // again.
        std::snprintf(text, sizeof text, "%.17g", *pass.bound);
        bound = text;
    }
    return std::string(Mark) + " map=" + digest +
           " from=" + (pass.key.fromGoal ? "goal" : "start") +
           " primes=" + Numbers(pass.key.primes) + " residues=" + Numbers(pass.residues) +
           " bound=" + bound + '\n';
}

// A pass from its line, or none where the line is no pass.
std::optional<FinishedPasses::Pass> PassOf(const std::string &line)
{
    if (line.rfind(Mark, 0) != 0)
        return std::nullopt;
    // The mark itself holds a space, so it is cut off before the rest is split at white space.
    std::istringstream fields(line.substr(std::strlen(Mark)));
    std::string map, from, primes, residues, bound, extra;
    // Exactly five fields have to follow; an empty list still counts as one, because its "primes="
    // remains.
    if (!(fields >> map >> from >> primes >> residues >> bound) || (fields >> extra))
        return std::nullopt;
    // Gives what follows "name=", which may be empty, or nothing when the field has another name.
    // The fields are therefore accepted only in the order LineOf writes them.
    const auto value = [](const std::string &field,
                          const char *name) -> std::optional<std::string> {
        const std::string prefix = std::string(name) + '=';
        if (field.rfind(prefix, 0) != 0)
            return std::nullopt;
        return field.substr(prefix.size());
    };
    FinishedPasses::Pass pass;
    const auto digest = value(map, "map");
    const auto direction = value(from, "from");
    const auto primeList = value(primes, "primes");
    const auto residueList = value(residues, "residues");
    const auto boundText = value(bound, "bound");
    if (!digest || !direction || !primeList || !residueList || !boundText || digest->size() != 16)
        return std::nullopt;
    char *end = nullptr;
    pass.key.map = std::strtoull(digest->c_str(), &end, 16);
    if (*end != '\0' || (*direction != "start" && *direction != "goal"))
        return std::nullopt;
    pass.key.fromGoal = *direction == "goal";
    const auto primeValues = ParseNumbers(*primeList);
    const auto residueValues = ParseNumbers(*residueList);
    if (!primeValues || !residueValues || primeValues->size() != residueValues->size())
        return std::nullopt;
    pass.key.primes = *primeValues;
    pass.residues = *residueValues;
    for (std::size_t i = 0; i < pass.residues.size(); ++i) {
        // A residue lies below its prime: 6 is accepted for 7, but 7 is not.
        if (pass.key.primes[i] < 2 || pass.residues[i] >= pass.key.primes[i])
            return std::nullopt;
    }
    if (*boundText != "none") {
        pass.bound = std::strtod(boundText->c_str(), &end);
        // For an empty text strtod stops at once on the closing zero, which looks like success, so
        // emptiness is tested separately.
        if (*end != '\0' || boundText->empty())
            return std::nullopt;
    }
    return pass;
}

} // namespace

FinishedPasses::FinishedPasses(std::string path) : path_(std::move(path))
{
    const OpenFile file{::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)};
    if (file.fd < 0)
        Fail(path_, std::strerror(errno));
    struct stat status {};
    if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode))
        Fail(path_, "not a plain file");
    std::string text;
    char chunk[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Fail(path_, std::strerror(errno));
        if (got == 0)
            break;
        text.append(chunk, static_cast<std::size_t>(got));
    }
    // A line without its end was cut short as it was written: it goes, so
    // that the next pass starts a line of its own.
    const std::size_t whole = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    if (whole < text.size() && ::ftruncate(file.fd, static_cast<off_t>(whole)) != 0)
        Fail(path_, std::strerror(errno));
    std::size_t number = 0;
    for (std::size_t at = 0; at < whole;) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        ++number;
        at = end + 1;
        const std::optional<Pass> pass = PassOf(line);
        if (!pass)
            Fail(path_, "line " + std::to_string(number) + " is no finished pass");
        passes_.push_back(*pass);
    }
}

std::optional<FinishedPasses::Pass> FinishedPasses::find(const Key &key, bool bounded) const
{
    // The earliest match wins. With bounded set, a pass that has no bound is skipped and the
    // search goes on to a later one with the same key.
    for (const Pass &pass : passes_) {
        if (pass.key == key && (!bounded || pass.bound))
            return pass;
    }
    return std::nullopt;
}

void FinishedPasses::add(const Pass &pass)
{
    const std::string line = LineOf(pass);
    // Opened without O_CREAT, so a file removed since construction makes this throw rather than
    // start anew.
    const OpenFile file{::open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)};
    if (file.fd < 0)
        Fail(path_, std::strerror(errno));
    // The line at once where the system lets it: a stop leaves at most this
    // line cut short.
    for (std::size_t at = 0; at < line.size();) {
        const ssize_t put = ::write(file.fd, line.data() + at, line.size() - at);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            Fail(path_, std::strerror(errno));
        at += static_cast<std::size_t>(put);
    }
    if (::fsync(file.fd) != 0)
        Fail(path_, std::strerror(errno));
    // Reached only once fsync has succeeded, so find does not return a pass whose writing failed.
    passes_.push_back(pass);
}

std::uint64_t FinishedPasses::DigestOf(const std::vector<std::string> &rows)
{
    // FNV-1a over the rows, each ended by a newline.
    std::uint64_t digest = 14695981039346656037ull;
    const auto take = [&digest](unsigned char byte) {
        digest ^= byte;
        digest *= 1099511628211ull;
    };
    for (const std::string &row : rows) {
        for (const char c : row)
            take(static_cast<unsigned char>(c));
        // The newline keeps row borders in the digest: "ab", "c" and "a", "bc" feed in different
        // bytes.
        take('\n');
    }
    return digest;
}
