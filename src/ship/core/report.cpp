/*
 * Turns changes of ship resources into queued crew reports and plays them by urgency. A message
 * table yields a line, crewReportCompose joins its strings and drops duplicates, and
 * crewReportQueue appends the rest. crewReportServe moves one report from the queue to playing,
 * voiceEnded moves it on to the done list, and freeDone releases it. All of this shares g_report,
 * whose priority table must be filled by crewReportInitPriorities before anything is queued,
 * because a report's priority is fixed at that moment.
 */
#include "ship/core/report.h"

#include <cstdio>
#include <string>

#include "host/clock.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/files/strings.h"
#include "media/sound.h"
#include "media/voice.h"
#include "shell/paths.h"
#include "shell/strmgr.h"
#include "ship/core/crewmsg.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/core/shipmem.h"
#include "ship/hooks.h"

namespace {

constexpr int kPriorityOutside = 100;  // ids outside 0..16
constexpr int kPriorityNoResource = 100;

// A report sits in one place at a time: the queue, playing, or the done list. The queue and the
// done list use the same next and prev fields, so a queued report has to be detached before it is
// moved.
struct ReportState {
    CrewReport* head = nullptr;
    CrewReport* tail = nullptr;
    CrewReport* playing = nullptr;  // unlinked from the queue while its voice plays
    CrewReport* done = nullptr;     // finished or expired, freed at the end of a service
    bool quiet = false;
    int priorities[kReportPriorityIds] = {};
};

ReportState g_report;

const char* orEmpty(const char* text) { return text ? text : ""; }

// A crew line: loaded whole, deleted when done, 16-bit.
constexpr u32 kVoiceType = kSoundTypeWhole | kSoundTypeAutoDelete;
constexpr u32 kVoiceMode = kSoundMode16Bit;

// Runs twice on a report that passes through the done list, first in discard or voiceEnded and
// again in freeDone, so it depends on SHIP_FREE leaving the pointers null.
void freeTexts(CrewReport* report) {
    SHIP_FREE(report->text);
    SHIP_FREE(report->voice);
}

// Takes the report out of the queue without freeing it.
void detach(CrewReport* report) { IList<CrewReport>::unlink(g_report.head, g_report.tail, report); }

void moveToDone(CrewReport* report) {
    report->next = g_report.done;
    report->prev = nullptr;
    g_report.done = report;
}

void discard(CrewReport* report) {
    detach(report);
    freeTexts(report);
    if (report->sound) {
        if (soundIsPlaying(report->sound))
            debug_printf("Message in queue that has sound playing, shouldn't happen\n");
        soundDelete(report->sound);
        report->sound = nullptr;
    }
    moveToDone(report);
}

void freeDone() {
    while (CrewReport* report = g_report.done) {
        g_report.done = report->next;
        freeTexts(report);
        SHIP_FREE(report);
    }
}

// The voice's end: the report is finished. Only the report playing is
// touched (a flush may have freed an earlier one).
void voiceEnded(void* data, int reason) {
    if (reason != 1 || !data || data != g_report.playing) return;
    CrewReport* report = g_report.playing;
    g_report.playing = nullptr;
    report->sound = nullptr;  // the voice layer owns and frees its sound
    freeTexts(report);
    moveToDone(report);
}

bool isAncestor(const ShipResource* candidate, const ShipResource* resource) {
    for (const ShipResource* p = resource->parent; p; p = p->parent)
        if (p == candidate) return true;
    return false;
}

// Whether the player would hear about this ship: its own, a friendly one,
// or the ship the player has targeted.
bool reportsReachPlayer(const ShipRecord* ship) {
    ShipRecord* player = shipGetPlayer();
    if (!ship || ship == player || (ship->flags & kShipFriendly)) return true;
    const TargetRecord* target = player ? player->target : nullptr;
    return target && target->type == 1 && target->pointer == ship;
}

}  // namespace

