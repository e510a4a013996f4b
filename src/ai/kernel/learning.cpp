/*
 * Keeps the weights that rate plans, stored per plan number in learning files, and adjusts them
 * from observed reward and harm. A record finds or loads its file through one global list and
 * links itself into a second, so that a freed file can be taken away from the records using it.
 * Utility computes the estimates and hands the feature arrays to the feature functions; Update
 * later compares those estimates with what was observed and moves the weights, so it relies on an
 * earlier Utility call. Records with the same key share one file, and a change made through one is
 * seen by the others.
 */
#include "ai/kernel/learning.h"

#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ai/kernel/agent.h"
#include "ai/kernel/plan.h"
#include "aimath/airandom.h"
#include "krx/core/debug.h"
#include "krx/core/ilist.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"

namespace {

// The file list owns its entries, which are deleted when saved or reset. The record list owns
// nothing: records link and unlink themselves in their constructor and destructor.
struct LearningState {
    LearningFile* files = nullptr;     // newest first
    RLearningInfo* records = nullptr;  // newest first
};

LearningState g_learning;
LearningNameMap g_nameMap = nullptr;

using LearningFileList = IList<LearningFile, &LearningFile::next, &LearningFile::previous>;

// Above this an error or a step is reported.
constexpr double kHugeValue = 100000.0;
// A weight moves by at most the larger of these per update.
constexpr double kStepFloor = 0.2;
constexpr double kStepShare = 0.2;

// The reader's clamp on the stored bit pattern: any pattern beyond -1000
// (more negative, -infinity, negative not-a-number) becomes -1000, any
// beyond 1000 (larger, +infinity, not-a-number) becomes 1000.
float clampWeightBits(u32 bits) {
    const float lo = -static_cast<float>(kWeightLimit), hi = static_cast<float>(kWeightLimit);
    u32 loBits, hiBits;
    std::memcpy(&loBits, &lo, 4);
    std::memcpy(&hiBits, &hi, 4);
    // Negative floats have the top bit set, and their patterns grow as unsigned numbers with their
    // magnitude. One unsigned compare therefore catches everything below -1000 (0xC47A0000), while
    // positive patterns are smaller and pass.
    if (bits > loBits) return lo;
    // This compare must be signed: -1.0 is 0xBF800000, which as an unsigned number lies above the
    // pattern of 1000 and would wrongly become 1000.
    if (static_cast<i32>(bits) > static_cast<i32>(hiBits)) return hi;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Weights are doubles in memory but 32-bit floats on disk, so saving and loading again rounds
// them.
u32 floatBits(double value) {
    const float f = static_cast<float>(value);
    u32 bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Fits an array to the wanted count: the first weights kept, zeros after.
void fitWeights(std::vector<double>& weights, int wanted) {
    weights.resize(wanted > 0 ? static_cast<size_t>(wanted) : 0, 0.0);
}

// One part of a record: a signed count, then that many floats. A negative
// count is a read failure. A count that runs past the end of the file is
// kept with the weights that are there and 0 for the missing ones (a
// failure too: the reading ends).
bool readWeights(DbFile* f, std::vector<double>& out) {
    u16 word;
    if (db_read_be16(f, &word) != 0) return false;
    const int count = static_cast<i16>(word);
    if (count < 0) return false;
    std::vector<double> weights(static_cast<size_t>(count), 0.0);
    bool complete = true;
    for (int i = 0; i < count && complete; ++i) {
        u32 bits;
        complete = db_read_be32(f, &bits) == 0;
        if (complete) weights[static_cast<size_t>(i)] = clampWeightBits(bits);
    }
    out = std::move(weights);
    return complete;
}

// One step of the update for the reward or the harm part.
void learnPart(RLearningInfo& info, FeatureFunction function, double observed, double& estimate,
               double* weights, int count, double* features, void (LearningFile::*addError)(double),
               const char* name) {
    if (!function || count == 0) return;
    const double old = estimate;
    // The null feature pointer keeps this call from being given the stored features: the step
    // below must use those belonging to the old estimate. The weights are still the ones from
    // before the step.
    const double now = function(info.agent, info.plan, count, weights, nullptr);
    estimate = now;
    // A temporal-difference error without discount: observed 0.2, new estimate 0.7 and old
    // estimate 0.5 give 0.4. With alpha 0.1 and a normalized feature of 0.5 the weight then moves
    // by 0.02, well inside the bound.
    const double error = observed + now - old;
    if (std::fabs(error) > kHugeValue) debug_printf("%s err %f!\n", name, error);
    (info.file->*addError)(error);
    const double step = info.alpha * error;
    NormalizeVectorN(features, count);
    for (int i = 0; i < count; ++i) {
        const double g = step * features[i];
        if (std::fabs(g) > kHugeValue)
            debug_printf("%s (%d) grad %f alpha %f val %f!\n", name, i, g, info.alpha, features[i]);
        // The bound follows the signed weight: 5 may move by 1.0, -5 by 0.2.
        const double c = std::max(kStepFloor, kStepShare * weights[i]);
        weights[i] += std::clamp(g, -c, c);
    }
}

// The name the file database opens for a learning file's path.
std::string mappedName(const std::string& path) {
    return g_nameMap ? g_nameMap(path.c_str()) : path;
}

}  // namespace

void learningSetNameMap(LearningNameMap map) { g_nameMap = map; }

// Records that still point at a file being freed lose it: they then have
// no weights and learn nothing.
void learningForgetFile(const LearningFile* file) {
    for (RLearningInfo* r = g_learning.records; r; r = r->next_)
        if (r->file == file) r->file = nullptr;
}

// ---- LearningFile -----------------------------------------------------------

void LearningFile::SetSave(bool on) {
    flags = on ? flags | kLearnFlagSave : flags & ~kLearnFlagSave;
}
void LearningFile::SetLearn(bool on) {
    flags = on ? flags | kLearnFlagLearn : flags & ~kLearnFlagLearn;
}

void LearningFile::AddRewardError(double error) {
    // The magnitude is summed so that errors of opposite sign do not cancel out in the average.
    rewardErrorSum += std::fabs(error);
    ++errorCount;
}

void LearningFile::AddHarmError(double error) {
    harmErrorSum += std::fabs(error);
    ++errorCount;
}

double LearningFile::AverageRewardError() const {
    return errorCount ? rewardErrorSum / errorCount : 0.0;
}

double LearningFile::AverageHarmError() const {
    return errorCount ? harmErrorSum / errorCount : 0.0;
}

std::string LearningFile::Path() const {
    // The path is relative and uses backslashes: directory "d1" and key "k1" give ships\d1\k1.lrn.
    // Anything beyond 63 characters is cut off by snprintf.
    char path[64];
    std::snprintf(path, sizeof path, "%s\\%s\\%s.lrn", "ships", directory, key);
    return path;
}

// Only the key is compared, without regard to case; the directory matters just for a file that is
// not loaded yet. The result is never null, since a missing file yields an object with empty
// weights.
LearningFile* FindLearningFile(const char* key, const char* directory) {
    char wanted[9];
    copyTextField(wanted, key);
    for (LearningFile* f = g_learning.files; f; f = f->next)
        if (strcasecmp(f->key, wanted) == 0) return f;
    return NewLearningFile(key, directory);
}

LearningFile* NewLearningFile(const char* key, const char* directory) {
    auto* file = new LearningFile;
    copyTextField(file->key, key);
    copyTextField(file->directory, directory);
    // The result is ignored on purpose of the fallback: without a readable file the weights stay
    // empty until a record sizes them with zeros.
    ReadLearningFile(file);
    // A newly loaded file is not written back by WriteLearningFile until SetSave(true) is called
    // on it.
    file->flags &= ~(kLearnFlagSave | kLearnFlagLearn);
    LearningFileList::pushFront(g_learning.files, file);
    return file;
}

LearningFile* GetLearningWeights(const char* key, const char* directory, int planNumber) {
    // The lookup comes first, so a plan number out of range still loads the file into the list
    // although null is returned.
    LearningFile* file = FindLearningFile(key, directory);
    return planNumber >= 0 && planNumber < kPlanNumbers ? file : nullptr;
}

void SetLearningWeights(LearningFile* file, int planNumber, std::vector<double> reward,
                        std::vector<double> harm) {
    if (!file) return;
    if (planNumber < 0 || planNumber >= kPlanNumbers) {
        debug_printf("Error - plan node id %d out of range!\n", planNumber);
        return;
    }
    // Replacing the vectors invalidates pointers obtained earlier from RewardWeights or
    // HarmWeights, and the new sizes need not match a record's feature count.
    file->reward[planNumber] = std::move(reward);
    file->harm[planNumber] = std::move(harm);
}

// The layout is a version word, then for each plan its number, the reward part and the harm part,
// all big-endian. The result is 1 when no further plan number can be read, and 0 for a missing
// file, another version or a failed part.
int ReadLearningFile(LearningFile* file) {
    const std::string path = file->Path();
    const std::string mapped = mappedName(path);
    DbFile* f = db_fopen(mapped.c_str(), "rb");
    if (!f) return 0;
    u16 version;
    if (db_read_be16(f, &version) != 0 || version != kLearningVersion) {
        db_fclose(f);
        return 0;
    }
    debug_printf("Reading file %s\n", path.c_str());
    for (;;) {
        u16 word;
        if (db_read_be16(f, &word) != 0) break;  // the end of the file
        const int id = static_cast<i16>(word);
        if (id < 0 || id >= kPlanNumbers) {
            // The next word is read as the next plan number.
            debug_printf("Invalid id=%d in AI file!\n", id);
            continue;
        }
        // A repeated id replaces the weights read before it.
        if (!readWeights(f, file->reward[id]) || !readWeights(f, file->harm[id])) {
            db_fclose(f);
            return 0;
        }
    }
    db_fclose(f);
    return 1;
}

int WriteLearningFile(LearningFile* file) {
    if (!(file->flags & kLearnFlagSave)) return 0;
    const std::string path = file->Path();
    debug_printf("Writing file %s : Ave error: reward %f harm %f\n", path.c_str(),
                 file->AverageRewardError(), file->AverageHarmError());
    const std::string mapped = mappedName(path);
    DbFile* f = db_fopen(mapped.c_str(), "wb");
    if (!f) {
        debug_printf("Cannot write %s\n", mapped.c_str());
        return 0;
    }
    bool ok = db_write_be16(f, kLearningVersion) == 0;
    auto writeWeights = [&](const std::vector<double>& weights) {
        // The reader takes this count as a signed 16-bit number, so a part may hold at most 32767
        // weights.
        ok = ok && db_write_be16(f, static_cast<u16>(weights.size())) == 0;
        for (double w : weights) ok = ok && db_write_be32(f, floatBits(w)) == 0;
    };
    for (int id = 0; id < kPlanNumbers && ok; ++id) {
        // A plan with just one empty part is still written, with a count of 0 for that part,
        // because the reader expects both parts after every plan number.
        if (file->reward[id].empty() && file->harm[id].empty()) continue;
        ok = db_write_be16(f, static_cast<u16>(id)) == 0;
        writeWeights(file->reward[id]);
        writeWeights(file->harm[id]);
    }
    db_fclose(f);
    if (!ok) debug_printf("Cannot write %s\n", mapped.c_str());
    return ok ? 1 : 0;
}

// Frees the file whether or not it was written, so the caller's pointer is dead afterwards.
// Unlinking and detaching the records must come before the delete.
void SaveLearningFile(LearningFile* file) {
    if (!file) return;
    WriteLearningFile(file);
    LearningFileList::unlink(g_learning.files, file);
    learningForgetFile(file);
    delete file;
}

void SaveAllLearningFiles() {
    while (g_learning.files) SaveLearningFile(g_learning.files);
}

LearningFile* learningFirstFile() { return g_learning.files; }

void learningReset() {
    while (LearningFile* file = g_learning.files) {
        // The head moves on before the delete because the link is stored in the file itself.
        g_learning.files = file->next;
        learningForgetFile(file);
        delete file;
    }
}

// ---- RLearningInfo ----------------------------------------------------------

RLearningInfo::RLearningInfo(RIA* agent_, RPlan* plan_, const char* key, const char* directory,
                             int planNumber_, FeatureFunction rewardFunction_, int rewardCount,
                             FeatureFunction harmFunction_, int harmCount,
                             ApplicabilityFunction applicability_)
    : agent(agent_),
      plan(plan_),
      planNumber(planNumber_),
      rewardFunction(rewardFunction_),
      harmFunction(harmFunction_),
      applicability(applicability_),
      rewardFeatures_(rewardCount > 0 ? rewardCount : 0, 0.0),
      harmFeatures_(harmCount > 0 ? harmCount : 0, 0.0) {
    file = GetLearningWeights(key, directory, planNumber);
    // A record without a file is still usable: its counts are 0, its weight pointers null, and
    // Update returns at once.
    if (!file) {
        debug_printf("Error - plan node id %d out of range!\n", planNumber);
    } else {
        // This resizes the vectors shared by every record of the same file and plan number, so a
        // later record with a smaller count cuts weights off.
        fitWeights(file->reward[planNumber], rewardCount);
        fitWeights(file->harm[planNumber], harmCount);
    }
    Records::pushFront(g_learning.records, this);
}

// The file stays loaded, since the global list owns it and other records may share it.
RLearningInfo::~RLearningInfo() { Records::unlink(g_learning.records, this); }

int RLearningInfo::RewardCount() const {
    if (!file) return 0;
    // The smaller size protects both arrays: with 6 stored weights and room for 4 features, 4 are
    // used.
    return static_cast<int>(std::min(file->reward[planNumber].size(), rewardFeatures_.size()));
}

int RLearningInfo::HarmCount() const {
    if (!file) return 0;
    return static_cast<int>(std::min(file->harm[planNumber].size(), harmFeatures_.size()));
}

double* RLearningInfo::RewardWeights() { return file ? file->reward[planNumber].data() : nullptr; }
double* RLearningInfo::HarmWeights() { return file ? file->harm[planNumber].data() : nullptr; }

void RLearningInfo::StartMonitor() {
    StartMonitorProcess();
    if (!agent) debug_printf("Agent is null for RLearningInfo %d\n", planNumber);
    // The flag is set and the totals are cleared even when no monitor process could be started.
    flags |= kMonitorRunning;
    observedReward = 0.0;
    observedHarm = 0.0;
}

// Only the flag is cleared; removing the process from the reactor is left to StopMonitorProcess.
void RLearningInfo::StopMonitor() { flags &= ~kMonitorRunning; }

void RLearningInfo::StartMonitorProcess() {
    if (!monitorFactory || !agent || !agent->Reactor()) return;
    if (monitor)
        debug_printf("ERROR - Monitor already exists for node %s!\n", plan ? plan->Name() : "");
    RProcess* process = monitorFactory(agent, plan);
    if (!process) return;
    // The reference is kept before the process goes to the reactor, because StopMonitorProcess
    // needs it to remove the process again.
    monitor = process->Ref();
    agent->Reactor()->AddProcesses(process);
}

void RLearningInfo::StopMonitorProcess() {
    if (monitor && agent && agent->Reactor()) agent->Reactor()->RemoveProcesses(monitor);
    // Cleared even if there is no reactor left, so a second call does nothing.
    monitor = ProcessRef{};
}

double RLearningInfo::Utility(double rewardWeight, double harmWeight) {
    // This returns before the estimates and features are touched, so they keep their earlier
    // values.
    if (GetAIDifficulty() == 0) return 1.0;
    double value = 0.0;
    if (rewardFunction) {
        rewardEstimate =
            rewardFunction(agent, plan, RewardCount(), RewardWeights(), rewardFeatures_.data());
        value += rewardEstimate * rewardWeight;
    }
    if (harmFunction) {
        harmEstimate = harmFunction(agent, plan, HarmCount(), HarmWeights(), harmFeatures_.data());
        value -= harmEstimate * harmWeight;
    }
    // Estimates of 0.8 reward and 0.4 harm, both weighted 0.5, give 0.4 - 0.2 = 0.2; the result is
    // negative when weighted harm outweighs reward.
    utility = value;
    return value;
}

void RLearningInfo::Update() {
    if (GetAIDifficulty() == 0 || !file) return;
    // Copied for the log lines below, because learnPart overwrites the estimates. The observed
    // totals are not cleared here but in StartMonitor.
    const double oldReward = rewardEstimate;
    const double oldHarm = harmEstimate;
    learnPart(*this, rewardFunction, observedReward, rewardEstimate, RewardWeights(), RewardCount(),
              rewardFeatures_.data(), &LearningFile::AddRewardError, "RWRD");
    learnPart(*this, harmFunction, observedHarm, harmEstimate, HarmWeights(), HarmCount(),
              harmFeatures_.data(), &LearningFile::AddHarmError, "HARM");
    debug_printf("Reward obs %7.3f est %7.3f old %7.3f\n", observedReward, rewardEstimate,
                 oldReward);
    debug_printf("Harm   obs %7.3f est %7.3f old %7.3f\n", observedHarm, harmEstimate, oldHarm);
}
