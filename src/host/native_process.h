// Process services on the real operating system: lock files for the
// single-instance locks (one set per directory that holds the program), the
// real current directory and disk.
#pragma once

#include <map>
#include <string>

#include "host/process.h"

namespace host {

class NativeProcess : public Process {
public:
    ~NativeProcess() override;
    bool acquireInstanceLock(std::string_view name) override;
    void releaseInstanceLock(std::string_view name) override;
    // Writes to standard error and answers with the default button.
    MessageBoxResult messageBox(std::string_view title, std::string_view text,
                                MessageBoxKind kind) override;
    std::string programPath() override;
    std::string currentDirectory() override;
    bool setCurrentDirectory(std::string_view path) override;
    bool currentDirectoryIsTheSystems() override { return true; }
    std::optional<u64> freeDiskSpace(std::string_view directory) override;

private:
    std::map<std::string, int> locks_;  // name -> locked descriptor
};

}  // namespace host