// Lower numbers win in crewReportServe. Ids not set by name keep 90 and so come after the repair
// and damage messages of the same resource; id 0 comes behind the whole table.
void crewReportInitPriorities() {
    for (int& p : g_report.priorities) p = 90;
    g_report.priorities[0] = 65536;
    g_report.priorities[kMsgRepaired] = 25;
    g_report.priorities[kMsgDamaged] = 5;
    g_report.priorities[kMsgDestroyed] = 0;
    g_report.priorities[kMsgInitialDamage] = 20;
    g_report.priorities[kMsgBelow75] = 15;
    g_report.priorities[kMsgBelow50] = 10;
    g_report.priorities[kMsgCritical] = 1;
}

// Id 16 reads the last entry, while kMsgEmpty (17) and negative ids fall outside the table and
// give 100.
int crewReportPriority(int id) {
    return id >= 0 && id < kReportPriorityIds ? g_report.priorities[id] : kPriorityOutside;
}

void crewReportSetQuiet(bool quiet) { g_report.quiet = quiet; }
bool crewReportQuiet() { return g_report.quiet; }

void shipResourceReport(ShipResource* resource, int id) {
    if (!resource || !shipGetPlayer()) return;
    for (ShipResource* r = resource; r; r = r->parent)
        if (r->messages) {
            // The report is made in the name of r, the owner of the table, so sub-resources that
            // share a parent's table also share a resource in the duplicate test.
            shipResourceMessage(r->messages, r->ship, r, id);
            return;
        }
    ShipRecord* ship = resource->ship;
    // Only ships other than the player's fall back to a global table; a player resource with no
    // table up its chain stays silent.
    if (!ship || ship == shipGetPlayer()) return;
    CrewMessageTable* table = crewFindGlobalTable(resource->name);
    if (!table) return;
    ShipResource* top = resource;
    while (top->parent) top = top->parent;
    shipResourceMessage(table, ship, top, id);
}

void shipResourceMessage(CrewMessageTable* table, ShipRecord* ship, ShipResource* resource,
                         int id) {
    if (g_report.quiet || !reportsReachPlayer(ship)) return;
    const CrewMessageLine* line = crewMessageLookup(table, id);
    if (!line) return;
    // Copies: the pool may move while the report is built.
    const std::string speaker = orEmpty(strmgrGetString(line->speaker));
    std::string text = orEmpty(strmgrGetString(line->text));
    // With an index of 0 or more the pool string is not the line itself but the key handed to
    // stringsGet along with the index.
    if (line->databaseIndex >= 0) text = orEmpty(stringsGet(text.c_str(), line->databaseIndex));
    const std::string voice = orEmpty(strmgrGetString(line->voice));
    crewReportCompose(resource, id, speaker.c_str(), text.c_str(), voice.c_str());
}

// Skips the quiet flag and the reach test of shipResourceMessage. With a null resource, only a
// queued report that also has no resource and has the same id counts as a duplicate.
void crewReportSayLine(const CrewMessageLine* line, int id) {
    if (!line) return;
    const std::string speaker = orEmpty(strmgrGetString(line->speaker));
    std::string text = orEmpty(strmgrGetString(line->text));
    if (line->databaseIndex >= 0) text = orEmpty(stringsGet(text.c_str(), line->databaseIndex));
    const std::string voice = orEmpty(strmgrGetString(line->voice));
    crewReportCompose(nullptr, id, speaker.c_str(), text.c_str(), voice.c_str());
}

// Speaker "Helm", text "Ready" and voice "v1" queue the line "Helm:  Ready" and the file "v1.msf".
void crewReportCompose(ShipResource* resource, int id, const char* speaker, const char* text,
                       const char* voice) {
    if (crewReportIsDuplicate(resource, id)) return;
    const std::string voiceFile = std::string(orEmpty(voice)) + ".msf";
    const std::string line = std::string(orEmpty(speaker)) + ":  " + orEmpty(text);
    crewReportQueue(resource, id, voiceFile.c_str(), line.c_str());
}

