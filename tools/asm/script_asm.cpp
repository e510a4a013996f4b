/*
 * Turns the text of a stack-machine script program into its binary image, or into a list of errors
 * with an empty image. Lines are read one at a time, included files in place, and their
 * instructions become items in the currently open block, with most names left symbolic. Only when
 * reading gave no error does the build step expand calls, add the procedures' entry and exit code,
 * fix the addresses from the item sizes, and write the tables and code in that same order. Names
 * match without regard to case, through lower-case map keys.
 */
#include "asm/script_asm.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>

#include "krx/core/bytes.h"
#include "script/intrpret.h"

namespace scriptasm {

namespace {

// Instruction words the convention's expansions use.
constexpr u16 kNoop = 0x8000, kJmp = 0x8004, kCall = 0x8005, kFromReturn = 0x800C,
              kToReturn = 0x800D, kStop = 0x8010, kHalt = 0x8011, kSwap = 0x8018, kPop = 0x801A,
              kReturn = 0x801C, kFetchGlobal = 0x8012, kStoreGlobal = 0x8013,
              kFetchExternal = 0x8014, kStoreExternal = 0x8015, kExportProc = 0x8017,
              kRestoreReturn = 0x8020, kRestoreReturnYield = 0x8021, kExternalReturn = 0x8022,
              kExternalReturnYield = 0x8023, kExternalReturnValue = 0x8024,
              kReturnValueYield = 0x8025, kExternalReturnValueYield = 0x8026,
              kCheckArgCount = 0x8027, kPopBase = 0x8029, kPopToBase = 0x802A, kPushBase = 0x802B,
              kSetGlobals = 0x802C, kJz = 0x802F, kStore = 0x8031, kFetch = 0x8032, kNot = 0x8045,
              kCriticalEnd = 0x8003, kSwapReturn = 0x8019, kAdd = 0x8039;

// A literal or a name still to be resolved. The kind tells which of the other members counts.
struct Operand {
    enum Kind { None, Int, Float, String, Symbol } kind = None;
    // 64 bits, so that both the signed and the unsigned 32-bit range fit until the value is
    // narrowed in resolve().
    i64 i = 0;
    double f = 0;
    std::string s;
};

// One element of a block's code. In the image a Word takes 2 bytes, a Push 6 (tag and payload), a
// Long 4 and a Label none; layout and writing in build() both depend on these sizes.
struct Item {
    enum Type { Word, Push, Long, Label } type = Word;
    u16 word = 0;
    Operand op;
    // The name a Label defines. On the placeholder of an invoke it is the return label that the
    // expansion will place after the call.
    std::string label;
    // A position in the assembler's where_ table, not a line number of a file.
    int line = 0;
};

// A null op leaves the operand's kind at None, which resolve() refuses if such an item is ever
// written as a Push or Long.
Item makeItem(Item::Type type, u16 word, const Operand* op, const std::string& label, int line) {
    Item it;
    it.type = type;
    it.word = word;
    if (op) it.op = *op;
    it.label = label;
    it.line = line;
    return it;
}

// A stretch of code with its own labels. Leave is not written in the source: build() makes that
// one to hold the return stubs.
struct Block {
    enum Kind { Main, Proc, Cond, Leave } kind = Main;
    std::string name;
    std::vector<std::string> params;
    std::vector<std::string> locals;
    bool critical = false;
    u32 index = 0;  // procedure entry of a Proc
    std::vector<Item> items;
    std::map<std::string, u32> labels;  // resolved addresses
    int line = 0;
};

// A global's slot is its place in the order of declaration. The start of the main body pushes the
// initial values in that order, which is what makes slot and stack position agree.
struct Global {
    u32 slot = 0;
    Operand init;
};

struct Extern {
    u32 args = 0;
    bool critical = false;
    // Set in build(), since externals are numbered after the local procedures, whose count is
    // known only once all lines are read.
    u32 index = 0;
};

// Makes the keys of the name maps. The cast matters because std::tolower is undefined for negative
// char values.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A Str holds the text with its escapes already decoded, and a Directive keeps its leading dot and
// is in lower case. An Ident keeps the spelling of the source.
struct Token {
    enum Kind { Ident, Number, Str, Punct, Directive } kind;
    std::string text;
};

// Holds the state of one assembly and is meant to run once. The source text and the include reader
// are kept as a view and a reference, so both must outlive run().
class Assembler {
public:
    Assembler(std::string_view source, std::string_view name, const IncludeReader& include)
        : source_(source), include_(include), folder_(std::filesystem::path(name).parent_path()) {
        // The source's path is empty, so names it includes resolve from its own folder.
        files_.push_back({std::string(), std::string(name), 0, 0});
        // Position 0 is a placeholder that keeps where_[line_] valid before the first line is
        // read; the first line gets position 1.
        where_.push_back({0, 0});
    }

    // The missing .end is checked after the whole text, because blocks may span included files.
    // The build is skipped after any reading error, and it can add errors of its own, such as
    // unknown names, so success is judged at the end.
    AsmResult run() {
        readText(source_, 0);
        if (block_) error("block '" + block_->name + "' has no .end");
        AsmResult r;
        if (errors_.empty()) build(r.image);
        r.errors = errors_;
        r.ok = errors_.empty();
        if (!r.ok) r.image.clear();
        return r;
    }

private:
    // Every line read, an included file's in place of its `.include`, gets
    // the next position; line_ is the current one and where_ maps it back
    // to its file and line for the messages.
    struct Where {
        size_t file = 0;
        int line = 0;
    };

    // The source (files_[0]) and each included file: its path from the
    // source's folder, the name its messages show, the file that included
    // it and how deep.
    struct File {
        std::string path;
        std::string shown;
        size_t parent = 0;
        int depth = 0;
    };

    // The source has depth 0, so a chain may go down to a file of depth 16, which can include
    // nothing further.
    static constexpr int kMaxIncludeDepth = 16;

