// Disc volume labels. A disc on this host is a directory; its label is the
// first line of the label file in that directory.
#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files.h"
#include "host/process.h"

namespace host {

namespace {

VolumeLabel unreadable(int error) {
    VolumeLabel v;
    v.status = VolumeLabelStatus::Unreadable;
    v.error = error;
    v.errorText = std::strerror(error);
    return v;
}

}  // namespace

VolumeLabel readVolumeLabelFile(std::string_view root) {
    std::string dir = root.empty() ? std::string(".") : std::string(root);
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0) return unreadable(errno);
    if (!S_ISDIR(st.st_mode)) return unreadable(ENOTDIR);

    DIR* d = ::opendir(dir.c_str());
    if (!d) return unreadable(errno);
    std::string found;
    while (dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        // The first spelling in name order wins, as the file layer does.
        if (equalNoCase(n, kVolumeLabelFile) && (found.empty() || n < found)) found = n;
    }
    ::closedir(d);
    VolumeLabel v;
    if (found.empty()) {
        v.status = VolumeLabelStatus::NoLabel;
        return v;
    }

    std::FILE* f = std::fopen((dir + "/" + found).c_str(), "rb");
    if (!f) return unreadable(errno);
    // The label is the first line, without its line end and trailing blanks.
    std::string label;
    int c;
    while ((c = std::fgetc(f)) != EOF && c != '\n' && c != '\r' && label.size() < kVolumeLabelMax)
        label += static_cast<char>(c);
    std::fclose(f);
    while (!label.empty() && (label.back() == ' ' || label.back() == '\t')) label.pop_back();
    v.status = VolumeLabelStatus::Found;
    v.label = label;
    return v;
}

}  // namespace host
