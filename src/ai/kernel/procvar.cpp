/*
 * Keeps typed, reference-counted values and the fixed lists that share them. A cell leaves New
 * with no references; each list slot that takes it adds one, and the list that drops the last one
 * passes it to Release, which pools or frees it. Cells, lists and diagnostics all work on one
 * shared state that holds the pool and the counters. Recycling starts only after CreatePool and
 * stops with DestroyPool; outside that span cells go to and from the heap.
 */
#include "ai/kernel/procvar.h"

#include <cstring>
#include <new>

#include "krx/core/debug.h"

namespace {

struct ProcVarState {
    std::array<RRSVar*, kVarPoolSize> pool{};
    int pooled = 0;
    bool poolExists = false;
    bool poolEnabled = true;
    int cells = 0;  // allocated, live and pooled
    int lists = 0;
    // Advances only when New allocates from the heap, so a recycled cell does not move it.
    u32 serial = 0;
    u32 snapshotSerial = 0;
    int snapshotPooled = 0;
};

ProcVarState g_vars;

bool poolOpen() { return g_vars.poolExists && g_vars.poolEnabled; }

}  // namespace

// ---- RRSVar -----------------------------------------------------------------

RRSVar* RRSVar::New() {
    ProcVarState& g = g_vars;
    if (poolOpen() && g.pooled > 0) {
        // Resets only the tag and the references: Release blanked the value fields before pooling
        // the cell, and it stayed counted in cells.
        RRSVar* var = g.pool[--g.pooled];
        var->tag = kVarInt;
        var->refs = 0;
        return var;
    }
    RRSVar* var = new (std::nothrow) RRSVar;
    if (!var) throw MemoryExhausted{};
    var->serial = g.serial++;
    ++g.cells;
    return var;
}

void RRSVar::Release(RRSVar* var) {
    if (!var) return;
    var->freeValue();
    ProcVarState& g = g_vars;
    // A full pool falls through to the delete below, just as a closed one does.
    if (poolOpen() && g.pooled < kVarPoolSize) {
        var->tag = kVarInt;
        var->bits = 0;
        var->pointer = nullptr;
        var->point = Vector3d();
        g.pool[g.pooled++] = var;
        return;
    }
    --g.cells;
    delete var;
}

void RRSVar::CreatePool() {
    g_vars.poolExists = true;
    g_vars.poolEnabled = true;
    g_vars.pooled = 0;
}

void RRSVar::DestroyPool() {
    ProcVarState& g = g_vars;
    // Must come before the loop: with the pool still open, Release would push each popped cell
    // straight back and the loop would never end.
    g.poolEnabled = false;
    while (g.pooled > 0) Release(g.pool[--g.pooled]);
    g.poolExists = false;
}

void RRSVar::freeValue() {
    delete matrix;
    matrix = nullptr;
    delete[] block;
    block = nullptr;
}

void RRSVar::SetInt(i32 value) {
    freeValue();
    tag = kVarInt;
    // Going through u32 clears the high word: -1 is stored as 0x00000000FFFFFFFF, and Int() turns
    // the low word back into -1.
    bits = static_cast<u32>(value);
}

void RRSVar::SetDouble(double value) {
    freeValue();
    tag = kVarDouble;
    std::memcpy(&bits, &value, sizeof bits);
}

void RRSVar::SetPointer(void* value) {
    freeValue();
    tag = kVarPointer;
    pointer = value;
}

void RRSVar::SetPoint(const Vector3d& value) {
    freeValue();
    tag = kVarPoint;
    point = value;
}

void RRSVar::SetMatrix(const Matrix3d& value) {
    freeValue();
    matrix = new (std::nothrow) Matrix3d(value);
    if (!matrix) throw MemoryExhausted{};
    tag = kVarMatrix;
}

unsigned char* RRSVar::SetBlock(size_t size) {
    freeValue();
    // Size 0 still gets one byte. The size is not stored in the variable, so whoever reads the
    // block must know it.
    block = new (std::nothrow) unsigned char[size == 0 ? 1 : size]();
    if (!block) throw MemoryExhausted{};
    tag = kVarBlock;
    return block;
}

i32 RRSVar::Int() const { return static_cast<i32>(static_cast<u32>(bits)); }