    void readText(std::string_view text, size_t file) {
        int lineNo = 0;
        size_t pos = 0;
        // The test is <= so that the text after a final newline is read too, as one empty line.
        // For "a\n" pos goes 0, 2, 3: two lines, the second empty.
        while (pos <= text.size()) {
            size_t end = text.find('\n', pos);
            if (end == std::string_view::npos) end = text.size();
            // The position is added before the line is parsed, so that errors found in it can be
            // placed.
            where_.push_back({file, ++lineNo});
            line_ = static_cast<int>(where_.size() - 1);
            parseLine(text.substr(pos, end - pos));
            pos = end + 1;
        }
    }

    // `.include "name"`: the file's lines stand in place of the directive.
    // The name is relative to the including file's folder and may not
    // leave the source's folder.
    void includeFile(const std::vector<Token>& t, size_t i) {
        // Checks run from cheap to costly: the syntax, the folder, the depth, a cycle, and only
        // then the read. Each failure drops the directive and lets reading go on with the next
        // line.
        if (i >= t.size() || t[i].kind != Token::Str) {
            error(".include needs a file name in quotes");
            return;
        }
        const std::string name = t[i].text;
        if (i + 1 < t.size()) {
            error("unexpected '" + t[i + 1].text + "' after .include");
            return;
        }
        const size_t from = where_[line_].file;
        const std::filesystem::path named(name);
        // Normalising folds inner ".." parts, so what still starts with ".." leaves the source's
        // folder. From "lib/a.s", "../b.s" becomes "b.s" and is accepted, while "../../b.s"
        // becomes "../b.s" and is refused.
        const std::filesystem::path path =
            (std::filesystem::path(files_[from].path).parent_path() / named).lexically_normal();
        // A root path would replace the folder it is joined to, and an empty file name means the
        // path ends in a slash and names a folder.
        if (name.empty() || named.has_root_path() || path.empty() || *path.begin() == ".." ||
            path.filename().empty()) {
            error("'" + name + "' is outside the source's folder");
            return;
        }
        if (files_[from].depth >= kMaxIncludeDepth) {
            error("'" + name + "' is included too deep (more than " +
                  std::to_string(kMaxIncludeDepth) + " files)");
            return;
        }
        const std::string key = path.generic_string();
        // Walks the chain of including files up to the source. Comparing only with that chain, not
        // with all files read, lets two places include the same file.
        for (size_t f = from;; f = files_[f].parent) {
            if (files_[f].path == key) {
                error("'" + name + "' includes itself");
                return;
            }
            if (f == 0) break;
        }
        // An unset reader is treated like a file that cannot be read.
        std::optional<std::string> text = include_ ? include_(key) : std::nullopt;
        if (!text) {
            error("cannot read '" + name + "'");
            return;
        }
        files_.push_back({key, (folder_ / path).generic_string(), from, files_[from].depth + 1});
        // Reading the included lines moves line_ on. It is put back so that an error raised after
        // the last line, such as a missing .end, points at this directive and not into the
        // included file.
        const int at = line_;
        // The text lives only until this method returns, which is enough because tokens and items
        // hold copies of what they need.
        readText(*text, files_.size() - 1);
        line_ = at;
    }

    // ---- Lexing -----------------------------------------------------------
    bool tokenize(std::string_view text, std::vector<Token>& out) {
        // Cuts one line into tokens, or reports the first bad character and returns false, and
        // parseLine() then drops the whole line. A ';' starts a comment except inside a string,
        // whose loop consumes it first.
        size_t i = 0;
        while (i < text.size()) {
            char c = text[i];
            if (c == ';') break;
            if (std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                continue;
            }
            if (c == '"') {
                std::string s;
                ++i;
                bool closed = false;
                while (i < text.size()) {
                    char d = text[i++];
                    if (d == '"') {
                        closed = true;
                        break;
                    }
                    // A backslash as the last character of the line has nothing to escape. It is
                    // taken as it is, and the string is then reported as unterminated.
                    if (d == '\\' && i < text.size()) {
                        char e = text[i++];
                        switch (e) {
                            case 'n':
                                s += '\n';
                                break;
                            case 't':
                                s += '\t';
                                break;
                            case 'r':
                                s += '\r';
                                break;
                            case '\\':
                                s += '\\';
                                break;
                            case '"':
                                s += '"';
                                break;
                            case 'x': {
                                // Takes one or two hex digits and leaves a third as plain text:
                                // "\x41B" gives 4 * 16 + 1 = 65, then the letter B.
                                int v = 0, n = 0;
                                while (n < 2 && i < text.size() &&
                                       std::isxdigit(static_cast<unsigned char>(text[i]))) {
                                    char h = text[i++];
                                    v = v * 16 + (std::isdigit(static_cast<unsigned char>(h))
                                                      ? h - '0'
                                                      : std::tolower(h) - 'a' + 10);
                                    ++n;
                                }
                                // Zero is refused because strings end at a zero byte in the image.
                                if (n == 0 || v == 0) {
                                    error("bad \\x escape");
                                    return false;
                                }
                                s += static_cast<char>(v);
                                break;
                            }
                            default:
                                error(std::string("unknown escape \\") + e);
                                return false;
                        }
                    } else {
                        s += d;
                    }
                }
                if (!closed) {
                    error("unterminated string");
                    return false;
                }
                out.push_back({Token::Str, s});
                continue;
            }
            if (c == '.' && i + 1 < text.size() && identStart(text[i + 1])) {
                size_t j = i + 1;
                while (j < text.size() && identChar(text[j])) ++j;
                out.push_back({Token::Directive, lower(text.substr(i, j - i))});
                i = j;
                continue;
            }
            if (identStart(c)) {
                size_t j = i;
                while (j < text.size() && identChar(text[j])) ++j;
                out.push_back({Token::Ident, std::string(text.substr(i, j - i))});
                i = j;
                continue;
            }
            // A sign or dot starts a number only when a digit or dot follows, so "-5", ".5" and
            // "-.5" are single tokens. There are no operators that a sign could be confused with.
            if (std::isdigit(static_cast<unsigned char>(c)) ||
                ((c == '-' || c == '+' || c == '.') && i + 1 < text.size() &&
                 (std::isdigit(static_cast<unsigned char>(text[i + 1])) || text[i + 1] == '.'))) {
                size_t j = i + 1;
                // Takes letters too, so that "0x1F" and "1e-5" stay whole and "12abc" reaches
                // parseNumber() as one bad number. A sign is taken only after an e: "0x1e+2" also
                // becomes one token and is refused there, at the '+'.
                while (j < text.size() &&
                       (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '.' ||
                        ((text[j] == '-' || text[j] == '+') &&
                         (text[j - 1] == 'e' || text[j - 1] == 'E'))))
                    ++j;
                out.push_back({Token::Number, std::string(text.substr(i, j - i))});
                i = j;
                continue;
            }
            if (std::strchr(":,()=", c)) {
                out.push_back({Token::Punct, std::string(1, c)});
                ++i;
                continue;
            }
            error(std::string("unexpected character '") + c + "'");
            return false;
        }
        return true;
    }

