// The registry entry of the installed display system.
#include "host/display.h"

namespace host {

namespace {

// Before a back-end is installed: no drivers, nothing can be created.
class NoDisplaySystem final : public DisplaySystem {
public:
    Result listDrivers(std::vector<DriverInfo>& out) override {
        out.clear();
        return Result::Ok;
    }
    Result create(u32, std::unique_ptr<DisplayDevice>& out) override {
        out.reset();
        return Result::NoDriver;
    }
};

DisplaySystem* g_display = nullptr;

}  // namespace

DisplaySystem& displaySystem() {
    static NoDisplaySystem none;
    return g_display ? *g_display : none;
}

void setDisplaySystem(DisplaySystem* d) { g_display = d; }

}  // namespace host
