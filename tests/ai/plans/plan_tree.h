// A process tree written out as text, for comparing what a plan's factory
// builds against a reference: one line per process, indented two blanks
// per level, a leaf with its input and output variables. Each variable is
// numbered by its first appearance and shows its value there ("#2:none",
// "#3:(0 0 1)", "#4:3000"); later appearances show the number alone, so a
// variable shared by two processes reads as the same number. Pointers read
// through the labels the test gives ("agent", "ship", ...).
#pragma once

#include <cstdio>
#include <map>
#include <string>

#include "ai/kernel/process.h"
#include "ai/kernel/procvar.h"

namespace aitest {

class TreeText {
public:
    void label(const void* pointer, const std::string& name) { labels_[pointer] = name; }

    std::string operator()(const RProcess* root) {
        text_.clear();
        numbers_.clear();
        walk(root, 0);
        return text_;
    }

private:
    void walk(const RProcess* p, int depth) {
        text_ += std::string(2 * depth, ' ');
        if (!p) {
            text_ += "(null)\n";
            return;
        }
        text_ += p->Name() ? p->Name() : "?";
        auto* self = const_cast<RProcess*>(p);
        if (const RRSVarList* in = self->Input()) text_ += "(" + list(in) + ")";
        if (const RRSVarList* out = self->Output()) text_ += " -> (" + list(out) + ")";
        text_ += "\n";
        if (const auto* c = dynamic_cast<const RComposite*>(p)) {
            walk(c->ChildA(), depth + 1);
            walk(c->ChildB(), depth + 1);
        }
        if (const auto* c = dynamic_cast<const RIfThenElse*>(p))
            for (int i = 0; i < 3; ++i) walk(c->Child(i), depth + 1);
    }

    std::string list(const RRSVarList* l) {
        std::string s;
        for (int i = 0; i < l->Count(); ++i) {
            if (i) s += ", ";
            s += var(l->Var(i));
        }
        return s;
    }

    std::string var(const RRSVar* v) {
        if (!v) return "null";
        auto [it, fresh] = numbers_.emplace(v, static_cast<int>(numbers_.size()) + 1);
        std::string s = "#" + std::to_string(it->second);
        if (!fresh) return s;
        char value[96];
        switch (v->tag) {
            case kVarInt:
                std::snprintf(value, sizeof value, "%d", v->Int());
                break;
            case kVarDouble:
                std::snprintf(value, sizeof value, "%g", v->Double());
                break;
            case kVarPoint:
                std::snprintf(value, sizeof value, "(%g %g %g)", v->point.x, v->point.y,
                              v->point.z);
                break;
            case kVarPointer: {
                auto l = labels_.find(v->pointer);
                std::snprintf(value, sizeof value, "%s",
                              !v->pointer          ? "none"
                              : l != labels_.end() ? l->second.c_str()
                                                   : "pointer");
                break;
            }
            default:
                std::snprintf(value, sizeof value, "tag%d", v->tag);
        }
        return s + ":" + value;
    }

    std::map<const void*, std::string> labels_;
    std::map<const RRSVar*, int> numbers_;
    std::string text_;
};

}  // namespace aitest
