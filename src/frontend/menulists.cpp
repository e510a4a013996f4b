/*
 * Runs three menu pages that use one shared scroll list (loading a game, saving a game, choosing a
 * mission) and reads and writes the "field:title" text files behind them. A page's init reads its
 * file into g_lists.titles, refreshItems makes the pointers the list shows, and the exit destroys
 * the list before the strings go. On the load and mission pages a choice passes through choose and
 * choiceAction, which set the menu's result code. The save page is a small state machine over
 * editing and overwrite, driven by saveEditing. The mission flags belong to no single opening of a
 * page: they stay until menuFreeMissionFlags or menuListsReset.
 */
#include "frontend/menulists.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "frontend/dialog.h"
#include "frontend/hooks.h"
#include "frontend/mainmenu.h"
#include "frontend/menupages.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"
#include "krx/files/strings.h"
#include "krx/gfx/color.h"
#include "krx/gfx/text.h"
#include "krx/input/keyboard.h"
#include "script/intlib.h"
#include "shell/paths.h"
#include "ship/bridge/dispbuf.h"
#include "toolkit/controls.h"
#include "toolkit/scrolllist.h"
#include "toolkit/widget.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

constexpr int kEnter = 13;

// The list pages' places.
constexpr int kListX = 43, kListY = 94;       // given to the shared list
constexpr int kListLeft = 50, kListTop = 99;  // where it shows its items
constexpr int kChooseX = 259, kChooseY = 321, kChooseWidth = 144, kChooseHeight = 31;
constexpr u32 kChooseFlags = 32;
constexpr int kMessageX = 43, kMessageY = 363, kMessageWidth = 367, kMessageHeight = 32;

// The box over the load page for a saved game that cannot be loaded.
constexpr const char* kRefusedTitle = "Load Game";
constexpr const char* kRefusedText = "This saved game cannot be loaded.";
constexpr const char* kRefusedHint = "Press any key.";

// Indexed by the keyboard layout number, so the order matters.
const char* const kMissionLists[] = {"missions.mfl", "miss_fr.mfl", "miss_ge.mfl", "miss_it.mfl",
                                     "miss_sp.mfl"};

enum class ListPage { None, Load, Save, Missions };

struct ListsState {
    ListPage page = ListPage::None;
    std::vector<std::string> titles;
    // Runs parallel to titles on the mission page: the same index is the same mission.
    std::vector<std::string> files;  // the mission list's
    // Pointers into titles, to be rebuilt by refreshItems whenever titles changes.
    std::vector<const char*> items;  // what the shared list shows
    int chosen = 0;                  // a choice was made
    // Stored as slot + 1 so that 0 can mean no editing: slot 0 is kept as 1.
    int editing = 0;                 // the slot edited + 1, or 0
    int overwrite = 0;               // 0 none, 1 asking, 2 confirmed by the button
    int label = -1;                  // the edited slot's text label
    std::string chooseButton;        // the choose button's name, when shown
    std::string questionButton;      // the overwrite question's button, when shown
    // One byte for each accepted line of the mission list file, by its position before the page
    // filters the list.
    std::vector<u8> missionFlags;
    bool flagsMade = false;
    DisplayBuffer* squares = nullptr;
    DisplayBuffer* options = nullptr;
};
ListsState g_lists;

std::string resolved(const char* name) {
    const char* path = gameResolvePath(name);
    // A path that does not resolve becomes an empty string, so callers can use the result without
    // a null test.
    return path ? path : "";
}

bool fileExists(const char* name) { return db_file_info(resolved(name).c_str(), nullptr) == 0; }

void refreshItems() {
    g_lists.items.clear();
    for (const std::string& t : g_lists.titles) g_lists.items.push_back(t.c_str());
}

void printCentred(int entry, int font, int x, int y, int width) {
    // The font is window state, so the one in use is put back after printing.
    const int saved = windowGetFont();
    windowSetFont(font);
    windowSetTextColor(1.0f, 1.0f, 1.0f);
    windowPrint(gameTextString(entry).c_str(), x, y, width, windowGetHeight() - y, kJustifyCentre);
    windowSetFont(saved);
}

