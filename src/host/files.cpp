#include "host/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cstring>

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
// match wins; otherwise the first case-insensitive match in name order.
std::optional<std::string> findComponent(const std::string& dir, const std::string& want) {
    struct stat st;
    if (::stat(joinPath(dir, want).c_str(), &st) == 0) return want;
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

std::optional<std::string> mapPath(std::string_view path, PathOrigin origin) {
    bool abs = false;
    auto parts = splitPath(path, origin, &abs);
    if (!parts) return std::nullopt;
    std::string cur = abs ? std::string("/") : process().currentDirectory();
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
    auto host = mapPath(path, origin);
    if (!host) return nullptr;
    struct stat st;
    if (::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return std::fopen(host->c_str(), stripTextMode(mode).c_str());
}

bool fileExists(std::string_view path, PathOrigin origin) {
    auto host = mapPath(path, origin);
    struct stat st;
    return host && ::stat(host->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(std::string_view path, PathOrigin origin) {
    auto host = mapPath(path, origin);
    struct stat st;
    return host && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool removeFile(std::string_view path, PathOrigin origin) {
    auto host = mapPath(path, origin);
    return host && ::unlink(host->c_str()) == 0;
}

bool renameFile(std::string_view from, std::string_view to, PathOrigin origin) {
    auto a = mapPath(from, origin);
    auto b = mapPath(to, origin);
    return a && b && std::rename(a->c_str(), b->c_str()) == 0;
}

bool makeDirectory(std::string_view path, PathOrigin origin) {
    auto host = mapPath(path, origin);
    if (!host) return false;
    if (::mkdir(host->c_str(), 0777) == 0) return true;
    struct stat st;
    return errno == EEXIST && ::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<DirEntry> listFiles(std::string_view pattern, PathOrigin origin) {
    std::vector<DirEntry> out;
    std::string p(pattern);
    std::replace(p.begin(), p.end(), '\\', '/');
    size_t slash = p.rfind('/');
    std::string dirPart = slash == std::string::npos ? std::string(".") : p.substr(0, slash + 1);
    std::string namePart = slash == std::string::npos ? p : p.substr(slash + 1);
    if (namePart.empty()) namePart.push_back('*');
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
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
        std::string la = a.name, lb = b.name;
        std::transform(la.begin(), la.end(), la.begin(), lower);
        std::transform(lb.begin(), lb.end(), lb.begin(), lower);
        return la != lb ? la < lb : a.name < b.name;
    });
    return out;
}

}  // namespace host