    // Returns no value after reporting the error, so callers just stop.
    std::optional<Operand> parseNumber(const std::string& t) {
        Operand o;
        // Hex is tested first, as the digit E in "0x1E" would otherwise make it look like a float.
        const bool hex = t.size() > 2 && (t.rfind("0x", 0) == 0 || t.rfind("0X", 0) == 0 ||
                                          t.rfind("-0x", 0) == 0 || t.rfind("-0X", 0) == 0);
        const bool isFloat = !hex && t.find_first_of(".eE") != std::string::npos;
        char* end = nullptr;
        if (isFloat) {
            o.kind = Operand::Float;
            o.f = std::strtod(t.c_str(), &end);
        } else {
            o.kind = Operand::Int;
            // Base 0 follows the C prefixes, so "010" is 8 and "08" is a bad number.
            o.i = std::strtoll(t.c_str(), &end, 0);
            // The range joins signed and unsigned 32 bits, so -1 and 4294967295 are both accepted
            // and give the same payload. On overflow strtoll returns its own limit, which also
            // lies outside this range.
            if (o.i < -2147483648LL || o.i > 4294967295LL) {
                error("number out of range: " + t);
                return std::nullopt;
            }
        }
        // Anything left after the converted part makes the whole token bad.
        if (!end || *end) {
            error("bad number: " + t);
            return std::nullopt;
        }
        return o;
    }

    // Turns a token into an operand. A name is not looked up here, since it may be defined further
    // down; resolve() reports it if it never is.
    std::optional<Operand> operandOf(const Token& t) {
        switch (t.kind) {
            case Token::Number:
                return parseNumber(t.text);
            case Token::Str: {
                // The escapes cannot make a zero byte, but the source text itself may contain one,
                // and it would cut the string short in the image.
                if (t.text.find('\0') != std::string::npos) {
                    error("string with a zero byte");
                    return std::nullopt;
                }
                Operand o;
                o.kind = Operand::String;
                o.s = t.text;
                return o;
            }
            case Token::Ident: {
                Operand o;
                o.kind = Operand::Symbol;
                o.s = t.text;
                return o;
            }
            default:
                error("bad operand '" + t.text + "'");
                return std::nullopt;
        }
    }

    // ---- Parsing ----------------------------------------------------------
    void parseLine(std::string_view text) {
        // Handles any number of labels, then at most one directive or instruction, so "a: b: push
        // 1" gives both labels the address of the push.
        std::vector<Token> t;
        if (!tokenize(text, t) || t.empty()) return;
        size_t i = 0;
        // Labels.
        while (i + 1 < t.size() && t[i].kind == Token::Ident && t[i + 1].kind == Token::Punct &&
               t[i + 1].text == ":") {
            if (!block_) {
                error("label outside a block");
                return;
            }
            defineLabel(t[i].text);
            i += 2;
        }
        if (i == t.size()) return;
        if (t[i].kind == Token::Directive) {
            directive(t, i);
            return;
        }
        if (t[i].kind != Token::Ident) {
            error("expected an instruction, found '" + t[i].text + "'");
            return;
        }
        if (!block_) {
            error("instruction outside a block");
            return;
        }
        std::optional<Operand> op;
        if (i + 1 < t.size()) {
            op = operandOf(t[i + 1]);
            // operandOf() has already reported the error.
            if (!op) return;
            if (i + 2 < t.size()) {
                error("too many operands");
                return;
            }
        }
        instruction(t[i].text, op);
    }

    // Names of the parameter list "(a, b)" or the list "x, y".
    bool nameList(const std::vector<Token>& t, size_t& i, std::vector<std::string>& out,
                  bool parens) {
        // Leaves i after the list, for the caller to go on from. In the parenthesised form a
        // missing "(" means an empty list and is no error; the plain form runs to the end of the
        // line. Commas are optional, so "a b" reads like "a, b".
        if (parens) {
            if (i >= t.size() || t[i].text != "(") return true;
            ++i;
        }
        while (i < t.size()) {
            if (parens && t[i].text == ")") {
                ++i;
                return true;
            }
            if (t[i].kind != Token::Ident) {
                error("expected a name, found '" + t[i].text + "'");
                return false;
            }
            out.push_back(t[i].text);
            ++i;
            if (i < t.size() && t[i].text == ",") ++i;
        }
        if (parens) {
            error("missing ')'");
            return false;
        }
        return true;
    }

    // Only checks that the name is free and reports it if not. The caller enters it in the map of
    // its kind.
    bool declare(const std::string& name) {
        if (symbolKind(name) != 0) {
            error("'" + name + "' is already defined");
            return false;
        }
        return true;
    }

    // Nonzero when the name is taken at file level.
    int symbolKind(const std::string& name) const {
        // Procedures, conditions, globals, externals and external variables share one set of
        // names, which lets a symbol be resolved without saying which kind is meant.
        const std::string k = lower(name);
        if (procs_.count(k)) return 1;
        if (conds_.count(k)) return 2;
        if (globals_.count(k)) return 3;
        if (externs_.count(k)) return 4;
        if (extvars_.count(k)) return 5;
        return 0;
    }

