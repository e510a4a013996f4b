/*
 * Tests process trees and the reactor that steps them. A composite runs its children and makes its
 * own status from theirs; the reactor runs the trees in its chain in order, deletes those that
 * have ended and tells the planner when the chain is empty. Leaves log their name at each run, so
 * one string shows which child ran and in what order. Counts of live processes show that trees
 * free their children and that the reactor frees its trees.
 */
#include "ai/kernel/process.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "ai/ai_test_support.h"
#include "ai/kernel/agent.h"

namespace {

using aitest::counting;
using aitest::runLog;

std::string joined(const std::vector<std::string>& log) {
    std::string text;
    for (const std::string& s : log) text += (text.empty() ? "" : " ") + s;
    return text;
}

using ProcessTest = aitest::AITest;

TEST_F(ProcessTest, CompositeResultsOverChildOutcomes) {
    struct Case {
        const char* what;
        // A maker instead of a finished tree, so that each tree is built inside the loop and freed
        // before the next case.
        std::function<RProcess*()> make;
        std::vector<i16> statuses;  // one per frame until the end
        const char* runs;
    };
    // counting(name, n, status) runs for n frames and ends in the next one with the status,
    // success by default; -1 keeps it running. So counting("A", 1) logs "A A": running in frame 1,
    // succeeded in frame 2. A sequence and a conditional hand control to B in the frame A ends,
    // which is why "A A B" takes two frames.
    const Case cases[] = {
        {"sequence: B runs after A failed",
         [] { return new RSequential(counting("A", 0, kFailed), counting("B", 0)); },
         {kSucceeded},
         "A B"},
        {"sequence: B starts in the frame A ends",
         [] { return new RSequential(counting("A", 1), counting("B", 0, kFailed)); },
         {kRunning, kFailed},
         "A A B"},
        {"sequence of three",
         [] { return new RSequential(counting("A", 0), counting("B", 0), counting("C", 1)); },
         {kRunning, kSucceeded},
         "A B C C"},
        {"concurrent: success once both ended",
         [] { return new RConcurrent(counting("A", 0, kFailed), counting("B", 1, kFailed)); },
         {kRunning, kSucceeded},
         "A B B"},
        {"conditional: A fails, B never runs",
         [] { return new RConditional(counting("A", 0, kFailed), counting("B", 0)); },
         {kFailed},
         "A"},
        {"conditional: B after A's success",
         [] { return new RConditional(counting("A", 1), counting("B", 0, kFailed)); },
         {kRunning, kFailed},
         "A A B"},
        {"disabling: A wins the tie, B does not run",
         [] { return new RDisabling(counting("A", 0, kFailed), counting("B", 0)); },
         {kFailed},
         "A"},
        {"disabling: B ends first",
         [] { return new RDisabling(counting("A", -1), counting("B", 1, kSucceeded)); },
         {kRunning, kSucceeded},
         "A B A B"},
        {"disabling of three",
         [] {
             // All three run in the first frame; the first child to end gives the result, here C
             // with its failure.
             return new RDisabling(counting("A", -1), counting("B", -1), counting("C", 0, kFailed));
         },
         {kFailed},
         "A B C"},
        {"if-then-else: then",
         [] {
             // The condition needs two frames, and the chosen branch starts in the second. The
             // result is that of the branch: T fails, though the condition succeeded.
             return new RIfThenElse(counting("C", 1), counting("T", 0, kFailed), counting("E", 0));
         },
         {kRunning, kFailed},
         "C C T"},
        {"if-then-else: else",
         [] {
             // A failed condition only selects E. Here E fails as well, so the whole form fails.
             return new RIfThenElse(counting("C", 0, kFailed), counting("T", 0),
                                    counting("E", 0, kFailed));
         },
         {kFailed},
         "C E"},
        {"succeed and fail",
         [] { return new RConcurrent(new RSucceed, new RFail); },
         {kSucceeded},
         ""},
    };
    for (const Case& c : cases) {
        runLog().clear();
        std::unique_ptr<RProcess> p(c.make());
        std::vector<i16> seen;
        // Runs exactly as many frames as are expected, so a tree that ends early or late shows up
        // as a wrong status in the list.
        for (size_t frame = 0; frame < c.statuses.size(); ++frame) seen.push_back(p->Run());
        EXPECT_EQ(seen, c.statuses) << c.what;
        EXPECT_EQ(joined(runLog()), c.runs) << c.what;
        EXPECT_EQ(p->Status(), c.statuses.back()) << c.what;
    }
    // Each tree was freed with its unique_ptr at the end of its round; a child its composite did
    // not delete would still be counted.
    EXPECT_EQ(processLiveCount(), 0);
}

TEST_F(ProcessTest, NestedFormsLeanRight) {
    // Three arguments nest as a, (b, c).
    RSequential three(counting("a", 0), counting("b", 0), counting("c", 0));
    EXPECT_STREQ(three.ChildA()->Name(), "a");
    EXPECT_STREQ(three.ChildB()->Name(), "RSequential");
    // Four arguments nest as (a, b), (c, d), so both children are sequences.
    RSequential four(counting("a", 0), counting("b", 0), counting("c", 0), counting("d", 0));
    EXPECT_STREQ(four.ChildA()->Name(), "RSequential");
    EXPECT_STREQ(static_cast<RComposite*>(four.ChildB())->ChildA()->Name(), "c");
    // The argument is the indent of the top line and each level adds four: 2, then 6, then 10
    // spaces.
    four.Print(2);
    EXPECT_TRUE(logged("  RSequential\n      RSequential\n          a\n          b\n"));
}

TEST_F(ProcessTest, AResetTreeRunsAgainFromItsStart) {
    RSequential seq(counting("A", 0), counting("B", 0));
    EXPECT_EQ(seq.Run(), kSucceeded);
    EXPECT_EQ(seq.Run(), kSucceeded);  // ended children are not run again
    EXPECT_EQ(joined(runLog()), "A B");
    // Reset reaches the children too; otherwise A and B would still count as ended and the log
    // would not grow.
    EXPECT_EQ(seq.Reset(), kIdle);
    EXPECT_EQ(seq.Run(), kSucceeded);
    EXPECT_EQ(joined(runLog()), "A B A B");
}

TEST_F(ProcessTest, AnEmptyReactorPostsFiveEveryStep) {
    RIA agent("agent");
    // The messages pile up because only the reactor is stepped and nothing processes the planner's
    // queue. Equal messages are not merged.
    for (int i = 0; i < 3; ++i) agent.Reactor()->Step();
    ASSERT_EQ(agent.Planner()->MessageCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(agent.Planner()->Message(i).type, kPlannerChainEmpty);
}

TEST_F(ProcessTest, TreesThatEndAreDeletedInTheirStep) {
    RIA agent("agent");
    RReactor& reactor = *agent.Reactor();
    RProcess* quick = counting("quick", 0);
    RProcess* slow = counting("slow", 1);
    reactor.AddProcesses(quick);
    reactor.AddProcesses(slow);
    EXPECT_EQ(processLiveCount(), 2);
    reactor.Step();
    // From here on quick points to a deleted process, so only slow, which is still alive, is
    // compared.
    EXPECT_EQ(processLiveCount(), 1);
    EXPECT_EQ(reactor.First(), slow);
    EXPECT_EQ(agent.Planner()->MessageCount(), 0);
    reactor.Step();
    EXPECT_EQ(reactor.First(), nullptr);
    EXPECT_EQ(agent.Planner()->MessageCount(), 1);  // empty after the walk
    EXPECT_EQ(joined(runLog()), "quick slow slow");
}

TEST_F(ProcessTest, RemovingTakesOnlyTheReferencedProcess) {
    RIA agent("agent");
    RReactor& reactor = *agent.Reactor();
    RProcess* kept = counting("kept", -1);
    reactor.AddProcesses(kept);
    // A reference holds the address and the serial number, so a process made later at the same
    // address is not mistaken for this one.
    ProcessRef keptRef = kept->Ref();

    // Not in the chain: nothing changes.
    auto outside = std::unique_ptr<RProcess>(counting("outside", 0));
    ProcessRef outsideRef = outside->Ref();
    reactor.RemoveProcesses(outsideRef);
    // The reference stays as it was, and the process still belongs to its unique_ptr; a reactor
    // that deleted it here would cause a second delete.
    EXPECT_EQ(outsideRef.process, outside.get());
    EXPECT_EQ(reactor.Length(), 1);

    // A stale reference (the same address, an older serial) is refused.
    ProcessRef stale{kept, keptRef.serial - 1};
    reactor.RemoveProcesses(stale);
    // Refusal leaves the caller's reference set, whereas a successful removal empties it, as
    // keptRef shows below.
    EXPECT_TRUE(stale);
    EXPECT_EQ(reactor.Length(), 1);

    reactor.RemoveProcesses(keptRef);
    EXPECT_FALSE(keptRef);
    EXPECT_EQ(reactor.Length(), 0);
    // Removing again (a tree that has ended) only forgets.
    reactor.RemoveProcesses(keptRef);
}

// Routines that change their own reactor while it walks.
i16 clearingRoutine(RRSVarList*, RRSVarList*, RProcess* self) {
    runLog().push_back(self->Name());
    // The process whose routine is running is itself in the chain, so it must not be deleted
    // before this call returns.
    self->Reactor()->Clear();
    // By its status the process would stay in the chain, so its disappearance can only come from
    // the clearing.
    return kRunning;
}

// A routine gets nothing but its variable lists and the process, so the reference to remove is
// passed through a global.
ProcessRef g_victim;
i16 removingRoutine(RRSVarList*, RRSVarList*, RProcess* self) {
    runLog().push_back(self->Name());
    self->Reactor()->RemoveProcesses(g_victim);
    return kRunning;
}

i16 appendingRoutine(RRSVarList*, RRSVarList*, RProcess* self) {
    runLog().push_back(self->Name());
    // Added at the end of the chain that is being walked, so the new process still gets its turn
    // in this step.
    self->Reactor()->AddProcesses(counting("appended", 0));
    return kSucceeded;
}

TEST_F(ProcessTest, ChangesDuringTheWalkWaitForItsEnd) {
    RIA agent("agent");
    RReactor& reactor = *agent.Reactor();
    reactor.AddProcesses(counting("before", -1));
    reactor.AddProcesses(
        new RProcess("clearer", clearingRoutine, std::nullopt, std::nullopt, nullptr));
    reactor.AddProcesses(counting("after", -1));
    reactor.Step();
    EXPECT_EQ(joined(runLog()), "before clearer");
    // Clearing ends the walk: "after" gets no turn, and all three processes are gone once the step
    // returns, even the two that never end by themselves.
    EXPECT_EQ(reactor.First(), nullptr);
    EXPECT_EQ(processLiveCount(), 0);

    runLog().clear();
    RProcess* self = new RProcess("remover", removingRoutine, std::nullopt, std::nullopt, nullptr);
    reactor.AddProcesses(self);
    g_victim = self->Ref();  // removes itself while it runs
    reactor.AddProcesses(
        new RProcess("appender", appendingRoutine, std::nullopt, std::nullopt, nullptr));
    reactor.Step();
    EXPECT_FALSE(g_victim);
    // Removing one process does not end the walk, unlike clearing: the appender runs next, then
    // the process it added. The remover goes because it was asked for, the other two because they
    // ended.
    EXPECT_EQ(joined(runLog()), "remover appender appended");
    EXPECT_EQ(processLiveCount(), 0);
}

TEST_F(ProcessTest, AddingGivesTheReactorToAClonedTree) {
    RIA agent("agent");
    RSequential original(counting("a", 0), new RDisabling(counting("b", 0), counting("c", 0)));
    RProcess* clone = original.Clone();
    EXPECT_EQ(clone->Reactor(), nullptr);
    agent.Reactor()->AddProcesses(clone);
    // The casts hold because a clone keeps the types of its original: a sequence with a disabling
    // as its second child.
    auto* seq = static_cast<RComposite*>(clone);
    auto* dis = static_cast<RComposite*>(seq->ChildB());
    // The reactor is handed down through both levels; a leaf without it could not find its agent.
    EXPECT_EQ(seq->ChildA()->Reactor(), agent.Reactor());
    EXPECT_EQ(dis->ChildB()->Reactor(), agent.Reactor());
    EXPECT_EQ(dis->ChildB()->GetIA(), &agent);
    // The clone of a leaf shares its variables.
    EXPECT_EQ(seq->ChildA()->CountVarRefs(), 4);
    // The clone ends in this step and the reactor deletes it, so seq and dis must not be used
    // afterwards.
    agent.Reactor()->Step();
    EXPECT_EQ(joined(runLog()), "? ?");  // clones have no name; c does not run
}

TEST_F(ProcessTest, ProcessesWithoutAReactorSaySo) {
    RProcess lone("lone");
    EXPECT_EQ(lone.GetIA(), nullptr);
    EXPECT_TRUE(logged("No reactor for process in routine RProcess::GetIA!\n"));
    lone.SendPlannerMessage(kPlannerNewLeaf, 0, 0);
    EXPECT_TRUE(logged("No reactor for process in routine RProcess::SendPlannerMessage!\n"));
    // Built without an agent or a planner, so that sending has nowhere to go and has to report it.
    RReactor orphan(nullptr, nullptr);
    orphan.SendPlannerMessage(kPlannerNewLeaf, 0, 0);
    EXPECT_TRUE(logged("No planner in routine RReactor::SendPlannerMessage!\n"));
    // The list covers live processes, and lone is still on the stack.
    PrintAllProcesses();
    EXPECT_TRUE(logged("Names of all processes:\n"));
    EXPECT_TRUE(logged(" lone"));
}

}  // namespace
