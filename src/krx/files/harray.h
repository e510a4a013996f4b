// Handle arrays: growable arrays of texts addressed by an integer handle,
// for the script language's array operations. Each element is a text held
// in the shared string pool (by its pool index) or empty (-1). Handles
// freed with arrayFree are reused; the numbering never shrinks, even
// across arrayFreeAll.
#pragma once

// The string pool that holds the texts: add returns an index (the pool
// counts references to equal texts), get returns the text of an index,
// release drops one reference.
struct ArrayStringPool {
    int (*add)(const char* text);
    const char* (*get)(int index);
    void (*release)(int index);
};
void arraySetStringPool(const ArrayStringPool* pool);

int arrayNew();                                                // a handle, or -1
int arrayAdd(int handle, const char* text);                    // the new element's index, or -1
int arraySetElement(int handle, int index, const char* text);  // 0, or -1
const char* arrayQueryElement(int handle, int index);          // null for empty or errors
int arrayClear(int handle);                                    // 0, or -1
int arrayFree(int handle);                                     // 0, or -1
void arrayFreeAll();
int arrayGetNumElements(int handle);  // the count, or -1

// Frees everything, forgets the numbering and the pool (for tests).
void arrayReset();