double RRSVar::Double() const {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ---- RRSVarList -------------------------------------------------------------

RRSVarList::RRSVarList() { ++g_vars.lists; }

RRSVarList::~RRSVarList() {
    DropRefs();
    --g_vars.lists;
}

// The references move with the slots, so no variable's count changes. Emptying the source stops
// its destructor from dropping them again; the list count rises because both objects will be
// destroyed.
RRSVarList::RRSVarList(RRSVarList&& other) noexcept : count_(other.count_), vars_(other.vars_) {
    ++g_vars.lists;
    other.count_ = 0;
}

RRSVarList& RRSVarList::operator=(RRSVarList&& other) noexcept {
    if (this != &other) {
        DropRefs();
        count_ = other.count_;
        vars_ = other.vars_;
        other.count_ = 0;
    }
    return *this;
}

void RRSVarList::AddRefs() {
    for (int i = 0; i < count_; ++i) {
        if (!vars_[i]) {
            debug_printf("Bad RRSVar in RRSVarList!\n");
            // The null slot still counts in count_, so later elements keep their index.
            continue;
        }
        ++vars_[i]->refs;
    }
}

void RRSVarList::DropRefs() {
    for (int i = 0; i < count_; ++i) {
        RRSVar* var = vars_[i];
        if (!var) {
            debug_printf("Zero pointer to RRSVar in RRSVarList!\n");
            continue;
        }
        // A variable held twice by this list has refs 2: the first slot lowers it to 1, the second
        // to 0, and only then is it released.
        if (--var->refs <= 0) {
            RRSVar::Release(var);
            vars_[i] = nullptr;
        }
    }
    count_ = 0;
}

RRSVarList RRSVarList::Copy() const {
    RRSVarList copy;
    copy.count_ = count_;
    copy.vars_ = vars_;
    copy.AddRefs();
    return copy;
}

RRSVar& RRSVarList::writable(int i) const {
    // A null slot inside the range throws too, while the readers return zero for it.
    if (i < 0 || i >= count_ || !vars_[i]) throw IndexOutOfRange{};
    return *vars_[i];
}

double RRSVarList::SetDouble(int i, double value) {
    std::memcpy(&writable(i).bits, &value, sizeof value);
    return value;
}

i32 RRSVarList::SetInt(int i, i32 value) {
    RRSVar& var = writable(i);
    // The integer is the first word of the value bytes; the second stays.
    var.bits = (var.bits & 0xFFFFFFFF00000000ull) | static_cast<u32>(value);
    return value;
}

void RRSVarList::SetPoint(int i, const Vector3d& value) { writable(i).point = value; }

void RRSVarList::SetPointer(int i, void* value) { writable(i).pointer = value; }

// The tag is not checked, so a variable holding a double yields the low word of its bits.
i32 RRSVarList::GetInt(int i) const {
    const RRSVar* var = Var(i);
    return var ? var->Int() : 0;
}

double RRSVarList::GetDouble(int i) const {
    const RRSVar* var = Var(i);
    return var ? var->Double() : 0.0;
}

void RRSVarList::GetPoint(int i, Vector3d& out) const {
    const RRSVar* var = Var(i);
    if (var && var->tag == kVarPoint) out = var->point;
}

Vector3d RRSVarList::GetVector3(int i) const {
    const RRSVar* var = Var(i);
    return var && var->tag == kVarPoint ? var->point : Vector3d();
}

void* RRSVarList::GetPointer(int i) const {
    const RRSVar* var = Var(i);
    return var && var->tag == kVarPointer ? var->pointer : nullptr;
}

// Adds each variable's whole count, references from other lists included; a variable filling two
// slots here and none elsewhere adds 2 + 2 = 4.
int RRSVarList::SumRefCounts() const {
    int sum = 0;
    for (int i = 0; i < count_; ++i)
        if (vars_[i]) sum += vars_[i]->refs;
    return sum;
}

// ---- Diagnostics ------------------------------------------------------------

int CountPlanBuildVars(int flag) {
    ProcVarState& g = g_vars;
    if (flag == 0) {
        g.snapshotSerial = g.serial;
        g.snapshotPooled = g.pooled;
        return 0;
    }
    // New serials plus cells drawn from the pool: from serial 40 with 3 pooled, making 5 variables
    // gives (42 - 40) + (3 - 0) = 5. Cells released into the pool meanwhile lower the result.
    return static_cast<int>(g.serial - g.snapshotSerial) + (g.snapshotPooled - g.pooled);
}

int procvarCellCount() { return g_vars.cells; }
int procvarListCount() { return g_vars.lists; }
int procvarPooledCount() { return g_vars.pooled; }

void procvarReset() {
    // Comes first because the fresh state below would forget the pooled pointers, and so that the
    // cell count saved next no longer includes them.
    RRSVar::DestroyPool();
    const int lists = g_vars.lists;
    const int cells = g_vars.cells;
    g_vars = ProcVarState{};
    // Lists and cells still alive belong to someone; keep counting them.
    g_vars.lists = lists;
    g_vars.cells = cells;
}
