#include "host/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>

#include "host/process.h"

namespace host {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool hasDriveLetter(std::string_view p) {
    return p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':';
}

std::string joinPath(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

// Finds the on-disk spelling of one component inside a directory. An exact
// match wins (a link counts, wherever it leads, as in the confined walk);
// otherwise the first case-insensitive match in name order.
std::optional<std::string> findComponent(const std::string& dir, const std::string& want) {
    struct stat st;
    if (::lstat(joinPath(dir, want).c_str(), &st) == 0) return want;
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        if (equalNoCase(n, want) && (!best || n < *best)) best = std::string(n);
    }
    ::closedir(d);
    return best;
}

std::string stripTextMode(const char* mode) {
    std::string m;
    for (const char* p = mode; *p; ++p)
        if (*p != 't') m += *p;
    return m;
}

// ---- Paths confined to the game directory -----------------------------------------------
//
// A Game path is resolved one component at a time from the game directory,
// opened once, with the *at calls: every directory on the way is opened
// without following a link (O_NOFOLLOW), and a symbolic link met on the way
// is read and its target walked in its place, so a link may lead anywhere
// inside the game directory but a target that is absolute or climbs above
// it is refused like a ".." climb. The operation then works on the last
// component inside the directory that holds it, again without following a
// link, so nothing replaced between the walk and the operation leads out.

// A file descriptor, closed when it goes (a negative one, such as
// AT_FDCWD, is not closed).
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

constexpr int kMaxLinks = 40;  // links followed in one path, as the kernel allows

// Where a confined path ends: the open directory that holds its last
// component and that component's on-disk name ("." when the path names the
// directory itself). `exists` is false when the directory has no such entry
// (the name is then kept as given, so the entry can be created). `file` is
// the entry opened on the way, when the walk was asked to open it; `dir` is
// then not held when the file was opened from the root in one call.
struct Beneath {
    Fd dir;
    std::string name;
    bool exists = false;
    struct stat st {};
    Fd file;
};

Fd openDirectoryAt(int dirfd, const char* name) {
    return Fd(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The on-disk spelling of one component in an open directory, with its
// status (a link's own): an exact match wins, else the first
// case-insensitive match in name order.
std::optional<std::string> findComponentAt(int dirfd, const std::string& want, struct stat* st) {
    if (::fstatat(dirfd, want.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0) return want;
    Fd listing = openDirectoryAt(dirfd, ".");
    if (listing.get() < 0) return std::nullopt;
    DIR* d = ::fdopendir(listing.get());
    if (!d) return std::nullopt;
    listing.release();  // closedir closes it
    std::optional<std::string> best;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == "..") continue;
        if (equalNoCase(n, want) && (!best || n < *best)) best = std::string(n);
    }
    ::closedir(d);
    if (best && ::fstatat(dirfd, best->c_str(), st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return best;
}

// Opens a path of plain components (no empty, "." or ".." among them)
// beneath an open directory in one call, as the walk below would open it
// when every component is spelled exactly as on disk and none is a link:
// the kernel refuses any link on the way and any escape from the
// directory. Nothing when that call fails for any reason (a component
// spelled otherwise, a link, a kernel without the call): the walk then
// decides.
std::optional<Beneath> openPlainBeneath(int root, const std::vector<std::string>& parts,
                                        int openFlags) {
    static bool unsupported = false;
    if (unsupported || parts.empty()) return std::nullopt;
    std::string path;
    for (const std::string& comp : parts) {
        if (comp.empty() || comp == "." || comp == "..") return std::nullopt;
        if (!path.empty()) path += '/';
        path += comp;
    }
    open_how how{};
    how.flags = static_cast<u64>(openFlags | O_NOFOLLOW | O_CLOEXEC);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
    if (fd < 0) {
        if (errno == ENOSYS) unsupported = true;
        return std::nullopt;
    }
    Beneath out;
    out.file = Fd(static_cast<int>(fd));
    if (::fstat(out.file.get(), &out.st) != 0) return std::nullopt;
    out.name = parts.back();
    out.exists = true;
    return out;
}

std::optional<std::string> readLinkAt(int dirfd, const std::string& name) {
    std::string target(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dirfd, name.c_str(), target.data(), target.size());
        if (n < 0) return std::nullopt;
        if (static_cast<size_t>(n) < target.size()) {
            target.resize(static_cast<size_t>(n));
            return target;
        }
        if (target.size() >= 4096) return std::nullopt;
        target.resize(target.size() * 2);
    }
}

// Resolves components (already split, no ".." above the start) beneath the
// directory `root` (the current directory when empty). Nothing when the
// path leaves it or the links go round (`refused` is then set), or when a
// directory on the way is missing or is not one. With `openFlags` (open(2)
// flags that create nothing) a last component spelled exactly as given, not
// a link, is opened with them at once (in `file`, with its status);
// otherwise it is looked up as always.
std::optional<Beneath> resolveBeneath(const std::string& root,
                                      const std::vector<std::string>& parts,
                                      bool* refused = nullptr, int openFlags = -1) {
    if (refused) *refused = false;
    auto refuse = [refused]() -> std::optional<Beneath> {
        if (refused) *refused = true;
        return std::nullopt;
    };
    std::vector<Fd> walk;  // the directories from the root down
    if (root.empty()) {
        walk.emplace_back(AT_FDCWD);  // the current directory, as it stands
    } else {
        walk.emplace_back(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (walk.back().get() < 0) return std::nullopt;
    }
    if (openFlags >= 0 && !(openFlags & O_CREAT)) {
        if (std::optional<Beneath> out = openPlainBeneath(walk.back().get(), parts, openFlags))
            return out;
    }
    std::deque<std::string> todo(parts.begin(), parts.end());
    int links = 0;
    while (!todo.empty()) {
        const std::string comp = std::move(todo.front());
        todo.pop_front();
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (walk.size() == 1) return refuse();  // above the game directory
            walk.pop_back();
            continue;
        }
        const int dir = walk.back().get();
        const bool last = std::all_of(todo.begin(), todo.end(),
                                      [](const std::string& c) { return c.empty() || c == "."; });
        if (!last) {
            // A directory spelled exactly as given, not a link: entered at
            // once, as the look-up below would (one call instead of two).
            Fd next = openDirectoryAt(dir, comp.c_str());
            if (next.get() >= 0) {
                walk.push_back(std::move(next));
                continue;
            }
        } else if (openFlags >= 0 && !(openFlags & O_CREAT)) {
            // Likewise a file spelled exactly as given: the look-up below
            // would find this very entry.
            Beneath out;
            out.file = Fd(::openat(dir, comp.c_str(), openFlags | O_NOFOLLOW | O_CLOEXEC));
            if (out.file.get() >= 0 && ::fstat(out.file.get(), &out.st) == 0) {
                out.dir = std::move(walk.back());  // the walk ends here
                out.name = comp;
                out.exists = true;
                return out;
            }
        }
        struct stat st;
        const std::optional<std::string> found = findComponentAt(dir, comp, &st);
        if (!found) {
            if (!last) return std::nullopt;
            Beneath out;
            out.dir = std::move(walk.back());  // the walk ends here
            out.name = comp;
            return out;
        }
        if (S_ISLNK(st.st_mode)) {
            const std::optional<std::string> target = readLinkAt(dir, *found);
            if (++links > kMaxLinks || !target || target->empty() || (*target)[0] == '/')
                return refuse();
            // The target's components take the link's place.
            std::vector<std::string> spliced;
            size_t start = 0;
            while (start <= target->size()) {
                size_t end = target->find('/', start);
                if (end == std::string::npos) end = target->size();
                spliced.push_back(target->substr(start, end - start));
                start = end + 1;
            }
            todo.insert(todo.begin(), spliced.begin(), spliced.end());
            continue;
        }
        if (last) {
            Beneath out;
            out.dir = std::move(walk.back());  // the walk ends here
            out.name = *found;
            out.exists = true;
            out.st = st;
            return out;
        }
        if (!S_ISDIR(st.st_mode)) return std::nullopt;
        Fd next = openDirectoryAt(dir, found->c_str());
        if (next.get() < 0) return std::nullopt;
        walk.push_back(std::move(next));
    }
    // The path names a directory the walk holds open.
    Beneath out;
    out.dir = std::move(walk.back());
    out.name = ".";
    out.exists = ::fstatat(out.dir.get(), "", &out.st, AT_EMPTY_PATH) == 0;
    return out;
}

// ---- The player's directories ----------------------------------------------------------

// A directory the player configured, as written: its components ('\' as
// '/', empty and "." dropped, ".." kept; a drive letter is the first) and
// whether it starts at the root.
struct PlayerRoot {
    std::string text;
    bool absolute = false;
    std::vector<std::string> parts;
};

struct FilesState {
    std::vector<PlayerRoot> roots;
};

FilesState g_files;

std::vector<std::string> componentsAsWritten(std::string_view path, bool* absolute) {
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    std::vector<std::string> parts;
    *absolute = false;
    size_t start = 0;
    if (hasDriveLetter(p)) {
        parts.push_back(p.substr(0, 2));
        *absolute = true;
        start = 2;
    } else if (!p.empty() && p[0] == '/') {
        *absolute = true;
    }
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string comp = p.substr(start, end - start);
        start = end + 1;
        if (!comp.empty() && comp != ".") parts.push_back(std::move(comp));
    }
    return parts;
}

// Where a Game path is resolved: the host path of the directory it is
// confined to (empty for the system's current directory) and its
// components below it.
struct GameLocation {
    std::string base;
    std::vector<std::string> parts;
};

// The game directory as a GameLocation's base: the system's current
// directory is walked from as it stands, without asking for its name.
std::string gameBase() {
    return process().currentDirectoryIsTheSystems() ? std::string() : process().currentDirectory();
}

// The outermost player's directory whose spelling starts the path, with
// the rest of the path below it. Nothing when none does or the rest climbs
// above it.
std::optional<GameLocation> inPlayerRoot(std::string_view path) {
    bool absolute = false;
    const std::vector<std::string> parts = componentsAsWritten(path, &absolute);
    const PlayerRoot* best = nullptr;
    for (const PlayerRoot& r : g_files.roots) {
        if (r.absolute != absolute || r.parts.size() > parts.size()) continue;
        if (best && best->parts.size() <= r.parts.size()) continue;
        const auto same = [](const std::string& a, const std::string& b) {
            return equalNoCase(a, b);
        };
        if (std::equal(r.parts.begin(), r.parts.end(), parts.begin(), same)) best = &r;
    }
    if (!best) return std::nullopt;
    std::string rest;
    for (size_t i = best->parts.size(); i < parts.size(); ++i) rest.append(parts[i]).append("/");
    auto below = splitPath(rest, PathOrigin::Game);
    auto base = mapPath(best->text, PathOrigin::Player);
    if (!below || !base) return std::nullopt;
    return GameLocation{std::move(*base), std::move(*below)};
}

// A Game path resolved beneath the game directory (the current directory),
// or, when that refuses it, beneath the player's directory that holds it.
// Nothing when refused; otherwise `at` takes the walk's end (nothing when a
// directory on the way is missing).
std::optional<GameLocation> locateGamePath(std::string_view path, std::optional<Beneath>* at,
                                           int openFlags = -1) {
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    bool refused = true;
    if (auto parts = splitPath(path, PathOrigin::Game)) {
        GameLocation loc{gameBase(), std::move(*parts)};
        std::optional<Beneath> end = resolveBeneath(loc.base, loc.parts, &refused, openFlags);
        if (!refused) {
            if (at) *at = std::move(end);
            return loc;
        }
    }
    std::optional<GameLocation> loc = inPlayerRoot(path);
    if (!loc) return std::nullopt;
    std::optional<Beneath> end = resolveBeneath(loc->base, loc->parts, &refused, openFlags);
    if (refused) return std::nullopt;
    if (at) *at = std::move(end);
    return loc;
}

std::optional<Beneath> resolveGamePath(std::string_view path, int openFlags = -1) {
    std::optional<Beneath> at;
    locateGamePath(path, &at, openFlags);
    return at;
}

// The open(2) flags of a C mode ("r", "wb", "a+" ...).
std::optional<int> openFlags(const std::string& mode) {
    if (mode.empty()) return std::nullopt;
    const bool update = mode.find('+') != std::string::npos;
    switch (mode[0]) {
        case 'r':
            return update ? O_RDWR : O_RDONLY;
        case 'w':
            return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a':
            return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default:
            return std::nullopt;
    }
}

// Opens a Game path with open(2) flags; a directory is not opened. `st`
// takes the file's status.
Fd openGameDescriptor(std::string_view path, int flags, struct stat* st) {
    auto at = resolveGamePath(path, flags);
    if (!at || at->name == ".") return Fd();
    if (!at->exists && !(flags & O_CREAT)) return Fd();
    Fd fd = std::move(at->file);
    *st = at->st;
    if (fd.get() < 0) {
        fd = Fd(::openat(at->dir.get(), at->name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666));
        if (fd.get() < 0 || ::fstat(fd.get(), st) != 0) return Fd();
    }
    if (S_ISDIR(st->st_mode)) return Fd();
    return fd;
}

std::FILE* openGameFile(std::string_view path, const std::string& mode) {
    const std::optional<int> flags = openFlags(mode);
    if (!flags) return nullptr;
    struct stat st;
    Fd fd = openGameDescriptor(path, *flags, &st);
    if (fd.get() < 0) return nullptr;
    std::FILE* f = ::fdopen(fd.get(), mode.c_str());
    if (f) fd.release();
    return f;
}

// Lists a directory of the game directory: its entries matching the
// pattern, a link listed only when it leads to something inside.
std::vector<DirEntry> listGameDirectory(std::string_view dirPart, const std::string& namePart) {
    std::vector<DirEntry> out;
    std::optional<Beneath> at;
    const std::optional<GameLocation> loc = locateGamePath(dirPart, &at);
    if (!loc || !at || !at->exists || !S_ISDIR(at->st.st_mode)) return out;
    Fd listing = openDirectoryAt(at->dir.get(), at->name.c_str());
    if (listing.get() < 0) return out;
    const int dirfd = listing.get();
    Fd forReading(::fcntl(dirfd, F_DUPFD_CLOEXEC, 0));
    DIR* d = forReading.get() >= 0 ? ::fdopendir(forReading.get()) : nullptr;
    if (!d) return out;
    forReading.release();  // closedir closes it
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n == "." || n == ".." || !wildcardMatch(namePart, n)) continue;
        struct stat st;
        if (::fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISLNK(st.st_mode)) {
            std::vector<std::string> linkParts = loc->parts;
            linkParts.emplace_back(n);
            auto target = resolveBeneath(loc->base, linkParts);
            if (!target || !target->exists) continue;
            st = target->st;
        }
        out.push_back({std::string(n), S_ISDIR(st.st_mode), static_cast<u64>(st.st_size)});
    }
    ::closedir(d);
    return out;
}

}  // namespace

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool wildcardMatch(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*" || pattern == "*") return true;
    // Iterative match with back-tracking to the last '*'.
    size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || lower(pattern[p]) == lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // "name.*" also matches "name" without an extension, as on Windows.
    if (p + 2 == pattern.size() && pattern[p] == '.' && pattern[p + 1] == '*') return true;
    return p == pattern.size();
}

