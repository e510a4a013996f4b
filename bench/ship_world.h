#pragma once

#include <filesystem>
#include <string>

// A headless game directory in a temporary folder holding the ship classes
// that a description (the ship writer's text) makes, with the ship module
// started over it and its catalogue scanned; all of it goes at the end.
struct ShipBenchWorld {
    ShipBenchWorld(const std::string& name, const std::string& classDescription);
    ~ShipBenchWorld();

    // The fake clock set to its start and a frame step begun there.
    static void startClock();
    // The frame step ended, the fake clock `ms` on, the next step begun.
    static void nextStep(unsigned ms);

    std::filesystem::path dir;
};
