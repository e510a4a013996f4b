#pragma once

#include <filesystem>
#include <string>

// A headless game directory in a temporary folder holding the ship classes
// that a description (the ship writer's text) makes, with the ship module
// started over it and its catalogue scanned; all of it goes at the end.
struct ShipBenchWorld {
    ShipBenchWorld(const std::string& name, const std::string& classDescription);
    ~ShipBenchWorld();
    std::filesystem::path dir;
};