std::optional<std::vector<std::string>> splitPath(std::string_view path, PathOrigin origin,
                                                  bool* absolute) {
    // The system would end the path at a NUL: refused before anything else.
    if (path.find('\0') != std::string_view::npos) return std::nullopt;
    std::string p(path);
    std::replace(p.begin(), p.end(), '\\', '/');
    bool abs = false;
    if (hasDriveLetter(p)) {
        if (origin == PathOrigin::Game) return std::nullopt;
        p.erase(0, 2);
        abs = true;
    }
    if (!p.empty() && p[0] == '/') {
        if (origin == PathOrigin::Game) return std::nullopt;
        abs = true;
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos) end = p.size();
        std::string comp = p.substr(start, end - start);
        start = end + 1;
        if (comp.empty() || comp == ".") continue;
        if (comp == "..") {
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (origin == PathOrigin::Game || abs) {
                if (origin == PathOrigin::Game) return std::nullopt;
                // ".." at the root stays at the root.
            } else {
                parts.push_back(comp);
            }
            continue;
        }
        parts.push_back(std::move(comp));
    }
    if (absolute) *absolute = abs;
    return parts;
}

void addPlayerRoot(std::string_view dir) {
    bool atRoot = false;
    auto parts = splitPath(dir, PathOrigin::Player, &atRoot);
    if (dir.empty() || !parts || (atRoot && parts->empty())) return;
    PlayerRoot r;
    r.text = std::string(dir);
    r.parts = componentsAsWritten(dir, &r.absolute);
    g_files.roots.push_back(std::move(r));
}

