// The attack-manoeuvre plans: every factory's tree printed (composites,
// leaves with their variables, each variable labelled where it first
// appears) and compared with its text reference; the steering points
// shared by the manoeuvre and the coordinate updates; the draws of each
// factory counted and the values they give; no opponent or no attack
// record gives no tree; the "stickto" plan keeps its own target.
#include "ai/plans/attackplans.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_test_support.h"
#include "ai/flight/armed_ships.h"
#include "ai/flight/limits.h"
#include "ai/flight/shipagent.h"
#include "ai/kernel/agent.h"
#include "ai/plans/planvalue.h"
#include "ai/plans/shipai.h"
#include "ai/shipinfo/attackpoint.h"
#include "aimath/airandom.h"
#include "engine3d/object.h"
#include "space/world/objmgr.h"
#include "support/test_support.h"

namespace {

using aitest::AITest;
using combattest::ArmedShips;

// The tree as text: a composite above its children, two blanks deeper; a
// leaf as its name with its inputs, then " -> " and its outputs. A
// variable is "#n=value" where it first appears and "#n" after.
class TreePrinter {
public:
    // The names stand for the pointers that may turn up in a tree. Labels gather over the
    // printer's whole life, so a second tree printed by the same one would go on with its numbers.
    explicit TreePrinter(std::map<const void*, std::string> names) : names_(std::move(names)) {}
    // Depth first, child A before child B. Neither p nor a composite's children are tested for
    // null, so the caller must pass a complete tree. A composite shows its name alone, without
    // variables.
    std::string print(RProcess* p, int depth = 0) {
        std::string line(static_cast<size_t>(depth) * 2, ' ');
        line += p->Name() ? p->Name() : "?";
        if (auto* c = dynamic_cast<RComposite*>(p)) {
            std::string text = line + "\n";
            text += print(c->ChildA(), depth + 1);
            text += print(c->ChildB(), depth + 1);
            return text;
        }
        // A leaf with outputs but no inputs prints as "Name() -> (...)", since list() turns a null
        // list into empty text.
        if (p->Input() || p->Output()) {
            line += "(" + list(p->Input()) + ")";
            if (p->Output()) line += " -> (" + list(p->Output()) + ")";
        }
        return line + "\n";
    }

private:
    std::string list(RRSVarList* vars) {
        std::string text;
        for (int i = 0; vars && i < vars->Count(); ++i) {
            if (i) text += ", ";
            text += label(vars->Var(i));
        }
        return text;
    }
    // Keyed by the variable's address, not its value: two variables that both hold 3 become #1=3
    // and #2=3, while one shared by two leaves prints as #1=3 and then #1. That is how the
    // reference text shows which leaves share data.
    std::string label(RRSVar* var) {
        auto found = labels_.find(var);
        if (found != labels_.end()) return found->second;
        const std::string name = "#" + std::to_string(labels_.size() + 1);
        labels_[var] = name;
        return name + "=" + value(var);
    }
    // Doubles keep four decimals and points one, so smaller changes do not show in a reference.
    std::string value(const RRSVar* var) const {
        char text[96];
        switch (var->tag) {
            case kVarInt:
                std::snprintf(text, sizeof text, "%d", var->Int());
                break;
            case kVarDouble:
                std::snprintf(text, sizeof text, "%.4f", var->Double());
                break;
            case kVarPoint:
                std::snprintf(text, sizeof text, "(%.1f %.1f %.1f)", var->point.x, var->point.y,
                              var->point.z);
                break;
            case kVarPointer: {
                // Addresses differ from run to run, so the text carries a name instead: "?" for a
                // pointer nobody named, "none" for null.
                auto found = names_.find(var->pointer);
                return found != names_.end() ? found->second : var->pointer ? "?" : "none";
            }
            default:
                return "tag " + std::to_string(var->tag);
        }
        return text;
    }
    std::map<const void*, std::string> names_;
    std::map<const RRSVar*, std::string> labels_;
};

// The leaves of a tree, in child order.
void leaves(RProcess* p, std::vector<RProcess*>& out) {
    // Appends to out without clearing it, so callers pass an empty vector.
    if (auto* c = dynamic_cast<RComposite*>(p)) {
        leaves(c->ChildA(), out);
        leaves(c->ChildB(), out);
        return;
    }
    out.push_back(p);
}

// The common scene: Alpha flies for the agent, Beta is its target and carries the attack point,
// and Gamma stands by as another possible target.
class AttackPlansTest : public AITest {
protected:
    // The order matters: the ships come first, then Alpha's agent, then its target, and the attack
    // record is filled in before the agent selects it by index.
    void SetUp() override {
        AITest::SetUp();
        aitest::setFrameTime(dev, 50);
        testsupport::captureDebugOutput();
        alpha = ships.armed("Alpha", {0, 0, 0}, {}, {});
        beta = ships.armed("Beta", {0, 0, 6000}, {}, {});
        gamma = ships.armed("Gamma", {0, 3000, 0}, {}, {});
        beta->radius = 30.0f;
        // A quarter turn about y: the site turned with Beta.
        beta->object->orientation = Matrix3{{0, 0, 1, 0, 1, 0, -1, 0, 0}};
        alpha->maxVelocity = 500.0f;
        // Turn rates that bound the veer's speed below the top speed.
        alpha->maxAngularVelocity[0] = alpha->maxAngularVelocity[1] = 0.1f;
        agent = GetShipAI(alpha);
        agent->StoreTarget(beta);
        record = ships.attackPoint(beta);
        // Three different components, so with Beta turned as above a site placed without the
        // rotation would get other coordinates.
        record->offset = Vector3d(100, 200, 300);
        agent->SelectAttackSubRecord(0);
    }
    void TearDown() override {
        ships.freeAttackPoints();
        AITest::TearDown();
    }
    std::string print(RProcess* tree) {
        // A fresh printer for each call starts the numbers at #1 again. The agent is named by its
        // RIA address, because the lookup compares plain addresses and a base class pointer can
        // differ from the derived one.
        TreePrinter printer({{static_cast<RIA*>(agent), "agent"},
                             {alpha, "Alpha"},
                             {beta, "Beta"},
                             {gamma, "Gamma"},
                             {beta->object, "Beta.object"},
                             {gamma->object, "Gamma.object"}});
        return printer.print(tree);
    }
    // The number of draws a build makes, counted against a fresh sequence.
    static int drawsOf(const std::function<void()>& build) {
        // The value that follows the build is looked up in a restarted sequence. After a build
        // with 2 draws, next is the third value, and the loop meets it at n = 2. This relies on
        // the early values being distinct. Twenty draws or more give -1, which matches no expected
        // count.
        aiRandomReset();
        build();
        const double next = AIRandom(0);
        aiRandomReset();
        for (int n = 0; n < 20; ++n)
            if (AIRandom(0) == next) return n;
        return -1;
    }
    // The first draws of a fresh sequence.
    static std::vector<double> draws(int n) {
        // Reset before and after, so a build that follows directly draws the very values returned
        // here.
        aiRandomReset();
        std::vector<double> out;
        for (int i = 0; i < n; ++i) out.push_back(AIRandom(0));
        aiRandomReset();
        return out;
    }

