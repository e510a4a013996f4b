/*
 * Checks how reward and harm weights travel from a .lrn file into plan records, change by learning
 * and return to disk. Records with the same key and plan number share the weight array of one
 * learning file. Utility makes an estimate from the weights, a test then sets the observed reward,
 * and Update moves the weights by the error. Saving writes a file only if its save flag is set and
 * frees the files afterwards, so weights must be looked at before that. The kernel tests at the
 * end put the same records under a running plan and a shutdown.
 */
#include "ai/kernel/learning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "ai/ai_test_support.h"
#include "ai/kernel/agent.h"
#include "ai/kernel/aikernel.h"
#include "ai/kernel/plan.h"
#include "host/process.h"
#include "krx/files/db.h"
#include "lrn/lrn_writer.h"
#include "support/test_support.h"

namespace {

using lrntool::Record;

// The feature function of the tests: one feature per weight, all 1.0
// unless a test sets them; the estimate is the sum of weight x feature.
std::vector<double> g_features;
double linear(RIA*, RPlan*, int count, const double* weights, double* features) {
    double estimate = 0.0;
    for (int i = 0; i < count; ++i) {
        const double f = i < static_cast<int>(g_features.size()) ? g_features[i] : 1.0;
        estimate += weights[i] * f;
        // The array is optional: a caller that wants the estimate alone passes null.
        if (features) features[i] = f;
    }
    return estimate;
}

class LearningTest : public aitest::AITest {
protected:
    void SetUp() override {
        AITest::SetUp();
        g_features.clear();
        // Learning files are opened by relative paths such as ships\dir\keyA.lrn, so the current
        // directory must be the temporary one before anything is read or written.
        ASSERT_TRUE(host::process().setCurrentDirectory(tmp.path()));
        tmp.mkdir("ships/dir");
        ASSERT_GT(db_open_database(nullptr, nullptr, ""), 0);
        // At difficulty 0 nothing is learned and every utility is 1.0, so the tests need at least
        // 1.
        SetAIDifficulty(1);
    }
    void TearDown() override {
        // Destroys the records before the base fixture is torn down; as members they would
        // otherwise outlive that step.
        records.clear();
        AITest::TearDown();
    }
    // The key is the file's name. The file must be written before the first record of that key is
    // made, because making the record reads it.
    void writeFile(const std::vector<u8>& bytes, const char* key = "keyA") {
        tmp.write(std::string("ships/dir/") + key + ".lrn", bytes);
    }
    // The vector holds pointers, so a returned reference stays valid when later records make the
    // vector grow.
    RLearningInfo& record(int planNumber, int rewardCount, int harmCount, const char* key = "keyA",
                          const char* directory = "dir") {
        records.push_back(std::make_unique<RLearningInfo>(&agent, nullptr, key, directory,
                                                          planNumber, linear, rewardCount, linear,
                                                          harmCount, nullptr));
        return *records.back();
    }
    // Returns a copy, so the result does not follow later changes of the record's weights.
    static std::vector<double> weights(RLearningInfo& r) {
        return std::vector<double>(r.RewardWeights(), r.RewardWeights() + r.RewardCount());
    }
    testsupport::TempDir tmp;
    RIA agent{"agent"};
    std::vector<std::unique_ptr<RLearningInfo>> records;
};

TEST_F(LearningTest, AFileReadsAndWritesBackTheSame) {
    // The values are exact in a 32-bit float, so widening them to double and narrowing them again
    // gives the same bytes. Plan 200 gets no record here and must still be kept and written back.
    const std::vector<Record> stored = {{3, {0.5f, -1.25f}, {2.0f}}, {200, {}, {7.0f, 8.0f}}};
    const std::vector<u8> bytes = lrntool::writeLearningFile(stored);
    writeFile(bytes);
    RLearningInfo& r = record(3, 2, 1);
    EXPECT_TRUE(logged("Reading file ships\\dir\\keyA.lrn\n"));
    EXPECT_EQ(weights(r), (std::vector<double>{0.5, -1.25}));
    EXPECT_EQ(r.HarmCount(), 1);
    EXPECT_EQ(r.HarmWeights()[0], 2.0);
    EXPECT_EQ(r.file->harm[200], (std::vector<double>{7.0, 8.0}));
    r.file->SetSave(true);
    records.clear();  // the weights stay with the file
    SaveAllLearningFiles();
    EXPECT_EQ(testsupport::readFile(tmp.file("ships/dir/keyA.lrn")), bytes);
    EXPECT_TRUE(
        logged("Writing file ships\\dir\\keyA.lrn : Ave error: reward 0.000000 harm 0.000000\n"));
    // Saving has also emptied the list of files.
    EXPECT_EQ(learningFirstFile(), nullptr);
}

// The file's bytes spelled out by hand (not by our writer): version 101,
// then plan 2 with reward weights 1.0, -2.5 and harm weight 0.25, then plan
// 9 with no reward weights and harm weight 3.0; all big-endian.
TEST_F(LearningTest, HandWrittenBytesAreReadAndWrittenBigEndian) {
    const std::vector<u8> bytes = {
        0x00, 0x65,                                                  // version 101
        0x00, 0x02,                                                  // plan 2
        0x00, 0x02, 0x3F, 0x80, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00,  // 1.0, -2.5
        0x00, 0x01, 0x3E, 0x80, 0x00, 0x00,                          // 0.25
        0x00, 0x09,                                                  // plan 9
        0x00, 0x00,                                                  // no reward weights
        0x00, 0x01, 0x40, 0x40, 0x00, 0x00,                          // 3.0
    };
    writeFile(bytes);
    // Looking a file up by key reads it from disk, with no record needed.
    LearningFile* file = FindLearningFile("keyA", "dir");
    EXPECT_EQ(file->reward[2], (std::vector<double>{1.0, -2.5}));
    EXPECT_EQ(file->harm[2], std::vector<double>{0.25});
    EXPECT_TRUE(file->reward[9].empty());
    EXPECT_EQ(file->harm[9], std::vector<double>{3.0});
    file->SetSave(true);
    SaveAllLearningFiles();
    EXPECT_EQ(testsupport::readFile(tmp.file("ships/dir/keyA.lrn")), bytes);
}

TEST_F(LearningTest, AForeignVersionIsIgnored) {
    // The file is sound except for its version, 100 in place of 101. Nothing is taken from it and
    // the record starts at weight 0.
    writeFile(lrntool::writeLearningFile({{3, {9.0f}, {}}}, 100));
    RLearningInfo& r = record(3, 1, 0);
    EXPECT_EQ(weights(r), std::vector<double>{0.0});
    EXPECT_FALSE(logged("Reading file"));
}

TEST_F(LearningTest, StoredWeightsAreClampedOnTheirBits) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float stored;
        double read;
    };
    // The limits are -1000 and 1000. An ordinary comparison with a NaN is false, so it would slip
    // through a plain range check. Judged by its bits, a NaN has a larger magnitude than 1000.0
    // (0x447A0000), and its sign bit picks the limit.
    const Case cases[] = {
        {"5000", 5000.0f, 1000.0},      {"-1e30", -1e30f, -1000.0},
        {"+infinity", inf, 1000.0},     {"-infinity", -inf, -1000.0},
        {"not a number", nan, 1000.0},  {"negative not a number", -nan, -1000.0},
        {"999.5 stays", 999.5f, 999.5}, {"-1000 stays", -1000.0f, -1000.0},
        {"-0 stays", -0.0f, 0.0},
    };
    std::vector<float> stored;
    for (const Case& c : cases) stored.push_back(c.stored);
    writeFile(lrntool::writeLearningFile({{0, stored, {}}}));
    RLearningInfo& r = record(0, static_cast<int>(stored.size()), 0);
    for (size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(r.RewardWeights()[i], cases[i].read) << cases[i].what;
}