int crewReportIsDuplicate(const ShipResource* resource, int id) {
    for (const CrewReport* q = g_report.head; q; q = q->next) {
        if (q->resource == resource && q->id == id) return 1;
        // A more urgent message of an ancestor covers its parts. The ancestor's own base is used
        // on both sides, so the ids decide: with base 10 and "destroyed" queued at 10 + 0, a
        // part's "damaged" compares as 10 < 15 and is dropped. An equally urgent message is kept.
        if (resource && q->resource && isAncestor(q->resource, resource) &&
            q->priority < q->resource->reportPriority + crewReportPriority(id))
            return 1;
    }
    return 0;
}

void crewReportQueue(ShipResource* resource, int id, const char* voiceFile, const char* text) {
    auto* report = static_cast<CrewReport*>(TRACKED_MALLOC(sizeof(CrewReport)));
    *report = CrewReport{};
    report->resource = resource;
    report->id = id;
    // For example, a critical message without a resource gets 100 + 1 = 101, and one from a
    // resource with base 10 gets 11.
    report->priority =
        (resource ? resource->reportPriority : kPriorityNoResource) + crewReportPriority(id);
    report->deadline = host::ticks() + kReportLifetime;
    report->text = TRACKED_STRDUP(orEmpty(text));
    report->voice = TRACKED_STRDUP(orEmpty(voiceFile));
    IList<CrewReport>::pushBack(g_report.head, g_report.tail, report);
}

CrewReport* crewReportHead() { return g_report.head; }

void crewReportUnlink(CrewReport* report) {
    detach(report);
    freeTexts(report);
    SHIP_FREE(report);
}

// The duplicate test follows the resource pointer of queued reports, so they must not outlive the
// resource. next is read first because unlinking frees q.
void crewReportForget(const ShipResource* resource) {
    for (CrewReport* q = g_report.head; q;) {
        CrewReport* next = q->next;
        if (q->resource == resource) crewReportUnlink(q);
        q = next;
    }
}

void crewReportFlush() {
    while (g_report.head) crewReportUnlink(g_report.head);
    if (CrewReport* playing = g_report.playing) {
        // Cleared before the report is freed, so a later voiceEnded for it no longer matches and
        // returns.
        g_report.playing = nullptr;
        freeTexts(playing);
        SHIP_FREE(playing);
    }
    freeDone();
}

void crewReportServe() {
    const u32 now = host::ticks();
    CrewReport* kept = nullptr;
    for (CrewReport* q = g_report.head; q;) {
        CrewReport* next = q->next;
        // The signed difference stays right when the tick wraps. A report queued at 0 has deadline
        // 1000 and can still start at 1000; at 1001 it is dropped.
        if (static_cast<i32>(now - q->deadline) > 0)
            discard(q);
        else if (!kept || q->priority < kept->priority)
            kept = q;
        q = next;
    }
    // Equal priority does not interrupt the report playing. Reports not chosen stay queued for a
    // later service until they expire.
    if (kept && (!g_report.playing || g_report.playing->priority > kept->priority)) {
        // Logged before the voice is tried, so the text appears even when the voice cannot start.
        shipFrontendHooks().logMessage(kept->text);
        if (!shipFrontendHooks().infobarSuppressed()) shipFrontendHooks().showInfobar();
        const char* resolved = gameResolvePath(kept->voice);
        SoundRecord* sound = nullptr;
        if (!voicePlay(resolved ? resolved : kept->voice, &sound, kVoiceType, kVoiceMode,
                       kept->priority, voiceEnded, kept)) {
            discard(kept);
        } else {
            // playing changes only after voicePlay has returned, so a voiceEnded call made during
            // it for the earlier report still matches that one.
            detach(kept);
            kept->sound = sound;
            g_report.playing = kept;
        }
    }
    freeDone();
}

const CrewReport* crewReportPlaying() { return g_report.playing; }

void crewReportReset() {
    // The flush has to come first: overwriting g_report would lose the only pointers to its
    // reports.
    crewReportFlush();
    g_report = ReportState{};
    crewReportInitPriorities();
}