    ArmedShips ships;
    ShipRecord* alpha = nullptr;
    ShipRecord* beta = nullptr;
    ShipRecord* gamma = nullptr;
    RShipIA* agent = nullptr;
    AttackRecord* record = nullptr;
};

// One row per factory. The name also picks the reference file and tells whether an attack site is
// needed; node makes a new plan that the caller owns; draws counts only the call of the plan's
// factory, not the making of the node.
struct Factory {
    const char* name;
    std::function<RPlan*(RIA*)> node;
    int draws;
};

// A new row needs its own reference file, ai/attackplans_<name>.txt, and if it needs an attack
// record, a name that the needsSite test below recognises.
std::vector<Factory> factories() {
    return {
        {"StickToTargetShip", [](RIA* a) { return new StickToTargetShipPlan(a, nullptr, 0); }, 4},
        {"StickToTargetShip2", [](RIA* a) { return MakeStickToTargetShipPlan(a, nullptr); }, 2},
        {"DiveNow", [](RIA* a) { return new DiveNowPlan("DiveNow2000", 2000.0, a, 60); }, 1},
        {"DiveAndVeer",
         [](RIA* a) { return new DiveAndVeerPlan("DiveAndVeer1500", 1500.0, a, 61); }, 3},
        {"DiveAttackSiteAndVeer",
         [](RIA* a) {
             // A plain RPlan with the build function passed in, where the rows above use a plan
             // class or a maker function.
             return new RPlan("DiveAttackSiteAndVeer", a, nullptr, 0, BuildDiveAttackSiteAndVeer);
         },
         3},
        {"DiveAttackSiteAndVeerB",
         [](RIA* a) {
             return new RPlan("DiveAttackSiteAndVeerB", a, nullptr, 0, BuildDiveAttackSiteAndVeerB);
         },
         2},
        {"DiveToSide",
         [](RIA* a) { return new RPlan("DiveToSide", a, nullptr, 0, BuildDiveToSide); }, 2},
        {"StickToAttackSiteAndVeer",
         [](RIA* a) {
             return new RPlan("StickToAttackSiteAndVeer", a, nullptr, 0,
                              BuildStickToAttackSiteAndVeer);
         },
         2},
    };
}

TEST_F(AttackPlansTest, EveryTreeMatchesItsReference) {
    for (const Factory& f : factories()) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<RPlan> node(f.node(agent));
        // Restarted after the node is made, so the printed values do not depend on the rows before
        // this one or on the node's constructor.
        aiRandomReset();
        // Declared after the node, so the tree goes first when both are destroyed.
        std::unique_ptr<RProcess> tree(node->factory(agent, node.get()));
        ASSERT_NE(tree, nullptr);
        const std::string text = print(tree.get());
        EXPECT_MATCHES_REFERENCE(std::string("ai/attackplans_") + f.name + ".txt",
                                 std::vector<u8>(text.begin(), text.end()));
        // Every variable of the tree was counted as made by the build.
        EXPECT_GT(tree->buildCount, 0);
    }
}