TEST_F(LearningTest, AnInvalidIdIsSkippedWordByWord) {
    lrntool::Builder b;
    // Plan numbers end at 255, so 300 cannot be one. The reader drops that single word and tries
    // the next as a number, which here is the 4 of a sound record.
    b.word(lrntool::kVersion).word(300).record({4, {1.5f}, {2.5f}});
    writeFile(b.bytes());
    RLearningInfo& r = record(4, 1, 1);
    EXPECT_TRUE(logged("Invalid id=300 in AI file!\n"));
    EXPECT_EQ(weights(r), std::vector<double>{1.5});
}

TEST_F(LearningTest, AWiderNodeWidensTheStoredWeights) {
    // The file holds weights 1 to 19 and the record asks for 23. Indexes 0 to 18 keep their values
    // and 19 to 22 start at 0.
    std::vector<float> nineteen;
    for (int i = 0; i < 19; ++i) nineteen.push_back(static_cast<float>(i + 1));
    writeFile(lrntool::writeLearningFile({{7, nineteen, {}}}));
    RLearningInfo& r = record(7, 23, 0);
    ASSERT_EQ(r.RewardCount(), 23);
    EXPECT_EQ(r.RewardWeights()[18], 19.0);
    for (int i = 19; i < 23; ++i) EXPECT_EQ(r.RewardWeights()[i], 0.0) << i;
    // A second record of the number sees the same array.
    RLearningInfo& other = record(7, 23, 0);
    // Comparing the pointers shows that the array is shared, so what one record learns the other
    // uses at once.
    EXPECT_EQ(other.RewardWeights(), r.RewardWeights());
    r.file->SetSave(true);
    // The record is still alive here, unlike in the round trip test, so freeing the file must also
    // clear the record's pointer to it.
    SaveAllLearningFiles();
    std::vector<float> widened = nineteen;
    widened.resize(23, 0.0f);
    EXPECT_EQ(testsupport::readFile(tmp.file("ships/dir/keyA.lrn")),
              lrntool::writeLearningFile({{7, widened, {}}}));
    EXPECT_EQ(r.file, nullptr);  // the records lost the freed file
}