void footer(int entry) {
    const int saved = windowGetFont();
    windowSetFont(104);
    windowSetTextColor(0.22f, 0.22f, 1.0f);
    windowPrint(gameTextString(entry).c_str(), 43, 408, 362, windowGetHeight() - 408,
                kJustifyRight);
    windowSetFont(saved);
}

void startAnimations() {
    const int window = windowGetCurrentId();
    g_lists.squares = createFlicBuffer(window, "mainsqrs.flc", 257, 290, 149, 24);
    menuLogoAnimation() = createFlicBuffer(window, "logo.flc", 256, 166, 151, 120);
}

void stopAnimations() {
    destroyDisplayBuffer(&g_lists.squares);
    destroyDisplayBuffer(&menuLogoAnimation());
    // Created by selectMission rather than startAnimations, but taken down here with the others.
    destroyDisplayBuffer(&g_lists.options);
}

// ---- choosing (the load page and the mission list) ------------------------------------

// The box for a saved game that cannot be loaded, in the text style the
// menu gives back when it closes, as a script's box after the menu has.
void showRefusal() {
    // The box needs the caller's font and a reset style; both font and flags are restored since
    // the page stays open and goes on drawing.
    const int font = windowGetFont();
    const u32 flags = windowGetTextFlags();
    windowSetFont(menuCallerFont());
    windowResetTextStyle();
    sayNoticeBox(kRefusedTitle, kRefusedText, kRefusedHint, intlibGetSayMsgTimeout());
    windowSetFont(font);
    windowSetTextFlags(flags);
    // An activation still pending from the arrow keys would choose the
    // slot again.
    if (ListDevice* list = menuSharedList()) list->activationPending = 0;
}

// The page's choice; whether an entry was chosen.
bool choiceAction() {
    // selectMission has already put the file name in the menu's name buffer, so the result code
    // completes the choice.
    if (g_lists.page == ListPage::Missions) {
        menuSetResultCode(kMenuResultMission);
        return true;
    }
    // An empty slot is not loaded, and does not count as a choice.
    const int slot = menuChosenSlot();
    // Also turns away -1, the value for no slot picked.
    if (slot < 0 || slot >= static_cast<int>(g_lists.titles.size())) return false;
    if (strcasecmp(g_lists.titles[static_cast<size_t>(slot)].c_str(),
                   gameTextString(kEmptySlotEntry).c_str()) == 0)
        return false;
    // A saved game the game refuses is not loaded either: the player is
    // told so over the page, which stays.
    if (!frontendGameHooks().savedGameLoadable(slot)) {
        showRefusal();
        return false;
    }
    menuSetResultCode(kMenuResultLoad);
    return true;
}

void choose() {
    if (menuChosenSlot() == -1) return;
    playBeepreSound();
    // This entry opens the create-mission page instead of starting a mission, so neither chosen
    // nor the result code is set.
    if (strcasecmp(menuNameBuffer(), kCustomMissionFile) == 0) {
        menuSetCurrentPage(kPageCreateMission);
        return;
    }
    // After a refusal chosen stays 0, and listUpdate keeps the page running.
    if (choiceAction()) g_lists.chosen = 1;
}

void chooseButton(i32, int state) {
    if (state == 1) choose();
}

void activateEntry(int) { choose(); }

void addChooseButton() {
    g_lists.chooseButton = gameTextString(254);
    // An empty name means no button, and listUpdate would then ignore Enter, so a missing text
    // gets a fixed name.
    if (g_lists.chooseButton.empty()) g_lists.chooseButton = "menuchoose";
    const char* name = g_lists.chooseButton.c_str();
    windowAddButton(name, kChooseX, kChooseY, kChooseWidth, kChooseHeight, kChooseFlags);
    menuAddTextButton(name, 104, kChooseX, kChooseY, kChooseWidth, kChooseHeight);
    windowSetButtonCallback(name, chooseButton, 0);
}

void deleteChooseButton() {
    if (g_lists.chooseButton.empty()) return;
    windowDeleteButton(g_lists.chooseButton.c_str());
    g_lists.chooseButton.clear();
}