TEST_F(AttackPlansTest, ManoeuvreAndSteeringShareTheTwoPoints) {
    for (const Factory& f : factories()) {
        SCOPED_TRACE(f.name);
        // No reset of the draws here: the test compares which variables are shared, not their
        // values.
        std::unique_ptr<RPlan> node(f.node(agent));
        std::unique_ptr<RProcess> tree(node->factory(agent, node.get()));
        ASSERT_NE(tree, nullptr);
        std::vector<RProcess*> all;
        leaves(tree.get(), all);
        const RRSVar* s1 = nullptr;
        const RRSVar* s2 = nullptr;
        int steering = 0, writers = 0;
        // The first pass takes the two points from the first steering leaf and holds the others to
        // them. Addresses are compared, because a separate variable with an equal value would not
        // follow what the manoeuvre writes later.
        for (RProcess* p : all) {
            if (std::string(p->Name()) == "RUpdateShipCoords") {
                ++steering;
                if (!s1) {
                    s1 = p->Input()->Var(2);
                    s2 = p->Input()->Var(3);
                }
                EXPECT_EQ(p->Input()->Var(2), s1);
                EXPECT_EQ(p->Input()->Var(3), s2);
                EXPECT_EQ(p->Input()->GetInt(4), 3);
            }
        }
        // Without a steering leaf s1 would still be null and the second pass would have nothing to
        // compare with.
        ASSERT_GT(steering, 0);
        // A second pass, since a manoeuvre leaf can stand before the first steering leaf in child
        // order.
        for (RProcess* p : all) {
            if (!p->Output() || p->Output()->Count() < 2) continue;
            if (p->Output()->Var(0) != s1) continue;  // the flyby's time, the planet
            EXPECT_EQ(p->Output()->Var(1), s2) << p->Name();
            ++writers;
        }
        // At least one leaf must write the points; otherwise the check in the loop would pass by
        // never running.
        EXPECT_GT(writers, 0);
    }
}