// A read failure ends the reading: what was read stays. A record cut
// inside its weights keeps its count, the weights read and 0 for the rest.
TEST_F(LearningTest, BadCountsEndTheReadKeepingWhatWasRead) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        std::vector<double> rewardsOfTwo, harmsOfTwo;  // read before the failure
    };
    // Puts a sound record for plan 1 before the damaged tail, so each case can show that earlier
    // records survive.
    auto withBadTail = [](auto tail) {
        lrntool::Builder b;
        b.word(lrntool::kVersion).record({1, {1.0f}, {2.0f}});
        tail(b);
        return b.bytes();
    };
    // Read as a signed 16-bit number, 0xFFFF is -1, and no weights are made for it. In the second
    // case a count of 5 with three weights stored gives 1, 2, 3, 0, 0, and the harm weights are
    // never reached. In the fourth case 0x4000 is only half of a 32-bit weight, so that weight
    // stays 0 and does not take a partial value.
    const Case cases[] = {
        {"negative reward count",
         withBadTail([](lrntool::Builder& b) { b.word(2).word(0xFFFF); }),
         {},
         {}},
        {"reward count past the end",
         withBadTail([](lrntool::Builder& b) { b.word(2).word(5).real(1).real(2).real(3); }),
         {1, 2, 3, 0, 0},
         {}},
        {"harm count past the end",
         withBadTail([](lrntool::Builder& b) { b.word(2).word(1).real(5).word(2).real(6); }),
         {5},
         {6, 0}},
        {"cut inside a weight",
         withBadTail([](lrntool::Builder& b) { b.word(2).word(2).real(7).word(0x4000); }),
         {7, 0},
         {}},
        {"cut inside a count", withBadTail([](lrntool::Builder& b) { b.word(2).bytes(); }), {}, {}},
    };
    for (const Case& c : cases) {
        // All cases use the same key, so the file left by the case before has to be dropped first.
        learningReset();
        writeFile(c.bytes);
        // The file is made and read in two steps, so that the result of the read itself can be
        // checked.
        LearningFile* file = NewLearningFile("keyA", "dir");
        EXPECT_EQ(ReadLearningFile(file), 0) << c.what;
        EXPECT_EQ(file->reward[1], std::vector<double>{1.0}) << c.what;
        EXPECT_EQ(file->harm[1], std::vector<double>{2.0}) << c.what;
        EXPECT_EQ(file->reward[2], c.rewardsOfTwo) << c.what;
        EXPECT_EQ(file->harm[2], c.harmsOfTwo) << c.what;
    }
}

TEST_F(LearningTest, NothingIsWrittenWithoutTheSaveFlag) {
    RLearningInfo& r = record(5, 1, 0);
    // Learning and saving are separate flags: this file may learn, but its changed weight does not
    // reach the disk.
    r.file->SetLearn(true);
    r.RewardWeights()[0] = 3.0;
    SaveAllLearningFiles();
    EXPECT_FALSE(testsupport::readFile(tmp.file("ships/dir/keyA.lrn")).size());
    EXPECT_FALSE(logged("Writing file"));
}

