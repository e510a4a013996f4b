// A table of objects named by handles: the entry index in the low 16 bits,
// a generation count in bits 16-27 and a kind tag in bits 28-31, so that a
// stale handle or one of another kind is refused. Handle 0 names nothing.
#pragma once

#include <memory>
#include <vector>

#include "host/types.h"

namespace host {

template <class T>
class HandleTable {
public:
    explicit HandleTable(u32 kind) : kind_(kind & 0xF) {}

    // Stores the object; returns its handle, or 0 when the table is full.
    u32 add(std::unique_ptr<T> object) {
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (!entries_[i].object) {
                entries_[i].object = std::move(object);
                entries_[i].generation = (entries_[i].generation + 1) & 0xFFF;
                return handle(i);
            }
        }
        if (entries_.size() >= 0xFFFF) return 0;
        entries_.push_back({std::move(object), 1});
        return handle(entries_.size() - 1);
    }

    T* get(u32 h) const {
        if ((h >> 28) != kind_) return nullptr;
        size_t i = h & 0xFFFF;
        if (i >= entries_.size()) return nullptr;
        const Entry& e = entries_[i];
        if (!e.object || e.generation != ((h >> 16) & 0xFFF)) return nullptr;
        return e.object.get();
    }

    bool remove(u32 h) {
        if (!get(h)) return false;
        entries_[h & 0xFFFF].object.reset();
        return true;
    }

    bool owns(u32 h) const { return (h >> 28) == kind_; }

    int live() const {
        int n = 0;
        for (const Entry& e : entries_) n += e.object ? 1 : 0;
        return n;
    }

    // Calls f(handle, object) for every live object.
    template <class F>
    void forEach(F f) {
        for (size_t i = 0; i < entries_.size(); ++i)
            if (entries_[i].object) f(handle(i), *entries_[i].object);
    }

private:
    struct Entry {
        std::unique_ptr<T> object;
        u32 generation;
    };
    u32 handle(size_t i) const {
        return (kind_ << 28) | ((entries_[i].generation & 0xFFF) << 16) | static_cast<u32>(i);
    }
    u32 kind_;
    std::vector<Entry> entries_;
};

}  // namespace host