// The load page and the mission list: Enter chooses the picked entry, as
// the page's button does.
int listUpdate(int key, int result) {
    // On the load page the button exists only when the list has entries, so Enter does nothing on
    // an empty one.
    if (key == kEnter && !g_lists.chooseButton.empty()) choose();
    const int listResult = menuScrollListPass(key);
    // Esc together with or after a choice still ends with this page's result code, set after the
    // list pass has seen the key.
    if (g_lists.chosen && key == keycode::kEscape) menuSetResultCode(result);
    // chosen is 0 or 1, so from the choice on the return value is nonzero whatever the list pass
    // gives.
    return listResult | g_lists.chosen;
}

// ---- the save page ----------------------------------------------------------------------

void showMessage(int entry, float r, float g, float b) {
    const int saved = windowGetFont();
    windowSetFont(102);
    windowSetTextColor(r, g, b);
    windowSetTextFlags(kMenuTextFlags);
    // Wiped before printing so that nothing of a longer earlier message remains beside the new
    // one.
    windowFillRect(kMessageX, kMessageY, kMessageWidth, kMessageHeight, 0.0f, 0.0f, 0.0f);
    windowPrint(gameTextString(entry).c_str(), kMessageX, kMessageY, kMessageWidth, kMessageHeight,
                kJustifyCentre);
    windowRefreshRect(kMessageX, kMessageY, kMessageX + kMessageWidth - 1,
                      kMessageY + kMessageHeight - 1);
    windowSetFont(saved);
}

// Takes finished text instead of a string entry, because the overwrite question is put together at
// run time.
void showText(const std::string& text, float r, float g, float b) {
    const int saved = windowGetFont();
    windowSetFont(102);
    windowSetTextColor(r, g, b);
    windowSetTextFlags(kMenuTextFlags);
    windowFillRect(kMessageX, kMessageY, kMessageWidth, kMessageHeight, 0.0f, 0.0f, 0.0f);
    windowPrint(text.c_str(), kMessageX, kMessageY, kMessageWidth, kMessageHeight, kJustifyCentre);
    windowRefreshRect(kMessageX, kMessageY, kMessageX + kMessageWidth - 1,
                      kMessageY + kMessageHeight - 1);
    windowSetFont(saved);
}

void removeQuestion() {
    // With no question up, the message line and the button's place are left as they are.
    if (g_lists.overwrite == 0 && g_lists.questionButton.empty()) return;
    g_lists.overwrite = 0;
    if (!g_lists.questionButton.empty()) windowDeleteButton(g_lists.questionButton.c_str());
    g_lists.questionButton.clear();
    windowFillRect(kMessageX, kMessageY, kMessageWidth, kMessageHeight, 0.0f, 0.0f, 0.0f);
    windowFillRect(kChooseX, kChooseY, kChooseWidth, kChooseHeight, 0.0f, 0.0f, 0.0f);
    windowRefreshRect(kMessageX, kMessageY, kMessageX + kMessageWidth - 1,
                      kMessageY + kMessageHeight - 1);
    windowRefreshRect(kChooseX, kChooseY, kChooseX + kChooseWidth - 1,
                      kChooseY + kChooseHeight - 1);
}

void questionButton(i32, int state) {
    if (state != 1) return;
    // Just records the answer. The next savePageUpdate hands over to saveEditing, which sees the 2
    // and saves.
    g_lists.overwrite = 2;
    playBeepSound();
}

// Ends the text entry and takes its label away.
void endEntry() {
    // The entry is ended before its label is removed, since it was started on that label. Setting
    // the label to -1 lets this be called again with nothing to do.
    if (win_text_entry_active()) win_text_entry_end();
    if (g_lists.label > 0) windowRemoveLabel(g_lists.label);
    g_lists.label = -1;
}

