// Learning: each choosable plan node carries a learning record that
// predicts the reward and the harm of choosing it as linear functions of
// features of the situation, turns them into the node's utility, watches
// what happened while the node was active, and moves the weights by a
// clamped step. The weights belong to a (ship, opponent) pair and a plan
// number, kept in learning files read from and written to
// "ships\<directory>\<key>.lrn" (big-endian: a version word of 101, then
// records of plan number, reward count and floats, harm count and floats).
// Learning and saving stay off until an order turns them on.
#pragma once

#include <string>
#include <vector>

#include "ai/kernel/process.h"
#include "host/types.h"
#include "krx/core/ilist.h"

class RIA;
class RPlan;
struct LearningFile;
void learningForgetFile(const LearningFile* file);

constexpr int kPlanNumbers = 256;
constexpr int kLearningVersion = 101;
constexpr double kLearningAlpha = 0.02;
constexpr double kWeightLimit = 1000.0;

// LearningFile flags.
constexpr u32 kLearnFlagSave = 0x1;
constexpr u32 kLearnFlagLearn = 0x2;
// RLearningInfo flags.
constexpr u32 kMonitorRunning = 0x1;

// Adds weight x feature over the features to the estimate it returns, and
// stores each feature in `features` when that is given.
using FeatureFunction = double (*)(RIA* agent, RPlan* plan, int count, const double* weights,
                                   double* features);
// 0 applicable, 1 skip, 2 take at once.
using ApplicabilityFunction = int (*)(RIA* agent, RPlan* plan);
using MonitorFactory = RProcess* (*)(RIA* agent, RPlan* plan);

// The weights of one (ship, opponent) pair. A plan number's arrays are
// shared by every record of that number: records reach them through the
// file each time, so a resized array is seen by all.
struct LearningFile {
    double rewardErrorSum = 0.0;
    double harmErrorSum = 0.0;
    i32 errorCount = 0;
    LearningFile* next = nullptr;
    LearningFile* previous = nullptr;
    char key[9] = {};
    char directory[9] = {};
    std::vector<double> reward[kPlanNumbers];  // the count is the size
    std::vector<double> harm[kPlanNumbers];
    u32 flags = 0;

    void SetSave(bool on);
    void SetLearn(bool on);
    void AddRewardError(double error);
    void AddHarmError(double error);
    double AverageRewardError() const;
    double AverageHarmError() const;
    // "ships\<directory>\<key>.lrn", before mapping.
    std::string Path() const;
};

class RLearningInfo {
public:
    // Finds or makes the learning file and fits the plan number's arrays to
    // the wanted counts (keeping the first weights, zeros after).
    RLearningInfo(RIA* agent, RPlan* plan, const char* key, const char* directory, int planNumber,
                  FeatureFunction rewardFunction, int rewardCount, FeatureFunction harmFunction,
                  int harmCount, ApplicabilityFunction applicability);
    virtual ~RLearningInfo();
    RLearningInfo(const RLearningInfo&) = delete;
    RLearningInfo& operator=(const RLearningInfo&) = delete;

    // Starts the monitor process, sets the running flag and clears the
    // observations.
    virtual void StartMonitor();
    virtual void StopMonitor();
    void StartMonitorProcess();
    void StopMonitorProcess();
    // reward estimate x reward weight - harm estimate x harm weight; 1.0 at
    // AI difficulty 0.
    double Utility(double rewardWeight, double harmWeight);
    // The clamped learning step, once per activation.
    void Update();

    // The counts and weights of this record's plan number, as the file
    // holds them now.
    int RewardCount() const;
    int HarmCount() const;
    double* RewardWeights();
    double* HarmWeights();

    LearningFile* file = nullptr;
    RIA* agent;
    RPlan* plan;
    i32 planNumber;
    FeatureFunction rewardFunction;
    FeatureFunction harmFunction;
    ApplicabilityFunction applicability;
    MonitorFactory monitorFactory = nullptr;
    ProcessRef monitor;
    double observedReward = 0.0;
    double observedHarm = 0.0;
    double rewardEstimate = 0.0;
    double harmEstimate = 0.0;
    double utility = 0.0;
    double alpha = kLearningAlpha;
    u32 flags = 0;

private:
    friend void learningForgetFile(const LearningFile* file);
    // Features saved at the last utility computation; sized to the wanted
    // counts. Only the part that the file's arrays also cover is used.
    std::vector<double> rewardFeatures_;
    std::vector<double> harmFeatures_;
    RLearningInfo* next_ = nullptr;
    RLearningInfo* previous_ = nullptr;
    using Records = IList<RLearningInfo, &RLearningInfo::next_, &RLearningInfo::previous_>;
};

// How a learning file's path ("ships\<directory>\<key>.lrn") becomes
// the name the file database opens: the game's name mapping, which the AI
// installs with its hooks (aiInstallHooks); null, the default, keeps the
// path as it is.
using LearningNameMap = std::string (*)(const char* name);
void learningSetNameMap(LearningNameMap map);

LearningFile* FindLearningFile(const char* key, const char* directory);
LearningFile* NewLearningFile(const char* key, const char* directory);
// The file of the key (made when missing); the plan number's arrays are
// reached through it. Null for a plan number outside 0..255.
LearningFile* GetLearningWeights(const char* key, const char* directory, int planNumber);
// Stores counts and weights for a plan number (the arrays are taken over).
void SetLearningWeights(LearningFile* file, int planNumber, std::vector<double> reward,
                        std::vector<double> harm);
// 1 when the file was read to its end, 0 when missing, foreign or cut short
// (what was read stays).
int ReadLearningFile(LearningFile* file);
// Writes the file when its save flag is set; 1 when written.
int WriteLearningFile(LearningFile* file);
// Writes the file, then frees it.
void SaveLearningFile(LearningFile* file);
void SaveAllLearningFiles();
// The learning files alive (diagnostics and tests).
LearningFile* learningFirstFile();
// Frees every learning file without writing (tests).
void learningReset();