    void directive(const std::vector<Token>& t, size_t i) {
        const std::string d = t[i].text;
        ++i;
        auto needName = [&]() -> std::optional<std::string> {
            if (i >= t.size() || t[i].kind != Token::Ident) {
                error(d + " needs a name");
                return std::nullopt;
            }
            return t[i++].text;
        };
        // .include, .end and .local are handled before the check for an open block, since they are
        // allowed inside one. An included file can therefore supply part of a block's body.
        if (d == ".include") {
            includeFile(t, i);
            return;
        }
        if (d == ".end") {
            if (!block_) {
                error(".end without a block");
                return;
            }
            block_ = nullptr;
            return;
        }
        // Locals can be declared anywhere in a procedure, as the code that makes room for them is
        // added in wrapProc() once the whole body is known. Later declarations do not move the
        // slots of earlier ones.
        if (d == ".local") {
            if (!block_ || block_->kind != Block::Proc) {
                error(".local outside a procedure");
                return;
            }
            std::vector<std::string> names;
            if (!nameList(t, i, names, false)) return;
            for (auto& n : names) {
                // Parameters count as taken too, and so do names earlier on the same line, because
                // each is added before the next is checked.
                if (isLocal(*block_, n)) {
                    error("'" + n + "' is already a local");
                    return;
                }
                block_->locals.push_back(n);
            }
            return;
        }
        if (block_) {
            error(d + " inside block '" + block_->name + "' (missing .end?)");
            return;
        }
        if (d == ".main") {
            if (haveMain_) {
                error("second .main");
                return;
            }
            // Without a .main the body still exists, just with no instructions of its own, and
            // build() gives it the globals and a stop.
            haveMain_ = true;
            main_.name = "main";
            main_.line = line_;
            block_ = &main_;
            return;
        }
        if (d == ".proc" || d == ".cond") {
            auto name = needName();
            if (!name || !declare(*name)) return;
            // Allocated on its own so that the plain pointers in block_, the name maps and
            // invokes_ stay valid while blocks_ grows.
            auto b = std::make_unique<Block>();
            b->kind = d == ".proc" ? Block::Proc : Block::Cond;
            b->name = *name;
            b->line = line_;
            if (b->kind == Block::Proc) {
                if (!nameList(t, i, b->params, true)) return;
                for (size_t a = 0; a < b->params.size(); ++a)
                    for (size_t c = 0; c < a; ++c)
                        if (lower(b->params[a]) == lower(b->params[c])) {
                            error("parameter '" + b->params[a] + "' given twice");
                            return;
                        }
                // Not a reserved word: it is recognised only in this place, after the parameter
                // list.
                if (i < t.size() && lower(t[i].text) == "critical") {
                    b->critical = true;
                    ++i;
                }
                procs_[lower(*name)] = b.get();
            } else {
                conds_[lower(*name)] = b.get();
            }
            if (i < t.size()) {
                error("unexpected '" + t[i].text + "' after " + d);
                return;
            }
            block_ = b.get();
            blocks_.push_back(std::move(b));
            return;
        }
        if (d == ".global") {
            auto name = needName();
            if (!name || !declare(*name)) return;
            Global g;
            // The number of globals declared so far: the first gets slot 0, the second slot 1.
            g.slot = static_cast<u32>(globalOrder_.size());
            // Without "= value" a global starts as the integer 0.
            g.init.kind = Operand::Int;
            if (i < t.size() && t[i].text == "=") {
                ++i;
                if (i >= t.size()) {
                    error(".global needs a value after '='");
                    return;
                }
                auto op = operandOf(t[i++]);
                if (!op) return;
                if (op->kind == Operand::Symbol) {
                    error("a global's initial value must be a literal");
                    return;
                }
                g.init = *op;
            }
            globals_[lower(*name)] = g;
            globalOrder_.push_back(lower(*name));
        } else if (d == ".extern") {
            auto name = needName();
            if (!name || !declare(*name)) return;
            Extern e;
            // Accepts "name", "name()" and "name(3)", each with an optional "critical". The first
            // two mean no arguments.
            if (i + 1 < t.size() && t[i].text == "(" && t[i + 1].text == ")") {
                i += 2;
            } else if (i < t.size() && t[i].text == "(") {
                ++i;
                if (i >= t.size() || t[i].kind != Token::Number) {
                    error(".extern needs an argument count: .extern name(count)");
                    return;
                }
                auto n = parseNumber(t[i++].text);
                if (!n) return;
                if (n->kind != Operand::Int || n->i < 0 || n->i > 255) {
                    error("bad argument count");
                    return;
                }
                e.args = static_cast<u32>(n->i);
                if (i >= t.size() || t[i].text != ")") {
                    error("missing ')'");
                    return;
                }
                ++i;
            }
            if (i < t.size() && lower(t[i].text) == "critical") {
                e.critical = true;
                ++i;
            }
            externs_[lower(*name)] = e;
            // Keeps the spelling of the source, which goes into the identifier table, while the
            // map above is keyed in lower case.
            externOrder_.push_back(*name);
        } else if (d == ".extvar") {
            std::vector<std::string> names;
            if (!nameList(t, i, names, false)) return;
            for (auto& n : names) {
                if (!declare(n)) return;
                extvars_[lower(n)] = n;
            }
            return;
        } else {
            error("unknown directive " + d);
            return;
        }
        // Reached by .global and .extern alone; the other directives have returned by now.
        if (i < t.size()) error("unexpected '" + t[i].text + "' after " + d);
    }

    bool isLocal(const Block& b, const std::string& name) const { return localSlot(b, name) >= 0; }

    // Numbers the parameters first and the locals after them: with parameters a, b and a local c
    // the slots are 0, 1 and 2. wrapProc() lays out the frame in the same order. Returns -1 when
    // the name is neither.
    int localSlot(const Block& b, const std::string& name) const {
        const std::string k = lower(name);
        for (size_t a = 0; a < b.params.size(); ++a)
            if (lower(b.params[a]) == k) return static_cast<int>(a);
        for (size_t a = 0; a < b.locals.size(); ++a)
            if (lower(b.locals[a]) == k) return static_cast<int>(b.params.size() + a);
        return -1;
    }