TEST_F(AttackPlansTest, DrawsAreCountedAndGiveTheirValues) {
    for (const Factory& f : factories()) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<RPlan> node(f.node(agent));
        // The node already exists, so only the factory's own draws count, and the tree is dropped
        // at once.
        EXPECT_EQ(drawsOf([&] { delete node->factory(agent, node.get()); }), f.draws);
    }
    // StickToTargetShip: the first draw thrown away; dist from the second,
    // the two waits from the third and fourth.
    const std::vector<double> d = draws(4);
    std::unique_ptr<RPlan> stick(new StickToTargetShipPlan(agent, nullptr, 0));
    std::unique_ptr<RProcess> tree(stick->factory(agent, stick.get()));
    std::vector<RProcess*> all;
    leaves(tree.get(), all);
    std::vector<double> waits;
    for (RProcess* p : all) {
        const std::string name = p->Name();
        if (name == "RStickToTargetShip") {
            // A draw of 0.5 would give 0.5 * 500 + 1450 = 1700.
            EXPECT_DOUBLE_EQ(p->Input()->GetDouble(2), d[1] * 500 + 20 + 30 + 1400);
            EXPECT_DOUBLE_EQ(p->Input()->GetDouble(3), AIShipTopSpeed(alpha) * 0.1);
        }
        if (name == "RWaitNSeconds") waits.push_back(p->Input()->GetDouble(0));
    }
    // Comparing whole vectors also fixes that there are exactly two waits, in this order. A draw
    // of 0.5 would give 22 seconds. The comparison is exact, so the sums must be written as the
    // plan computes them.
    EXPECT_EQ(waits, (std::vector<double>{d[2] * 4 + 20, d[3] * 4 + 20}));
}

TEST_F(AttackPlansTest, DiveDistancesDifferByTheirDifferenceWhateverTheDraws) {
    // Gives the distance input of the dive leaf, or -1 without one; two failures would then differ
    // by 0 and not by 500.
    auto diveOf = [&](double distance) {
        DiveNowPlan node("DiveNow", distance, agent, 60);
        std::unique_ptr<RProcess> tree(node.factory(agent, &node));
        std::vector<RProcess*> all;
        leaves(tree.get(), all);
        for (RProcess* p : all)
            if (std::string(p->Name()) == "REvasiveDive") return p->Input()->GetDouble(2);
        return -1.0;
    };
    const double d2000 = diveOf(2000.0);  // draws go on between the two
    const double d2500 = diveOf(2500.0);
    EXPECT_EQ(d2500 - d2000, 500.0);
    EXPECT_EQ(d2000, 20 + 30 + 2000.0);
    // The node was named plain "DiveNow", so the 2500 in the logged name comes from the distance.
    EXPECT_TRUE(logged("  Loading DiveNow2500 for Alpha\n"));
}