TEST_F(LearningTest, AMissingDirectoryWritesNothing) {
    // SetUp creates only ships/dir. Writing does not create the missing directory; it logs the
    // path and returns 0.
    LearningFile* file = NewLearningFile("keyB", "nodir");
    file->reward[0] = {1.0};
    file->SetSave(true);
    EXPECT_EQ(WriteLearningFile(file), 0);
    EXPECT_TRUE(logged("Cannot write ships\\nodir\\keyB.lrn\n"));
}

TEST_F(LearningTest, KeysMatchWithoutRegardToCaseAndAreCut) {
    // Key and directory are each cut to 8 characters, so the 2 and the y9 are lost.
    LearningFile* file = FindLearningFile("ShipShip2", "directory9");
    EXPECT_STREQ(file->key, "ShipShip");
    EXPECT_STREQ(file->directory, "director");
    // The key alone decides the match: another directory still gives the same file.
    EXPECT_EQ(FindLearningFile("SHIPSHIP", "x"), file);
    // Plan numbers run from 0 to 255, so 256 is the first one too high and gives null.
    EXPECT_EQ(GetLearningWeights("shipship", "x", 256), nullptr);
    SetLearningWeights(file, -1, {}, {});
    EXPECT_TRUE(logged("Error - plan node id -1 out of range!\n"));
}

TEST_F(LearningTest, TheUpdateStepIsClampedByTheSignedWeight) {
    struct Case {
        const char* what;
        double weight, observed, after;
    };
    // The step is 0.02 times the error, so 30 asks for 0.6 and 100 for 2.0. The limit is 0.2 times
    // the weight but at least 0.2: weight 5.0 allows 1.0, while 0.5 allows 0.2. The weight enters
    // with its sign, so -5.0 gets the minimum of 0.2 and not 1.0.
    const Case cases[] = {
        {"0.6 is cut to 0.2", 0.5, 30.0, 0.7},  {"-5 moves by at most 0.2", -5.0, -30.0, -5.2},
        {"-5 upwards too", -5.0, 30.0, -4.8},   {"5 may move by 1.0", 5.0, 100.0, 6.0},
        {"a small step passes", 0.5, 5.0, 0.6},
    };
    for (const Case& c : cases) {
        learningReset();
        RLearningInfo& r = record(9, 1, 0);
        r.RewardWeights()[0] = c.weight;
        agent.SetWeights(1.0, 0.0, 0.5);
        // With reward weight 1 and harm weight 0 the utility is the reward estimate itself. This
        // call must come before Update, which works from the estimate it leaves.
        EXPECT_DOUBLE_EQ(r.Utility(1.0, 0.0), c.weight) << c.what;
        r.observedReward = c.observed;  // the error, as the estimate is unchanged
        r.Update();
        EXPECT_NEAR(r.RewardWeights()[0], c.after, 1e-12) << c.what;
        EXPECT_EQ(r.file->errorCount, 1) << c.what;
        EXPECT_DOUBLE_EQ(r.file->AverageRewardError(), std::fabs(c.observed)) << c.what;
    }
    EXPECT_TRUE(logged("Reward obs   5.000 est   0.500 old   0.500\n"));
}

TEST_F(LearningTest, FeaturesAreNormalisedBeforeTheStep) {
    RLearningInfo& r = record(9, 2, 0);
    // These features have length 5, so they are scaled to 0.6 and 0.8. The error of 5.0 gives a
    // step of 0.02 x 5.0 = 0.1, which is shared out in that proportion.
    g_features = {3.0, 4.0};
    r.Utility(1.0, 0.0);
    r.observedReward = 5.0;  // step 0.1: 0.06 and 0.08 after normalising
    r.Update();
    EXPECT_NEAR(r.RewardWeights()[0], 0.06, 1e-12);
    EXPECT_NEAR(r.RewardWeights()[1], 0.08, 1e-12);
}