    // Adds a label item at the current place; its address is known only after layout. Duplicates
    // are looked for per block, so two procedures can each have a label "loop".
    void defineLabel(const std::string& name) {
        const std::string k = lower(name);
        if (declaredLabels_[block_].count(k)) {
            error("label '" + name + "' defined twice");
            return;
        }
        declaredLabels_[block_].insert({k, line_});
        Item it;
        it.type = Item::Label;
        it.label = k;
        it.line = line_;
        block_->items.push_back(it);
    }

    // ---- Emission helpers (into the current block) ----------------------
    void word(u16 w) {
        block_->items.push_back(makeItem(Item::Word, w, nullptr, std::string(), line_));
    }
    void pushOp(const Operand& o) {
        block_->items.push_back(makeItem(Item::Push, 0, &o, std::string(), line_));
    }
    void pushInt(i64 v) {
        Operand o;
        o.kind = Operand::Int;
        o.i = v;
        pushOp(o);
    }
    void pushSym(const std::string& s) {
        Operand o;
        o.kind = Operand::Symbol;
        o.s = s;
        pushOp(o);
    }
    void label(const std::string& k) {
        block_->items.push_back(makeItem(Item::Label, 0, nullptr, k, line_));
    }
    // The tokenizer accepts no '$' in a name, so generated labels cannot clash with those of the
    // source.
    std::string newLabel(const char* what) {
        return "$" + std::string(what) + std::to_string(++generated_);
    }

    bool needOperand(const std::optional<Operand>& op, const std::string& m) {
        if (!op) error(m + " needs an operand");
        return op.has_value();
    }

    bool needSymbol(const std::optional<Operand>& op, const std::string& m) {
        if (!needOperand(op, m)) return false;
        if (op->kind != Operand::Symbol) {
            error(m + " needs a name");
            return false;
        }
        return true;
    }

    // Handles the mnemonics that need more than one word or a name lookup first and passes the
    // rest to the interpreter's own opcode table. On an error nothing is emitted for the line.
    void instruction(const std::string& mnemonic, const std::optional<Operand>& op) {
        const std::string m = lower(mnemonic);
        if (m == "push") {
            if (needOperand(op, m)) pushOp(*op);
        } else if (m == "get" || m == "set") {
            // Chooses the opcode from the kind of variable, with locals hiding globals and
            // external variables. The choice is made now, so unlike a procedure, a variable has to
            // be declared before its first use here.
            if (!needSymbol(op, m)) return;
            const bool get = m == "get";
            const int slot = localSlot(*block_, op->s);
            const std::string k = lower(op->s);
            if (slot >= 0) {
                pushInt(slot);
                word(get ? kFetch : kStore);
            } else if (globals_.count(k)) {
                pushInt(globals_[k].slot);
                word(get ? kFetchGlobal : kStoreGlobal);
            } else if (extvars_.count(k)) {
                // Pushed as a name, because its offset in the identifier table is not known before
                // build().
                pushSym(op->s);
                word(get ? kFetchExternal : kStoreExternal);
            } else {
                error("'" + op->s + "' is not a variable");
            }
        } else if (m == "goto") {
            if (!needOperand(op, m)) return;
            pushOp(*op);
            word(kJmp);
        } else if (m == "iffalse" || m == "iftrue") {
            if (!needOperand(op, m)) return;
            // The jump is taken on a false value, so iftrue inverts the condition first. The
            // target is pushed on top of it, and the swap brings the condition back up with the
            // target beneath.
            if (m == "iftrue") word(kNot);
            pushOp(*op);
            word(kSwap);
            word(kJz);
        } else if (m == "invoke") {
            if (!needSymbol(op, m)) return;
            // Records the index the placeholder is about to get, so nothing may be added to the
            // items between this line and the push_back below.
            invokes_.push_back({block_, block_->items.size(), op->s, line_});
            const std::string ret = newLabel("ret");
            // The expansion depends on whether the target is local or
            // external; it is filled in once every name is known.
            Item it;
            it.type = Item::Word;
            it.word = 0;
            it.label = ret;
            it.op = *op;
            it.line = line_;
            block_->items.push_back(it);
        } else if (m == "invoke_index") {
            // A local procedure by the index on top of the stack, with the
            // given number of arguments below it.
            if (!needOperand(op, m)) return;
            if (op->kind != Operand::Int || op->i < 0 || op->i > 255) {
                error("invoke_index needs an argument count");
                return;
            }
            // The return address goes to the return stack first and the return kind above it, so
            // the callee's exit code finds the kind first. The swap then turns "index, count" into
            // "count, index", the order in which an ordinary invoke leaves them for the call.
            const std::string ret = newLabel("ret");
            pushSym(ret);
            word(kToReturn);
            pushInt(kReturnLocal);
            word(kToReturn);
            pushOp(*op);
            word(kSwap);
            word(kCall);
            label(ret);
        } else if (m == "ret") {
            // The operand is an optional result. In a procedure the jump goes to its shared exit
            // code, which takes whatever is on top of the stack as the result; the main body and
            // conditions have no frame to drop and end directly.
            if (op) pushOp(*op);
            switch (block_->kind) {
                case Block::Proc:
                    pushSym("$epilogue");
                    word(kJmp);
                    break;
                case Block::Main:
                    word(kStop);
                    break;
                default:
                    word(kHalt);
                    break;
            }
        } else if (m == "export") {
            if (!needSymbol(op, m)) return;
            // Both the argument count and the index are pushed as symbols, so a procedure can be
            // exported before the line that defines it.
            pushSym("$argc:" + op->s);
            pushSym(op->s);
            word(kExportProc);
        } else if (m == "word" || m == "op") {
            if (!needOperand(op, m)) return;
            if (op->kind != Operand::Int || op->i < 0 || op->i > 0xFFFF) {
                error(m + " needs a 16-bit number");
                return;
            }
            word(static_cast<u16>(op->i));
        } else if (m == "long") {
            if (!needOperand(op, m)) return;
            // Writes the bare 32-bit payload with no tag in front, unlike push.
            block_->items.push_back(makeItem(Item::Long, 0, &op.value(), std::string(), line_));
        } else {
            // A negative result means the name is no opcode. For a known one an operand is
            // shorthand for pushing it first.
            const int w = interpretOpcodeWord(m);
            if (w < 0) {
                error("unknown instruction '" + mnemonic + "'");
                return;
            }
            if (op) pushOp(*op);
            word(static_cast<u16>(w));
        }
    }