void startEditing(int slot) {
    if (slot < 0 || slot >= static_cast<int>(g_lists.titles.size())) return;
    // Ends an entry still running, so that two never share the name buffer.
    endEntry();
    char* name = menuNameBuffer();
    // The entry edits this buffer in place. Clearing one byte more than kMenuNameSize leaves a
    // terminating zero behind even a name of full length.
    std::memset(name, 0, kMenuNameSize + 1);
    const std::string& title = g_lists.titles[static_cast<size_t>(slot)];
    // An empty slot starts with a blank name rather than with the text that marks it as empty.
    if (title != gameTextString(kEmptySlotEntry)) menuSetName(title.c_str());
    const int saved = windowGetFont();
    windowSetFont(101);
    // The row height is that of font 101 plus one, so the font is switched just to measure it.
    const int line = text_height ? text_height() + 1 : 1;
    windowSetFont(saved);
    // The label must lie over the slot's visible row. With slot 5, top 3 and rows of 11, it goes
    // to 99 + (5 - 3) * 11 = 121. A negative top counts as 0.
    const int top = std::max(scrollListGetTop(menuSharedList()), 0);
    g_lists.label =
        windowAddTextLabel(kListLeft, kListTop + (slot - top) * line, kMenuListWidth, 101,
                           kJustifyLeft, colorIndexOfRgb(31, 0, 0), colorIndexOfRgb(5, 0, 0));
    win_text_entry_start(g_lists.label, name, kMenuNameSize, nullptr, 0);
    g_lists.editing = slot + 1;
    // An activation still pending from the arrow keys would start the
    // editing again once it ends.
    if (ListDevice* list = menuSharedList()) list->activationPending = 0;
}

void activateSlot(int slot) { startEditing(slot); }

void selectSlot(int slot) { menuSetChosenSlot(slot); }

void stopEditing(int slot) {
    endEntry();
    // Puts the list's selection back on the slot that was being edited.
    menuScrollListSelect(slot);
    removeQuestion();
    g_lists.editing = 0;
}

// The answer keys come from the menu's own texts, so they change with the language. The cast is
// needed because tolower is not defined for negative char values.
int firstLetter(int entry) {
    const std::string text = gameTextString(entry);
    return text.empty() ? -1 : std::tolower(static_cast<unsigned char>(text[0]));
}

// Key codes outside 0 to 255 pass unchanged, as tolower is not defined for them.
int lowered(int key) { return key >= 0 && key < 256 ? std::tolower(key) : key; }

int saveEditing(int key) {
    const int slot = g_lists.editing - 1;
    const int yes = firstLetter(599), no = firstLetter(600), confirm = firstLetter(257);
    const int k = lowered(key);
    // Read before the code below can raise the question, so a letter counts as an answer only when
    // the question was already up.
    const bool asking = g_lists.overwrite == 1;
    if (key == keycode::kEscape || (asking && k == no)) {
        stopEditing(slot);
        // Follows stopEditing, whose removeQuestion would wipe the message. The title is
        // unchanged, since only the name buffer was edited.
        showMessage(252, 1.0f, 0.0f, 0.0f);
        return 1;
    }
    if (key == kEnter || (asking && (k == yes || k == confirm)) || g_lists.overwrite == 2) {
        // The file decides, not the title. If the slot's file exists, the first Enter raises
        // overwrite from 0 to 1 and returns; Enter, yes or the confirm letter then finds it at 1,
        // skips this block and saves. Without a file the first Enter saves at once.
        if (g_lists.overwrite == 0 && db_file_info(saveSlotFile(slot).c_str(), nullptr) == 0) {
            char question[256];
            std::snprintf(question, sizeof question, "%s (%c/%c)", gameTextString(258).c_str(),
                          yes > 0 ? yes : '?', no > 0 ? no : '?');
            g_lists.overwrite = 1;
            showText(question, 1.0f, 0.0f, 0.0f);
            g_lists.questionButton = gameTextString(257);
            if (g_lists.questionButton.empty()) g_lists.questionButton = "menuconfirm";
            const char* name = g_lists.questionButton.c_str();
            windowAddButton(name, kChooseX, kChooseY, kChooseWidth, kChooseHeight, kChooseFlags);
            menuAddTextButton(name, 104, kChooseX, kChooseY, kChooseWidth, kChooseHeight);
            windowSetButtonCallback(name, questionButton, 0);
            return 1;
        }
        // Without a save procedure no game is saved: the list keeps its
        // title and is not written.
        if (menuSaveProcedure() == 0) {
            stopEditing(slot);
            showMessage(252, 1.0f, 0.0f, 0.0f);
            return 1;
        }
        g_lists.titles[static_cast<size_t>(slot)] = menuNameBuffer();
        refreshItems();
        // The list needs the rebuilt pointers before stopEditing selects the slot in it again.
        menuScrollListSetItems(g_lists.items.data(), static_cast<int>(g_lists.items.size()));
        stopEditing(slot);
        menuQueueSave(slot);
        // Has to happen while the save page is open: the writer refuses on other pages.
        menuWriteSaveList();
        showMessage(251, 0.0f, 1.0f, 0.0f);
        return 1;
    }
    // While the question is up, other keys are dropped so that the name cannot change under it. A
    // negative key is not passed on either.
    if (!asking && key >= 0) win_text_entry_key(key);
    return 1;
}