TEST_F(LearningTest, DifficultyZeroMakesEveryPlanEqualAndLearnsNothing) {
    RLearningInfo& r = record(9, 1, 1);
    r.RewardWeights()[0] = 2.0;
    r.HarmWeights()[0] = 0.5;
    SetAIDifficulty(0);
    EXPECT_EQ(r.Utility(1.0, 1.0), 1.0);
    EXPECT_EQ(r.utility, 0.0);  // the stored values are not touched
    r.observedReward = 50.0;
    // The large observed reward would move the weight if learning were on; at difficulty 0 it
    // stays at 2.0.
    r.Update();
    EXPECT_EQ(r.RewardWeights()[0], 2.0);
    SetAIDifficulty(1);
    // Harm counts against reward: 1.0 x 2.0 - 1.0 x 0.5 = 1.5.
    EXPECT_DOUBLE_EQ(r.Utility(1.0, 1.0), 1.5);
    // Difficulty is held to 0 through 2, so 7 becomes 2 and -1 becomes 0.
    SetAIDifficulty(7);
    EXPECT_EQ(GetAIDifficulty(), 2);
    SetAIDifficulty(-1);
    EXPECT_EQ(GetAIDifficulty(), 0);
}

// The monitor of a chosen node: runs in the reactor while the node is
// active and is removed at its deactivation, when the node learns.
RProcess* monitorFactory(RIA*, RPlan*) { return aitest::counting("monitor", -1); }

// The node calls this with its own plan number and keeps the result as its learning record. The
// record has no harm function and a harm count of 0, so only the reward is learned.
RLearningInfo* monitoredRecord(RIA* agent, RPlan* node, int planNumber) {
    auto* r =
        new RLearningInfo(agent, node, "keyM", "dir", planNumber, linear, 1, nullptr, 0, nullptr);
    // Set before the record is handed back, so the monitor can start as soon as the node becomes
    // active.
    r->monitorFactory = monitorFactory;
    return r;
}

// A count of 0 lets the leaf end in its first tick, which is what makes the choice deactivate the
// node.
RProcess* quickLeaf(RIA*, RPlan*) { return aitest::counting("leaf", 0); }

TEST_F(LearningTest, AChosenNodeLearnsWhenItIsDeactivated) {
    auto* a = new RPlan("a", &agent, monitoredRecord, 11, quickLeaf);
    // The choice has a single child, so after the deactivation it can only choose a again.
    agent.SetPlan(new RPlan("root", kPlanChoice, {a}, nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(agent.Reactor()->Length(), 2);  // the leaf and the monitor
    RLearningInfo& r = *a->learning;
    EXPECT_TRUE(r.flags & kMonitorRunning);
    r.observedReward = 10.0;
    r.file->SetLearn(true);
    agent.Tick(0);  // the leaf ends; the choice deactivates a and chooses again
    EXPECT_EQ(r.file->errorCount, 1);
    // The weight starts at 0 and the error is 10.0, so the step is 0.02 x 10.0 = 0.2, just at the
    // limit.
    EXPECT_NEAR(r.RewardWeights()[0], 0.2, 1e-12);
    // The count is again two because the new activation brought its own leaf and monitor, and the
    // old monitor is gone.
    EXPECT_EQ(agent.Reactor()->Length(), 2);
    // Starting a monitor that exists is reported.
    r.StartMonitorProcess();
    EXPECT_TRUE(logged("ERROR - Monitor already exists for node a!\n"));
    agent.SetPlan(nullptr);
    // Clearing the plan deactivates the node, which takes its monitor out of the reactor as well.
    EXPECT_EQ(agent.Reactor()->Length(), 0);
}

TEST_F(LearningTest, TheKernelShutdownSavesAndReportsLeaks) {
    aiKernelInit();
    RLearningInfo& r = record(1, 1, 0);
    r.file->SetSave(true);
    // The weights belong to the file, so the shutdown can still save them after the record is
    // gone.
    records.clear();
    // This process is never put into a reactor, so the shutdown does not delete it and the report
    // must name it. The test deletes it at the end.
    auto* leaked = aitest::counting("leaked", 0);
    aiKernelShutdown();
    aiKernelReportLeaks();
    EXPECT_FALSE(testsupport::readFile(tmp.file("ships/dir/keyA.lrn")).empty());
    EXPECT_TRUE(logged("#Processes left 1\nNames of all processes:\n"));
    EXPECT_TRUE(logged(" leaked\n"));
    // The one leaked process accounts for the list and both variables.
    EXPECT_TRUE(logged("#RRSVarLists left 1\n"));
    EXPECT_TRUE(logged("#RRSVars left 2\n"));
    // A kind with nothing left gets no line in the report.
    EXPECT_FALSE(logged("#RPlans left"));
    delete leaked;
}

}  // namespace