    // ---- Building the image ----------------------------------------------
    struct Pending {
        // The place of one invoke: its block, the placeholder's index in that block's items, the
        // target and the position for messages. The index holds only until the items before it
        // change.
        Block* block;
        size_t index;
        std::string name;
        int line;
    };

    void expandInvokes() {
        // Walk from the last so indices of earlier ones stay valid.
        for (auto it = invokes_.rbegin(); it != invokes_.rend(); ++it) {
            Block* b = it->block;
            Item marker = b->items[it->index];
            const std::string k = lower(it->name);
            std::vector<Item> seq;
            auto push = [&](Operand::Kind kind, i64 v, const std::string& s) {
                Item i;
                i.type = Item::Push;
                i.op.kind = kind;
                i.op.i = v;
                i.op.s = s;
                i.line = marker.line;
                seq.push_back(i);
            };
            auto w = [&](u16 x) {
                seq.push_back(makeItem(Item::Word, x, nullptr, std::string(), marker.line));
            };
            u32 args;
            bool external;
            // The argument count comes from the declaration and not from what the code has pushed,
            // so it always agrees with the count the callee's entry checks.
            if (procs_.count(k)) {
                args = static_cast<u32>(procs_[k]->params.size());
                external = false;
            } else if (externs_.count(k)) {
                args = externs_[k].args;
                external = true;
            } else {
                // error() places messages by line_, which after reading stands at the end of the
                // source.
                line_ = it->line;
                error("'" + it->name + "' is not a procedure");
                continue;
            }
            push(Operand::Symbol, 0, marker.label);
            w(kToReturn);
            // A local call also leaves its return kind on the return stack; an external call
            // leaves only the return address. The whole sequence takes 30 bytes for a local target
            // and 22 for an external one.
            if (!external) {
                push(Operand::Int, kReturnLocal, "");
                w(kToReturn);
            }
            push(Operand::Int, args, "");
            push(Operand::Symbol, 0, it->name);
            w(kCall);
            seq.push_back(makeItem(Item::Label, 0, nullptr, marker.label, marker.line));
            b->items.erase(b->items.begin() + static_cast<long>(it->index));
            b->items.insert(b->items.begin() + static_cast<long>(it->index), seq.begin(),
                            seq.end());
        }
    }

    // The order of steps matters: calls are expanded and procedures wrapped before layout, since
    // both change sizes; tables are filled before layout, since they lie in front of the code; and
    // symbols are resolved last, when the addresses exist.
    void build(std::vector<u8>& out) {
        expandInvokes();
        if (!errors_.empty()) return;

        // Procedure entries: the body, procedures, externals, the end.
        u32 index = 1;
        std::vector<Block*> procOrder;
        for (auto& b : blocks_)
            if (b->kind == Block::Proc) {
                b->index = index++;
                procOrder.push_back(b.get());
            }
        for (auto& name : externOrder_) externs_[lower(name)].index = index++;
        const u32 entries = index + 1;

        // Identifiers.
        std::vector<u8> idents;
        // Returns the offset of a name, adding it on first use with the spelling given then.
        // Offsets count from the table's length word, hence the 4: "(main)" is at 4 and, with its
        // 7 bytes, the next name is at 11.
        auto identifier = [&](const std::string& n) -> u32 {
            auto found = identOffsets_.find(lower(n));
            if (found != identOffsets_.end()) return found->second;
            const u32 off = 4 + static_cast<u32>(idents.size());
            idents.insert(idents.end(), n.begin(), n.end());
            idents.push_back(0);
            identOffsets_[lower(n)] = off;
            return off;
        };
        const u32 mainName = identifier("(main)");
        for (Block* b : procOrder) identifier(b->name);
        for (auto& name : externOrder_) identifier(name);
        for (auto& [k, n] : extvars_) identifier(n);
        const u32 endName = identifier("(end)");

        // Code blocks: the body (globals first), the shared returns, then
        // procedures and conditions in source order.
        Block* saved = block_;
        block_ = &main_;
        std::vector<Item> body;
        // The initial values are pushed ahead of the user's code and never popped here, so they
        // remain at the bottom of the stack as the globals' storage.
        for (auto& gname : globalOrder_) {
            const Global& g = globals_[gname];
            body.push_back(makeItem(Item::Push, 0, &g.init, std::string(), main_.line));
        }
        body.insert(body.end(), main_.items.begin(), main_.items.end());
        // Stops a body that runs off its end, which would otherwise continue into the return stubs
        // laid out next.
        body.push_back(makeItem(Item::Word, kStop, nullptr, std::string(), line_));
        main_.items = std::move(body);
        Block leave;
        leave.kind = Block::Leave;
        block_ = &leave;
        emitLeave(false);
        emitLeave(true);
        for (auto& b : blocks_) {
            block_ = b.get();
            if (b->kind == Block::Proc) wrapProc(*b);
            if (b->kind == Block::Cond) {
                // Marks the start of the condition, so that its name elsewhere resolves to this
                // address. The halt below ends a condition that has no ret of its own.
                b->items.insert(b->items.begin(),
                                makeItem(Item::Label, 0, nullptr, std::string("$cond"), b->line));
                b->items.push_back(makeItem(Item::Word, kHalt, nullptr, std::string(), line_));
            }
        }
        block_ = saved;

        // Layout and writing both walk this list, so addresses and bytes agree. The main body
        // comes first, which makes its first item lie at codeStart.
        std::vector<Block*> order{&main_, &leave};
        for (auto& b : blocks_) order.push_back(b.get());

        // Strings are collected while laying out, so sizes are known first.
        for (Block* b : order)
            for (auto& it : b->items)
                if (it.op.kind == Operand::String) stringOffset(it.op.s);

        // The start-up code, then three tables, each with a 4-byte count or length in front. The
        // sum has to match what is written below, or every address in the code is off.
        const u32 codeStart = kStartupSize + 4 + entries * kProcEntrySize + 4 +
                              static_cast<u32>(idents.size()) + 4 +
                              static_cast<u32>(strings_.size());
        u32 address = codeStart;
        for (Block* b : order) {
            for (auto& it : b->items) {
                switch (it.type) {
                    case Item::Label:
                        b->labels[it.label] = address;
                        break;
                    case Item::Word:
                        address += 2;
                        break;
                    case Item::Push:
                        address += 6;
                        break;
                    case Item::Long:
                        address += 4;
                        break;
                }
            }
        }
        // Just past the last item. The external entries and the end entry use it as their code
        // address.
        const u32 codeEnd = address;
        // The table's base is the first stub's address less that stub's kind, so base +
        // kReturnLocal is the first stub itself and a kind larger by 4 lands 4 bytes further on.
        leaveAddress_ = leave.labels["$leave$first"] - kReturnLocal;
        leaveCriticalAddress_ = leave.labels["$leave_critical$first"] - kReturnLocal;

        ByteWriter w;
        // Start-up: globals begin at the bottom of the data stack, then the
        // body runs.
        w.be16(kSetGlobals);
        w.be16(kTagInt);
        w.be32(codeStart);
        w.be16(kJmp);
        while (w.size() < kStartupSize) w.be16(kNoop);

        w.be32(entries);
        // Six 32-bit fields make 24 bytes, and kProcEntrySize has to agree because codeStart was
        // computed with it.
        auto entry = [&](u32 name, u32 flags, u32 code, u32 args) {
            w.be32(name);
            w.be32(flags);
            w.be32(0);
            w.be32(0);
            w.be32(code);
            w.be32(args);
        };
        // The entries must follow in the order of the indices given out above: main, procedures,
        // externals, end.
        entry(mainName, 0, 0, 0);
        for (Block* b : procOrder)
            entry(identOffsets_[lower(b->name)], b->critical ? kProcCritical : 0,
                  b->labels["$entry"], static_cast<u32>(b->params.size()));
        for (auto& name : externOrder_) {
            const Extern& e = externs_[lower(name)];
            entry(identOffsets_[lower(name)], kProcExternal | (e.critical ? kProcCritical : 0),
                  codeEnd, e.args);
        }
        entry(endName, 0, codeEnd, 0);
        w.be32(static_cast<u32>(idents.size()));
        w.bytes(idents.data(), idents.size());
        w.be32(static_cast<u32>(strings_.size()));
        w.bytes(strings_.data(), strings_.size());

        for (Block* b : order) {
            for (auto& it : b->items) {
                // Lets an unresolved name be reported at the line its item came from.
                line_ = it.line;
                switch (it.type) {
                    case Item::Label:
                        break;
                    case Item::Word:
                        w.be16(it.word);
                        break;
                    case Item::Push: {
                        u16 tag;
                        u32 payload;
                        // A failed symbol writes nothing and shifts the bytes after it. That does
                        // no harm, since the image is dropped on any error, and going on finds
                        // further unknown names.
                        if (!resolve(*b, it.op, tag, payload)) break;
                        w.be16(tag);
                        w.be32(payload);
                        break;
                    }
                    case Item::Long: {
                        u16 tag;
                        u32 payload;
                        if (resolve(*b, it.op, tag, payload)) w.be32(payload);
                        break;
                    }
                }
            }
        }
        if (errors_.empty()) out = std::move(w.data());
    }