void clearPlayerRoots() { g_files = FilesState{}; }

std::optional<std::string> mapPath(std::string_view path, PathOrigin origin) {
    bool abs = false;
    std::optional<std::vector<std::string>> parts;
    std::string cur;
    if (origin == PathOrigin::Game) {
        std::optional<GameLocation> loc = locateGamePath(path, nullptr);
        if (!loc) return std::nullopt;
        cur = loc->base.empty() ? process().currentDirectory() : std::move(loc->base);
        parts = std::move(loc->parts);
    } else {
        parts = splitPath(path, origin, &abs);
        if (!parts) return std::nullopt;
        cur = abs ? std::string("/") : process().currentDirectory();
    }
    bool exists = true;
    for (const std::string& comp : *parts) {
        if (comp == "..") {
            cur = joinPath(cur, comp);
            continue;
        }
        if (exists) {
            if (auto found = findComponent(cur, comp)) {
                cur = joinPath(cur, *found);
                continue;
            }
            exists = false;
        }
        cur = joinPath(cur, comp);
    }
    return cur;
}

std::FILE* openFile(std::string_view path, const char* mode, PathOrigin origin) {
    if (origin == PathOrigin::Game) return openGameFile(path, stripTextMode(mode));
    auto host = mapPath(path, origin);
    if (!host) return nullptr;
    struct stat st;
    if (::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return std::fopen(host->c_str(), stripTextMode(mode).c_str());
}

std::optional<u64> streamFileLength(std::FILE* stream) {
    if (!stream || ::__fwriting(stream)) return std::nullopt;
    struct stat st;
    if (::fstat(::fileno(stream), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<u64>(st.st_size);
}

std::optional<u64> fileLength(std::string_view path, PathOrigin origin) {
    if (origin == PathOrigin::Game) {
        // No stream needed: a regular file's end is its size, which is what
        // seeking a stream to its end finds; anything else is sought.
        struct stat st;
        Fd fd = openGameDescriptor(path, O_RDONLY, &st);
        if (fd.get() < 0) return std::nullopt;
        if (S_ISREG(st.st_mode)) return static_cast<u64>(st.st_size);
        const off_t end = ::lseek(fd.get(), 0, SEEK_END);
        if (end < 0) return std::nullopt;
        return static_cast<u64>(end);
    }
    std::FILE* f = openFile(path, "rb", origin);
    if (!f) return std::nullopt;
    long len = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) len = std::ftell(f);
    std::fclose(f);
    if (len < 0) return std::nullopt;
    return static_cast<u64>(len);
}

bool fileExists(std::string_view path, PathOrigin origin) {
    if (origin == PathOrigin::Game) {
        auto at = resolveGamePath(path);
        return at && at->exists && S_ISREG(at->st.st_mode);
    }
    auto host = mapPath(path, origin);
    struct stat st;
    return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(std::string_view path, PathOrigin origin) {
    if (origin == PathOrigin::Game) {
        auto at = resolveGamePath(path);
        return at && at->exists && S_ISDIR(at->st.st_mode);
    }
    auto host = mapPath(path, origin);
    struct stat st;
    return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool removeFile(std::string_view path, PathOrigin origin) {
    if (origin == PathOrigin::Game) {
        auto at = resolveGamePath(path);
        return at && at->exists && at->name != "." &&
               ::unlinkat(at->dir.get(), at->name.c_str(), 0) == 0;
    }
    auto host = mapPath(path, origin);
    return host && ::unlink(host->c_str()) == 0;
}

bool renameFile(std::string_view from, std::string_view to, PathOrigin origin) {
    if (origin == PathOrigin::Game) {
        auto a = resolveGamePath(from);
        auto b = resolveGamePath(to);
        return a && b && a->exists && a->name != "." && b->name != "." &&
               ::renameat(a->dir.get(), a->name.c_str(), b->dir.get(), b->name.c_str()) == 0;
    }
    auto a = mapPath(from, origin);
    auto b = mapPath(to, origin);
    return a && b && std::rename(a->c_str(), b->c_str()) == 0;
}

bool makeWritable(std::string_view path, PathOrigin origin) {
    constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
    if (origin == PathOrigin::Game) {
        // Only a regular file beneath the game directory: a link's own
        // status is not a regular file's.
        auto at = resolveGamePath(path);
        return at && at->exists && S_ISREG(at->st.st_mode) &&
               ::fchmodat(at->dir.get(), at->name.c_str(),
                          (at->st.st_mode & 07777) | kOwnerReadWrite, 0) == 0;
    }
    auto host = mapPath(path, origin);
    struct stat st;
    return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::chmod(host->c_str(), (st.st_mode & 07777) | kOwnerReadWrite) == 0;
}

bool makeDirectory(std::string_view path, PathOrigin origin) {
    if (origin == PathOrigin::Game) {
        auto at = resolveGamePath(path);
        if (!at) return false;
        if (at->exists) return S_ISDIR(at->st.st_mode);
        if (::mkdirat(at->dir.get(), at->name.c_str(), 0777) == 0) return true;
        struct stat st;
        return errno == EEXIST &&
               ::fstatat(at->dir.get(), at->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISDIR(st.st_mode);
    }
    auto host = mapPath(path, origin);
    if (!host) return false;
    if (::mkdir(host->c_str(), 0777) == 0) return true;
    struct stat st;
    return errno == EEXIST && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<DirEntry> listFiles(std::string_view pattern, PathOrigin origin) {
    std::vector<DirEntry> out;
    if (pattern.find('\0') != std::string_view::npos) return out;
    std::string p(pattern);
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t slash = p.rfind('/');
    std::string dirPart = slash == std::string::npos ? std::string(".") : p.substr(0, slash + 1);
    std::string namePart = slash == std::string::npos ? p : p.substr(slash + 1);
    if (namePart.empty()) namePart.push_back('*');
    if (origin == PathOrigin::Game) {
        out = listGameDirectory(dirPart, namePart);
    } else {
        auto dir = mapPath(dirPart, origin);
        if (!dir) return out;
        DIR* d = ::opendir(dir->c_str());
        if (!d) return out;
        while (dirent* e = ::readdir(d)) {
            std::string_view n = e->d_name;
            if (n == "." || n == ".." || !wildcardMatch(namePart, n)) continue;
            struct stat st;
            if (::stat(joinPath(*dir, std::string(n)).c_str(), &st) != 0) continue;
            out.push_back({std::string(n), S_ISDIR(st.st_mode), static_cast<u64>(st.st_size)});
        }
        ::closedir(d);
    }
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        std::string la = a.name, lb = b.name;
        std::transform(la.begin(), la.end(), la.begin(), lower);
        std::transform(lb.begin(), lb.end(), lb.begin(), lower);
        return la != lb ? la < lb : a.name < b.name;
    });
    return out;
}

}  // namespace host
