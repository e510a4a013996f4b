// The open flags of the file hooks (the colour tables', the 3D library's
// and the sound layer's open functions) and the file database mode they
// stand for. The bits are those of the C run-time's open call.
#pragma once

constexpr int kOpenWrite = 0x1;
constexpr int kOpenUpdate = 0x2;  // read and write
constexpr int kOpenAppend = 0x8;
constexpr int kOpenText = 0x4000;
constexpr int kOpenBinary = 0x8000;

// A db_fopen mode text.
struct OpenMode {
    char text[4] = {};
};

// The mode for a set of open flags, letter by letter: "w" with kOpenWrite,
// else "w+" with kOpenUpdate, else "a" with kOpenAppend, else "r"; then "t"
// with kOpenText, else "b" with kOpenBinary. Other bits are not read.
OpenMode openModeOf(int flags);
