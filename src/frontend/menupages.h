// The main menu's own pages (the title page, the crew record, the intro
// movie, the three quit confirmations, the hand-overs to the options, the
// network set-up and the credits, the two resume pages) and the services
// through which other screens draw in the menu's style: the button look,
// the one shared scroll list, pictures and numbered names.
//
// Everything here draws into the current script window (the menu's
// "fullscreen") at absolute 640 x 480 coordinates.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

struct DisplayBuffer;

// The menu style: its text flags (the background kept), the shading table's
// column that darkens by half, the fonts of page titles and buttons, the
// pages' icon animation and its place, and the "Done" text of "zor_".
constexpr u32 kMenuTextFlags = 0x2000000;
constexpr int kMenuDarkenColumn = 64;
constexpr int kMenuTitleFont = 104;
constexpr int kMenuButtonFont = 101;
constexpr const char* kMenuIcon = "mainicon.flc";
constexpr int kMenuDoneEntry = 218;
// A box of the 640 x 480 design space.
struct MenuBox {
    int x, y, width, height;
};
constexpr MenuBox kMenuIconBox = {52, 60, 24, 24};
struct ListDevice;
struct ScrollDevice;

// ---- services --------------------------------------------------------------------

// The two images of the menu's buttons: normal and highlighted, filled with
// the palette colours nearest to RGB15 (5, 26, 5) and (3, 18, 3), each
// corner transparent with its two edge neighbours darkened.
void menuButtonImages(int width, int height, std::vector<u8>* normal, std::vector<u8>* highlighted);
// The labels' ink: black, or, when black is the palette's colour 0 (the
// transparent colour of the buttons' images), the darkest colour next to
// it, so a label shows whole.
void menuSetLabelInk();
// Gives an existing button of the current window the menu look, its label
// drawn into both images in the font, black; x and y are not used.
void menuAddButton(const char* buttonName, const char* label, int font, int x, int y, int width,
                   int height);
// The same with the button's name as its label.
void menuAddTextButton(const char* buttonName, int font, int x, int y, int width, int height);
// A picture at (x, y) of the current window, its pixels as they stand in
// the file (not remapped); nothing when it does not load.
void menuShowPicture(const char* file, int x, int y);

// The shared scroll list's size and font.
constexpr int kMenuListWidth = 178, kMenuListHeight = 254, kMenuListFont = 101;
// The shared scroll list: at (x + 7, y + 5), 178 x 254, font 101, items
// wrapped. onScroll gets the scroll bar's position, onSelect the selected
// item, onTopChanged the list's first visible item, onActivate the item
// activated: reached with the arrow keys, which then rested for the
// list's activation delay, or double-clicked (each may be null). The
// items stay the caller's.
using MenuListCallback = void (*)(int value);
void menuScrollListCreate(int x, int y, const char* const* items, int count,
                          MenuListCallback onScroll, MenuListCallback onSelect,
                          MenuListCallback onTopChanged, MenuListCallback onActivate);
void menuScrollListSetItems(const char* const* items, int count);
void menuScrollListSelect(int index);
void menuScrollListDestroy();
// The follow callbacks: the scroll bar to the list's first visible item,
// and the list's first visible item to the scroll bar.
void menuScrollFollowsList(int top);
void menuListFollowsScroll(int position);
// The shared list's devices (null when there is none); a screen that makes
// its own list with createScrollList may keep it here as the shared one.
ScrollDevice*& menuSharedScroll();
ListDevice*& menuSharedList();
// A pass of the shared list: the mouse polls of both devices, then the key
// to the scroll bar (arrows and pages) and to the list (arrows); the
// list's key result.
int menuScrollListPass(int key);

// Pauses (1) or resumes (0) the game under the menu.
void menuPauseGame(int on);

// "%s %d" in one static buffer, overwritten by every call.
const char* menuFormatNumbered(const char* text, int n);
// For the key-options page: back to the video-options page, its button
// shown pressed and the key page's released.
void menuReturnToVideoOptions();
// An empty operation of the controls options page.
void menuControlsCaseStub();

// The shared logo animation (the title page's, and the list pages').
DisplayBuffer*& menuLogoAnimation();

// The crew page's texts, row by row: the name (rank and the exported name
// variable's text, or the row's fixed text) and the score (the low 16 bits
// of the exported score variable and "%", or "Not Found!").
std::vector<std::string> menuCrewTexts();

// ---- pages (callbacks of the page table) --------------------------------------------

int mainPageInit();
int mainPageUpdate(int key);
int mainPageExit();
int newGamePageInit();
int newGamePageExit();
int crewPageInit();
int crewPageExit();
int optionsPageInit();
int optionsPageExit();
int multiplayerPageInit();
int multiplayerPageUpdate(int key);
int multiplayerPageExit();
int moviePageInit();
int moviePageUpdate(int key);
int moviePageExit();
int quitPageInit();
int quitPageUpdate(int key);
int quitPageExit();
int creditsPageInit();
int creditsPageUpdate(int key);
int resumePageInit();
int resumePageUpdate(int key);
int resumePageExit();
int quitMissionPageInit();
int quitMissionPageUpdate(int key);
int quitMissionPageExit();
int optionsLeavePageInit();
int optionsLeavePageUpdate(int key);
int optionsLeavePageExit();
int quitGamePageInit();
int quitGamePageUpdate(int key);
int quitGamePageExit();

// The intro movie the movie page plays.
constexpr const char* kIntroMovie = "G00KI002";
// What the network set-up returns when its game starts.
constexpr int kNetworkGameStarts = 51496;

// Everything back to the start (tests).
void menuPagesReset();
