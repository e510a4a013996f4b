// Process variables: the typed, reference-counted values that the AI's
// behaviour processes read and write, and the fixed lists that hold them.
//
// A plan builder makes variables with RRSVar::New, sets their type and
// value, and puts the same variable into the lists of several processes;
// each list holds one reference to each element, and the last list to let
// go of a variable releases it. Released cells return to a pool of at most
// 256 so that plan leaves built and dropped many times a second do not
// reach the heap. The pool is made by the AI kernel's start-up
// (RRSVar::CreatePool) and destroyed by its shutdown; without it every
// cell is allocated and freed.
#pragma once

#include <array>

#include "aimath/vector3d.h"
#include "host/types.h"

// An allocation of the AI failed.
struct MemoryExhausted {};

// Value types of a variable.
constexpr i32 kVarInt = 0;
constexpr i32 kVarDouble = 1;
constexpr i32 kVarPointer = 3;
constexpr i32 kVarPoint = 4;
constexpr i32 kVarMatrix = 5;
constexpr i32 kVarBlock = 6;

constexpr int kVarPoolSize = 256;
constexpr int kVarListMax = 18;

// One variable. The integer and the double share the eight value bytes
// (the integer is the first word); a pointer, a point, a matrix and a heap
// block are held in fields of their own, so a pointer is never cut to 32
// bits and an integer written over an owned value cannot lose it.
struct RRSVar {
    i32 tag = kVarInt;
    u64 bits = 0;                    // integer (low word) or double
    void* pointer = nullptr;         // tag 3: not owned
    Vector3d point;                  // tag 4
    Matrix3d* matrix = nullptr;      // tag 5: owned
    unsigned char* block = nullptr;  // tag 6: owned
    i32 refs = 0;                    // number of list slots that hold the variable
    u32 serial = 0;                  // from a counter; a recycled cell keeps its number

    // A pooled cell when there is one (tag 0, no references), else a new
    // cell with the next serial number.
    static RRSVar* New();
    // Frees what the value owns, then pools the cell (tag 0) or frees it.
    static void Release(RRSVar* var);
    static void CreatePool();
    // Turns the pool off and frees every pooled cell; released cells are
    // freed from then on.
    static void DestroyPool();

    // Setters for the builders; each also sets the tag and frees a value
    // the variable owned before.
    void SetInt(i32 value);
    void SetDouble(double value);
    void SetPointer(void* value);
    void SetPoint(const Vector3d& value);
    void SetMatrix(const Matrix3d& value);
    // A zero-filled heap block of `size` bytes owned by the variable.
    unsigned char* SetBlock(size_t size);

    i32 Int() const;
    double Double() const;

private:
    void freeValue();
};

// A list of 0 to 18 variables in the order the process routine reads them.
// The list owns one reference to each element. Lists are values that move;
// RRSVarList::Copy makes a second list over the same variables.
class RRSVarList {
public:
    // An index outside the list on a write.
    struct IndexOutOfRange {};

    RRSVarList();
    // One to eighteen variables; a null element is reported on the debug
    // channel and holds nothing.
    template <class... Vars>
    explicit RRSVarList(RRSVar* first, Vars*... rest) : RRSVarList() {
        static_assert(sizeof...(Vars) + 1 <= kVarListMax, "at most 18 variables in a list");
        RRSVar* vars[] = {first, rest...};
        for (RRSVar* var : vars) vars_[count_++] = var;
        AddRefs();
    }
    ~RRSVarList();
    RRSVarList(RRSVarList&& other) noexcept;
    RRSVarList& operator=(RRSVarList&& other) noexcept;
    RRSVarList(const RRSVarList&) = delete;
    RRSVarList& operator=(const RRSVarList&) = delete;

    int Count() const { return count_; }
    // Element i, or null outside the list.
    RRSVar* Var(int i) const { return i >= 0 && i < count_ ? vars_[i] : nullptr; }

    // A second list over the same variables, each gaining a reference.
    RRSVarList Copy() const;

    // Writers: throw IndexOutOfRange for i outside the list; the tag is not
    // changed. Each returns the value written.
    double SetDouble(int i, double value);
    i32 SetInt(int i, i32 value);
    void SetPoint(int i, const Vector3d& value);
    void SetPointer(int i, void* value);

    // Readers never throw: zero values outside the list.
    i32 GetInt(int i) const;
    double GetDouble(int i) const;
    // Copies the point into `out` only when i is in the list and the
    // element holds a point.
    void GetPoint(int i, Vector3d& out) const;
    // The element's point; the zero vector outside the list or for a
    // variable that holds no point.
    Vector3d GetVector3(int i) const;
    // The element's pointer; null outside the list or for a variable that
    // holds no pointer.
    void* GetPointer(int i) const;

    int SumRefCounts() const;

private:
    void AddRefs();
    void DropRefs();
    RRSVar& writable(int i) const;

    int count_ = 0;
    std::array<RRSVar*, kVarListMax> vars_{};
};

// With 0: a snapshot of the serial counter and the pooled cells, result 0.
// With 1: the number of variables taken into use since the snapshot.
int CountPlanBuildVars(int flag);

// Diagnostics: cells allocated (live and pooled), lists alive, cells in the
// pool.
int procvarCellCount();
int procvarListCount();
int procvarPooledCount();
// Frees the pool and puts the counters back (tests).
void procvarReset();