TEST_F(AttackPlansTest, NoOpponentOrNoAttackRecordGivesNoTree) {
    // No selected record (none, or an index past the list): the site
    // passes give none; the others do not need one.
    agent->SelectAttackSubRecord(5);
    for (const Factory& f : factories()) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<RPlan> node(f.node(agent));
        std::unique_ptr<RProcess> tree(node->factory(agent, node.get()));
        const std::string name = f.name;
        // DiveAndVeer needs the record too, though its name lacks "AttackSite", so it is listed by
        // itself.
        const bool needsSite =
            name == "DiveAndVeer" || name.find("AttackSite") != std::string::npos;
        EXPECT_EQ(tree == nullptr, needsSite);
    }
    // The record is selected again first, so that the opponent is what the next loop lacks.
    agent->SelectAttackSubRecord(0);
    agent->StoreTarget(static_cast<ShipRecord*>(nullptr));
    for (const Factory& f : factories()) {
        SCOPED_TRACE(f.name);
        std::unique_ptr<RPlan> node(f.node(agent));
        EXPECT_EQ(node->factory(agent, node.get()), nullptr);
        // The node still holds the real agent; the null argument alone must be enough to give no
        // tree.
        EXPECT_EQ(node->factory(nullptr, node.get()), nullptr);
    }
}

TEST_F(AttackPlansTest, TheObjectPassMatchesItsReference) {
    Object3D* o = objectCreate();
    matIdentity(&o->orientation);
    o->position = {0, 0, 20000};
    o->radius = 1000.0f;
    SpaceObject* planet = objmgrAddExternal(o, kObjPlanet);
    objmgrSetName(planet, "Rock");
    // The same node serves before and after the attack object is set, which shows that the factory
    // asks the agent at each build.
    RPlan node("AttackObjectPlan", agent, nullptr, 0, BuildAttackObject);
    // No attack object: no tree.
    EXPECT_EQ(node.factory(agent, &node), nullptr);
    agent->SetAttackObject(planet);
    // With no draws, the tree below needs no reset to match its reference.
    EXPECT_EQ(drawsOf([&] { delete node.factory(agent, &node); }), 0);
    std::unique_ptr<RProcess> tree(node.factory(agent, &node));
    ASSERT_NE(tree, nullptr);
    // The fixture's print() does not know the planet and would show it as "?".
    TreePrinter printer({{static_cast<RIA*>(agent), "agent"},
                         {alpha, "Alpha"},
                         {planet, "Rock"},
                         {o, "Rock.object"}});
    const std::string text = printer.print(tree.get());
    EXPECT_MATCHES_REFERENCE("ai/attackplans_AttackObject.txt",
                             std::vector<u8>(text.begin(), text.end()));
    // Tree and agent were both given the planet, so they let go of it before it is deleted.
    tree.reset();
    agent->SetAttackObject(nullptr);
    objmgrDelete(planet);
}

TEST_F(AttackPlansTest, TheStickToOrderKeepsItsOwnTarget) {
    // Gamma is given here while the agent's own target is Beta, so the two can be told apart.
    std::unique_ptr<RPlan> own(MakeStickToTargetShipPlan(agent, gamma));
    // A null target means the agent's target at the time of each build.
    std::unique_ptr<RPlan> follows(new StickToTargetShipPlan(agent, nullptr, 0));
    EXPECT_STREQ(own->Name(), "StickToTargetShipPlan");
    EXPECT_EQ(own->learning, nullptr);
    // Builds a new tree at each call, so the answer reflects the agent's target at that moment.
    auto opponentOf = [&](RPlan* node) {
        std::unique_ptr<RProcess> tree(node->factory(agent, node));
        std::vector<RProcess*> all;
        leaves(tree.get(), all);
        for (RProcess* p : all)
            if (std::string(p->Name()) == "RStickToTargetShip") return p->Input()->GetPointer(1);
        // The cast gives both returns of the lambda the same type, void*, which its deduced return
        // type requires.
        return static_cast<void*>(nullptr);
    };
    EXPECT_EQ(opponentOf(own.get()), gamma);
    EXPECT_EQ(opponentOf(follows.get()), beta);
    agent->StoreTarget(gamma);
    EXPECT_EQ(opponentOf(follows.get()), gamma);
    // Back to Beta, so that a Gamma from the first plan cannot have come from the agent.
    agent->StoreTarget(beta);
    EXPECT_EQ(opponentOf(own.get()), gamma);
}

}  // namespace