// ---- the mission list ---------------------------------------------------------------------

void selectMission(int index) {
    // The index is a row of the filtered list, and files was filtered together with titles, so it
    // fits both.
    if (index < 0 || index >= static_cast<int>(g_lists.files.size())) return;
    menuSetName(g_lists.files[static_cast<size_t>(index)].c_str());
    menuSetChosenSlot(index);
    // Made at the first pick and kept for the later ones.
    if (!g_lists.options)
        g_lists.options = createFlicBuffer(windowGetCurrentId(), "mainopti.flc", 256, 97, 150, 65);
}

// The flags grown to the list's length: a list with more lines than when
// the flags were made has its new missions unavailable.
void fitFlags(size_t count) {
    if (!g_lists.flagsMade) {
        g_lists.missionFlags.assign(count, 0);
        g_lists.flagsMade = true;
    }
    // Grows but never shrinks, so flags already set survive, and at least count entries can be
    // read afterwards.
    if (g_lists.missionFlags.size() < count) g_lists.missionFlags.resize(count, 0);
}

}  // namespace

// ---- the reader -------------------------------------------------------------------------

void menuReadFileList(const char* path, std::vector<std::string>* titlesOut,
                      std::vector<std::string>* firstFieldsOut, int* countOut, int checkFiles) {
    // Emptied before anything can fail, so a null path or a file that does not open gives empty
    // lists and a count of 0.
    if (titlesOut) titlesOut->clear();
    if (firstFieldsOut) firstFieldsOut->clear();
    if (countOut) *countOut = 0;
    if (!path) return;
    DbFile* file = db_fopen(resolved(path).c_str(), "r");
    if (!file) return;
    int count = 0;
    char line[kListLineSize];
    while (db_fgets(line, sizeof line, file)) {
        // No newline in the buffer means an over-long line or a last line without one; in the
        // second case the loop meets the end of the file at once.
        const size_t length = std::strlen(line);
        if (length == 0 || line[length - 1] != '\n') {
            // The rest of an over-long line goes with it.
            for (int c = db_fgetc(file); c != -1 && c != '\n'; c = db_fgetc(file)) {
            }
        }
        line[std::strcspn(line, "\n")] = '\0';
        // Lets files with CR LF line ends read the same as those with LF.
        line[std::strcspn(line, "\r")] = '\0';
        // The first colon splits the line, so a title may contain more of them: "a:b:c" gives the
        // field "a" and the title "b:c".
        char* colon = std::strchr(line, ':');
        if (!colon) {
            debug_printf("bad line in mission file '%s'\n", line);
            continue;
        }
        if (firstFieldsOut) {
            // A first field this long would not fit a menu name, so its line is skipped whole.
            if (colon - line >= kMenuNameSize) {
                debug_printf("bad line in mission file '%s'\n", line);
                continue;
            }
            *colon = '\0';
            // Skipped before either push, which keeps the two vectors the same length.
            if (checkFiles && !fileExists(line)) continue;
            firstFieldsOut->push_back(line);
            if (titlesOut) titlesOut->push_back(colon + 1);
        } else if (titlesOut) {
            // Without a vector for first fields, neither their length nor checkFiles is looked at.
            titlesOut->push_back(colon + 1);
        }
        // Counts accepted lines, so it equals the size of each vector the caller passed.
        ++count;
    }
    db_fclose(file);
    if (countOut) *countOut = count;
}

void menuReadFileListChecked(const char* path, std::vector<std::string>* titlesOut,
                             std::vector<std::string>* firstFieldsOut, int* countOut) {
    menuReadFileList(path, titlesOut, firstFieldsOut, countOut, 1);
}

