#include "host/native_process.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

// Lock files live in the user's runtime directory, or /tmp without one.
// Each is keyed to the directory that holds the program as well: one game
// directory runs one copy, while copies of the game in other directories
// (another player's on the same computer) hold locks of their own.
std::string lockPath(std::string_view name, std::string_view programPath) {
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    std::string path = (dir && *dir) ? dir : "/tmp";
    path += "/zor-lock-";
    for (char c : name) {
        // Keep the file name safe whatever the lock is called.
        path += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    const size_t slash = programPath.rfind('/');
    const std::string_view directory =
        slash == std::string_view::npos ? std::string_view{} : programPath.substr(0, slash);
    u64 key = 14695981039346656037ull;  // FNV-1a over the directory's path
    for (char c : directory) key = (key ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(key));
    return path + suffix;
}

}  // namespace

NativeProcess::~NativeProcess() {
    for (auto& [name, fd] : locks_) ::close(fd);
}

bool NativeProcess::acquireInstanceLock(std::string_view name) {
    std::string key(name);
    if (locks_.count(key)) return false;
    int fd = ::open(lockPath(name, programPath()).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    locks_[key] = fd;
    return true;
}

void NativeProcess::releaseInstanceLock(std::string_view name) {
    auto it = locks_.find(std::string(name));
    if (it == locks_.end()) return;
    ::close(it->second);
    locks_.erase(it);
}

MessageBoxResult NativeProcess::messageBox(std::string_view title, std::string_view text,
                                           MessageBoxKind kind) {
    reportToStderr(title, text);
    return kind == MessageBoxKind::YesNo ? MessageBoxResult::Yes : MessageBoxResult::Ok;
}

std::string NativeProcess::programPath() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

std::string NativeProcess::currentDirectory() {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return ".";
    return buf;
}

bool NativeProcess::setCurrentDirectory(std::string_view path) {
    return ::chdir(std::string(path).c_str()) == 0;
}

std::optional<u64> NativeProcess::freeDiskSpace(std::string_view directory) {
    struct statvfs st;
    std::string dir = directory.empty() ? std::string(".") : std::string(directory);
    if (::statvfs(dir.c_str(), &st) != 0) return std::nullopt;
    return static_cast<u64>(st.f_bavail) * st.f_frsize;
}

}  // namespace host
