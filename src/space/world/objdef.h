// Space-object definitions: the objects catalogue (one entry per directory
// under "objects", its class name and type), the definition files
// "objects/<dir>/<dir>.obj" with their animations and detail levels, and the
// creation of a space object with its scenes and icon.
//
// Definition file: lines of at most 255 characters, '#' comments, each
// other line "key: value" with the key compared without regard to case:
//   name: text          scale: number
//   type: asteroid | planet | sun | moon | background | zeltor | corona
//   texture: directory  (objects/<dir>/<value>)
//   animation: name:scene file[:next animation]
//   range: level directory:distance
// Malformed lines, unknown keys and unknown types are logged and skipped.
#pragma once

#include <string>

#include "host/types.h"

struct SpaceObject;

// ---- the catalogue ----------------------------------------------------
// Scans the subdirectories of "objects" (none ends the program with
// "No objects directory!\n"), reads "Name:" and "Type:" of each definition
// and sorts the entries by type, ascending.
void objmgrScanObjects();
void objmgrFreeCatalogue();
char** objmgrGetCatalogueDirectories();
char** objmgrGetCatalogueNames();
int* objmgrGetCatalogueTypes();
int objmgrGetCatalogueCount();
// Case-blind lookups; null when nothing matches.
const char* objmgrGetClassName(const char* directory);
const char* objmgrGetDirectoryByName(const char* className);
// The type of a type word ("planet" 1 ... "corona" 8); -1 for none.
int objmgrTypeOfWord(const char* word, bool withZeltor);

// ---- definitions ----------------------------------------------------------
// Reads one definition file into a record; the "texture" line's directory
// goes to *texture. 0 when the file cannot be opened.
int loadObjectData(SpaceObject* object, const char* path, const char* directory,
                   std::string* texture);
// The index of the named animation (case ignored), or -1.
int objmgrFindAnimation(const SpaceObject* object, const char* name);
// The scene path of an animation's scene file text under a level
// directory: a leading '-' or '+' dropped, names of animations followed to
// their scene files.
std::string objmgrAnimationPath(const SpaceObject* object, const char* levelDirectory,
                                const char* text);
// Sorts the levels by range and loads every level's scene, one clip per
// animation (through the scene cache unless noCache); builds the direction
// table. A scene that cannot be loaded ends the program.
void objmgrLoadScenes(SpaceObject* object, const char* directory, bool noCache,
                      const char* textureDirectory);

// ---- creation -------------------------------------------------------------
SpaceObject* objmgrCreate(const char* directory, float x, float y, float z);
// The texture directory replaces the definition's; scenes are loaded afresh.
SpaceObject* objmgrCreateTextured(const char* directory, const char* textureDirectory, float x,
                                  float y, float z);
// Starts the named animation; 1, or 0 (flag cleared) when there is none.
int objmgrSetAnimation(SpaceObject* object, const char* name);