void menuReadSaveList(std::vector<std::string>* titlesOut, int* countOut) {
    // The number before the colon is not returned, so a title's slot is decided by its line's
    // place in the file.
    menuReadFileList(kSaveListFile, titlesOut, nullptr, countOut, 0);
}

void menuFreeFileList(std::vector<std::string>* titles, std::vector<std::string>* firstFields,
                      int* count) {
    if (titles) titles->clear();
    if (firstFields) firstFields->clear();
    if (count) *count = 0;
}

int menuWriteSaveList() {
    // Titles are complete only while the save page is open. Written at another time, a shorter
    // list would replace the full one.
    if (g_lists.page != ListPage::Save || g_lists.titles.size() != kSaveSlots) return -1;
    const std::string path = resolved(kSaveListFile);
    // The new list goes to a second file and is renamed over the old one when complete, so a
    // failed write leaves the old list whole.
    const std::string temp = path + ".new";
    DbFile* file = db_fopen(temp.c_str(), "w");
    if (!file) {
        debug_printf("Couldn't open savegame for write\n");
        return -1;
    }
    bool ok = true;
    for (int slot = 0; slot < kSaveSlots && ok; ++slot)
        ok = db_fprintf(file, "%d:%s\n", slot, g_lists.titles[static_cast<size_t>(slot)].c_str()) >
             0;
    // Writes are buffered, so a full disk may not show in db_fprintf. Flushing brings the error
    // out before the rename.
    if (std::FILE* stream = dbDiskStream(file))
        if (std::fflush(stream) != 0 || std::ferror(stream)) ok = false;
    db_fclose(file);
    if (ok && db_rename(temp.c_str(), path.c_str()) == 0) return 0;
    // Reached after a failed write or a failed rename; either way the unfinished file is removed.
    db_remove(temp.c_str());
    debug_printf("Couldn't write savegame: the old list is kept\n");
    return -1;
}

const char* menuMissionListFile() {
    const int layout = kb_get_layout();
    // A layout outside 0 to 4 uses the first list.
    return layout >= 0 && layout < 5 ? kMissionLists[layout] : kMissionLists[0];
}

std::vector<std::string> menuListedMissions() {
    std::vector<std::string> all;
    // Goes through all the lists, not just the one for the current layout. A mission named in
    // several appears several times.
    for (const char* list : kMissionLists) {
        std::vector<std::string> files;
        menuReadFileList(list, nullptr, &files, nullptr, 0);
        all.insert(all.end(), files.begin(), files.end());
    }
    return all;
}

void menuSetMissionAvailable(const char* missionFile, int available) {
    std::vector<std::string> files;
    int count = 0;
    // Read without the file check: flags go by line position, and a dropped line would shift the
    // flags of those after it.
    menuReadFileList(menuMissionListFile(), nullptr, &files, &count, 0);
    fitFlags(files.size());
    // With a null name the call still sizes the flags, and changes none that exist.
    if (!missionFile) return;
    for (size_t i = 0; i < files.size(); ++i) {
        // Case is ignored and the first match is the one set. A name not in the list has no
        // effect.
        if (strcasecmp(files[i].c_str(), missionFile) == 0) {
            g_lists.missionFlags[i] = available != 0;
            return;
        }
    }
}

void menuFreeMissionFlags() {
    g_lists.missionFlags.clear();
    // Makes the next fitFlags start over with every mission unavailable.
    g_lists.flagsMade = false;
}

const std::vector<u8>& menuMissionFlags() { return g_lists.missionFlags; }

// ---- the load page ----------------------------------------------------------------------

int loadPageInit() {
    g_lists.page = ListPage::Load;
    menuSetName("");
    g_lists.chosen = 0;
    startAnimations();
    menuReadSaveList(&g_lists.titles, nullptr);
    refreshItems();
    if (!g_lists.items.empty()) {
        addChooseButton();
        menuScrollListCreate(kListX, kListY, g_lists.items.data(),
                             static_cast<int>(g_lists.items.size()), menuListFollowsScroll,
                             selectSlot, menuScrollFollowsList, activateEntry);
    } else {
        printCentred(250, 102, 48, 99, 180);
    }
    footer(263);
    return 1;
}