    // The return tables: the stub for return kind k sits k bytes after the
    // table's base, so an epilogue jumps to base + kind. Kinds 36, 38 and 40
    // are two bytes apart and take one word each; the others have four.
    void emitLeave(bool critical) {
        // Builds one of the two tables. They differ only in the stub for a local return, where the
        // critical one ends the critical section before returning.
        const std::string base = critical ? "$leave_critical" : "$leave";
        struct Stub {
            u32 kind;
            std::vector<u16> words;
        };
        // Must be in rising order of kind, and no stub may reach into the next one's place, since
        // the position below only moves forward.
        const std::vector<Stub> stubs = {
            {kReturnLocal,
             critical ? std::vector<u16>{kCriticalEnd, kReturn} : std::vector<u16>{kReturn}},
            {kReturnStarted, {kPop, kRestoreReturn}},
            {kReturnCalled, {kPop, kRestoreReturnYield}},
            {kReturnStartedExternal, {kPop, kExternalReturn}},
            {kReturnCalledExternal, {kPop, kExternalReturnYield}},
            {kReturnScriptExternal, {kExternalReturnValue}},
            {kReturnResult, {kReturnValueYield}},
            {kReturnResultExternal, {kExternalReturnValueYield}},
        };
        // The base itself lies kReturnLocal bytes before the first stub.
        label(base + "$first");
        // Counts in the units of the return kinds, which are bytes from the table's base, and so
        // starts at the first kind and not at 0.
        u32 at = kReturnLocal;
        for (const Stub& stub : stubs) {
            // Fills the gap up to the next stub. After a one-word stub whose successor is four
            // bytes on, that is one halt.
            while (at < stub.kind) {
                word(kHalt);  // no return kind lands here
                at += 2;
            }
            for (u16 w : stub.words) {
                word(w);
                at += 2;
            }
        }
    }

    // Puts the entry and exit code around the user's items. It appends through the emission
    // helpers, so block_ must already be this block, and its index and full list of locals must be
    // known.
    void wrapProc(Block& b) {
        const i64 nargs = static_cast<i64>(b.params.size());
        const i64 nlocals = static_cast<i64>(b.locals.size());
        // Moved aside first because the helpers can only append; the items go back in behind the
        // entry code.
        std::vector<Item> user = std::move(b.items);
        b.items.clear();
        // Entry: check the count, make room for the locals and frame the
        // arguments and locals; the return kind stays on the return stack.
        label("$entry");
        // The caller leaves the argument count on top. Pushing the procedure's own index and
        // swapping puts the index below the count for the check.
        Operand self;
        self.kind = Operand::Int;
        self.i = b.index;
        pushOp(self);
        word(kSwap);
        word(kCheckArgCount);
        for (i64 i = 0; i < nlocals; ++i) pushInt(0);
        // The frame covers arguments and locals together: two parameters and one local give 3,
        // matching the slots from localSlot().
        pushInt(nargs + nlocals);
        word(kPushBase);
        b.items.insert(b.items.end(), user.begin(), user.end());
        pushInt(0);  // falling off the end returns 0
        // Exit: keep the result, drop the frame, bring back the caller's
        // frame base, then jump by the return kind.
        label("$epilogue");
        // The result is parked on the return stack while the frame is dropped. It then covers the
        // saved frame base, so the two are swapped, the base is restored, and the result and the
        // return kind come back in that order, leaving the kind on top to be added to the table's
        // base. The return address stays for the stub.
        word(kToReturn);
        word(kPopToBase);
        word(kSwapReturn);
        word(kPopBase);
        word(kFromReturn);
        word(kFromReturn);
        pushSym(b.critical ? "$leave_critical" : "$leave");
        word(kAdd);
        word(kJmp);
    }

