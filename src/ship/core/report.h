// Crew reports: a change of a resource (switched, damaged, repaired, not
// usable) becomes a queued line of text with a speaker and a voice file.
// The message table that answers for the resource is found up its parent
// chain; duplicates are dropped; the queue holds each report for 1000 ms
// and the ship update plays the most urgent one.
//
// The crew message tables themselves (lines per message id, chosen with the
// C runtime generator) are ship/core/crewmsg.h.
#pragma once

#include "host/types.h"

struct ShipRecord;
struct ShipResource;
struct CrewMessageTable;
struct CrewMessageLine;
struct SoundRecord;

// Message ids of the ship model (per table: the same number may mean other
// lines for another resource).
constexpr int kMsgNotOn = 1;
constexpr int kMsgRepaired = 2;
constexpr int kMsgDamaged = 3;
constexpr int kMsgDestroyed = 5;
constexpr int kMsgOnline = 6;
constexpr int kMsgOffline = 7;
constexpr int kMsgActivate = 8;
constexpr int kMsgInitialDamage = 10;
constexpr int kMsgBelow75 = 11;
constexpr int kMsgBelow50 = 12;
constexpr int kMsgCritical = 13;
constexpr int kMsgCantUseRed = 14;
constexpr int kMsgCantUseYellow = 15;
constexpr int kMsgCantUseGreen = 16;
constexpr int kMsgEmpty = 17;  // probe in a network game, photons out; life-support stage 17
constexpr int kMsgTransportShieldsUp = 18;
constexpr int kMsgTransportNoTarget = 19;
constexpr int kMsgTransportOutOfRange = 20;
// Ids of the ship's own lines, which no resource says (disabled, and the
// two planet warnings); their urgencies are those of a lost, a half-lost
// and a critical resource.
constexpr int kMsgShipDisabled = kMsgDamaged;
constexpr int kMsgPlanetNear = kMsgBelow50;
constexpr int kMsgPlanetTooClose = kMsgCritical;

constexpr int kReportPriorityIds = 17;
constexpr u32 kReportLifetime = 1000;  // ms

struct CrewReport {
    ShipResource* resource;
    i32 id;
    i32 priority;  // lower is more urgent
    u32 deadline;  // ms of the system tick
    char* text;
    char* voice;
    SoundRecord* sound;  // null until played
    CrewReport* next;
    CrewReport* prev;
};

// The report lookup every caller goes through: only while a player ship
// exists; the first resource up the parent chain with a table reports with
// it; otherwise a computer ship uses the global table named like the
// resource, in the name of the top-most resource.
void shipResourceReport(ShipResource* resource, int id);

void shipResourceMessage(CrewMessageTable* table, ShipRecord* ship, ShipResource* resource, int id);
void crewReportCompose(ShipResource* resource, int id, const char* speaker, const char* text,
                       const char* voice);
// One of the ship's own crew lines (death, disabled, planet warnings) as a
// report without a resource; nothing for a null line.
void crewReportSayLine(const CrewMessageLine* line, int id);
void crewReportQueue(ShipResource* resource, int id, const char* voiceFile, const char* text);
int crewReportPriority(int id);
int crewReportIsDuplicate(const ShipResource* resource, int id);

// The priority table (17 entries), filled by the module's start-up.
void crewReportInitPriorities();

// The quiet flag: no reports, and resources switch on without their delay.
void crewReportSetQuiet(bool quiet);
bool crewReportQuiet();
// Sets the flag for its lifetime and puts the old value back.
class CrewReportQuiet {
public:
    CrewReportQuiet() : old_(crewReportQuiet()) { crewReportSetQuiet(true); }
    ~CrewReportQuiet() { crewReportSetQuiet(old_); }
    CrewReportQuiet(const CrewReportQuiet&) = delete;
    CrewReportQuiet& operator=(const CrewReportQuiet&) = delete;

private:
    bool old_;
};

// The queue, oldest first.
CrewReport* crewReportHead();
void crewReportUnlink(CrewReport* report);  // unlinks and frees
// Drops every report of the resource (when it is freed).
void crewReportForget(const ShipResource* resource);
// Frees the queue, the report playing and the finished ones.
void crewReportFlush();

// The queue's service, once per ship update: expired reports are dropped;
// the most urgent one left (lowest priority number, the oldest on a tie)
// starts when nothing plays or it is more urgent than the one playing: its
// text goes to the message history, the info bar is shown (unless the
// option hides it) and its voice plays with priority 5, 8 and its own
// priority. A voice that cannot start drops the report.
void crewReportServe();
// The report playing, or null.
const CrewReport* crewReportPlaying();

void crewReportReset();