int loadPageUpdate(int key) { return listUpdate(key, kMenuResultLoad); }

int loadPageExit() {
    deleteChooseButton();
    // The list goes before the strings its items point to.
    menuScrollListDestroy();
    menuFreeFileList(&g_lists.titles, &g_lists.files, nullptr);
    g_lists.items.clear();
    stopAnimations();
    g_lists.page = ListPage::None;
    return 1;
}

// ---- the save page ----------------------------------------------------------------------

int savePageInit() {
    g_lists.page = ListPage::Save;
    menuSetName("");
    startAnimations();
    footer(265);
    menuReadSaveList(&g_lists.titles, nullptr);
    // One slot a line: the list holds the 48 slots, no more.
    g_lists.titles.resize(kSaveSlots, gameTextString(kEmptySlotEntry));
    // From here titles has exactly kSaveSlots entries, which both the list below and
    // menuWriteSaveList count on.
    refreshItems();
    menuScrollListCreate(kListX, kListY, g_lists.items.data(), kSaveSlots, menuListFollowsScroll,
                         selectSlot, menuScrollFollowsList, activateSlot);
    return 1;
}

int savePageUpdate(int key) {
    // During editing the keys go to the name or the question, and the list does not see them.
    if (g_lists.editing) return saveEditing(key);
    if (key == kEnter) {
        // Returns without passing this Enter on; otherwise it could confirm the name it has just
        // opened.
        startEditing(menuChosenSlot());
        return 1;
    }
    return menuScrollListPass(key);
}

int savePageExit() {
    menuScrollListDestroy();
    menuFreeFileList(&g_lists.titles, nullptr, nullptr);
    g_lists.items.clear();
    stopAnimations();
    // Leaving in the middle of an edit drops the typed name; nothing is saved or written here.
    endEntry();
    g_lists.editing = 0;
    removeQuestion();
    g_lists.page = ListPage::None;
    return 1;
}

int menuSaveEditingSlot() { return g_lists.editing - 1; }
int menuSaveOverwriteState() { return g_lists.overwrite; }

// ---- the mission list ---------------------------------------------------------------------

int gameLoadPageInit() {
    g_lists.page = ListPage::Missions;
    menuSetName("");
    g_lists.chosen = 0;
    startAnimations();
    // The file check is left off so that titles still line up with missionFlags; the loop below
    // tests the files itself.
    menuReadFileList(menuMissionListFile(), &g_lists.titles, &g_lists.files, nullptr, 0);
    if (!g_lists.titles.empty()) {
        fitFlags(g_lists.titles.size());
        std::vector<u8> flags(
            g_lists.missionFlags.begin(),
            g_lists.missionFlags.begin() + static_cast<std::ptrdiff_t>(g_lists.titles.size()));
        addChooseButton();
        size_t kept = 0;
        for (size_t i = 0; i < g_lists.titles.size(); ++i) {
            if (!flags[i] || !fileExists(g_lists.files[i].c_str())) continue;
            g_lists.titles[kept] = g_lists.titles[i];
            g_lists.files[kept] = g_lists.files[i];
            ++kept;
        }
        g_lists.titles.resize(kept);
        g_lists.files.resize(kept);
    }
    refreshItems();
    // Covers both a file without entries and one whose missions were all filtered out.
    if (g_lists.items.empty()) {
        printCentred(253, 102, 48, 99, 180);
    } else {
        menuScrollListCreate(kListX, kListY, g_lists.items.data(),
                             static_cast<int>(g_lists.items.size()), menuListFollowsScroll,
                             selectMission, menuScrollFollowsList, activateEntry);
    }
    footer(266);
    return 1;
}

int gameLoadPageUpdate(int key) { return listUpdate(key, kMenuResultMission); }

// The mission list closes as the load page does.
int gameLoadPageExit() { return loadPageExit(); }

void menuListsReset() {
    // Destroyed before the assignment below overwrites the pointers to them. That assignment also
    // drops the mission flags.
    destroyDisplayBuffer(&g_lists.squares);
    destroyDisplayBuffer(&g_lists.options);
    g_lists = ListsState{};
}