    // Stores each distinct text once, followed by a zero. Unlike identifiers, the offsets do not
    // count the length word: the first string is at 0, and after "hi" the next is at 3. All
    // strings must be added before codeStart is computed; later calls only look them up.
    u32 stringOffset(const std::string& s) {
        auto it = stringOffsets_.find(s);
        if (it != stringOffsets_.end()) return it->second;
        const u32 off = static_cast<u32>(strings_.size());
        strings_.insert(strings_.end(), s.begin(), s.end());
        strings_.push_back(0);
        stringOffsets_[s] = off;
        return off;
    }

    // Gives the tag and payload of an operand. Labels and locals of the block come before
    // file-level names and so hide them. All symbols become integers: an address, a slot, an index
    // or an offset.
    bool resolve(const Block& b, const Operand& o, u16& tag, u32& payload) {
        tag = kTagInt;
        switch (o.kind) {
            case Operand::Int:
                // Narrowing keeps the low 32 bits, so -1 becomes 0xFFFFFFFF.
                payload = static_cast<u32>(o.i);
                return true;
            case Operand::Float: {
                // Rounded to single precision, and the bits are copied unchanged: 1.5 gives
                // 0x3FC00000.
                const float f = static_cast<float>(o.f);
                std::memcpy(&payload, &f, sizeof payload);
                tag = kTagFloat;
                return true;
            }
            case Operand::String:
                tag = kTagString;
                payload = stringOffset(o.s);
                return true;
            case Operand::Symbol:
                break;
            case Operand::None:
                error("missing operand");
                return false;
        }
        const std::string k = lower(o.s);
        // Made by export. Only procedures of this program are searched, so exporting an external
        // is an error.
        if (k.rfind("$argc:", 0) == 0) {
            const std::string target = k.substr(6);
            if (auto it = procs_.find(target); it != procs_.end()) {
                payload = static_cast<u32>(it->second->params.size());
                return true;
            }
            error("'" + o.s.substr(6) + "' is not a procedure of this program");
            return false;
        }
        if (k == "$leave") {
            payload = leaveAddress_;
            return true;
        }
        if (k == "$leave_critical") {
            payload = leaveCriticalAddress_;
            return true;
        }
        if (auto it = b.labels.find(k); it != b.labels.end()) {
            payload = it->second;
            return true;
        }
        if (const int slot = localSlot(b, o.s); slot >= 0) {
            payload = static_cast<u32>(slot);
            return true;
        }
        if (auto it = procs_.find(k); it != procs_.end()) {
            payload = it->second->index;
            return true;
        }
        if (auto it = externs_.find(k); it != externs_.end()) {
            payload = it->second.index;
            return true;
        }
        if (auto it = conds_.find(k); it != conds_.end()) {
            // Filled in during layout, which covers all blocks before the first symbol is
            // resolved, so a condition can be named ahead of its definition.
            payload = it->second->labels.at("$cond");
            return true;
        }
        if (auto it = globals_.find(k); it != globals_.end()) {
            payload = it->second.slot;
            return true;
        }
        if (extvars_.count(k)) {
            payload = identOffsets_[k];
            return true;
        }
        error("unknown name '" + o.s + "'");
        return false;
    }

    // Records the message as "name:line: text" for the current position and returns, so one run
    // can report several errors. Callers have to stop their own work themselves.
    void error(const std::string& message) {
        const Where& at = where_[line_];
        errors_.push_back(files_[at.file].shown + ":" + std::to_string(at.line) + ": " + message);
    }

    std::string_view source_;
    const IncludeReader& include_;
    std::filesystem::path folder_;  // the source's folder, for the messages
    std::vector<File> files_;
    std::vector<Where> where_;
    // The position being read, and during the build the position of the item at hand.
    int line_ = 0;
    std::vector<std::string> errors_;
    Block main_;
    bool haveMain_ = false;
    // The open block, or null between blocks. It always points into main_, blocks_ or, during the
    // build, the block of return stubs, and owns nothing.
    Block* block_ = nullptr;
    // Owns the procedures and conditions in source order, which is also their order in the image.
    std::vector<std::unique_ptr<Block>> blocks_;
    std::map<std::string, Block*> procs_;
    std::map<std::string, Block*> conds_;
    std::map<std::string, Global> globals_;
    std::vector<std::string> globalOrder_;
    std::map<std::string, Extern> externs_;
    std::vector<std::string> externOrder_;
    std::map<std::string, std::string> extvars_;
    std::map<std::string, u32> identOffsets_;
    std::map<std::string, u32> stringOffsets_;
    std::vector<u8> strings_;
    // Serves only to find duplicates while reading; the addresses go into each block's own labels.
    std::map<const Block*, std::map<std::string, int>> declaredLabels_;
    std::vector<Pending> invokes_;
    u32 leaveAddress_ = 0;
    u32 leaveCriticalAddress_ = 0;
    // Runs through the whole program and is never reset, so generated labels are unique across
    // blocks as well.
    int generated_ = 0;
};

}  // namespace

// The name is not opened here: it appears in messages, and its folder is put in front of the names
// of included files there.
AsmResult assemble(std::string_view source, std::string_view sourceName,
                   const IncludeReader& include) {
    return Assembler(source, sourceName, include).run();
}

}  // namespace scriptasm
