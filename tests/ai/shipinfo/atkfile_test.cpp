// Attack-point files of the class "box": built, written and read back in
// the opposite order; a hand-made file read value by value; damaged files
// rebuilt and overwritten; files that cannot be written; a second ship of
// the definition without the disk.
#include "ai/shipinfo/atkfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/plans/shipai.h"
#include "ai/shipinfo/attackpoint.h"
#include "atk/atk_writer.h"
#include "box_class.h"
#include "ship/core/create.h"

namespace {

using combattest::BoxShipTest;

constexpr const char* kGamePath = "ships\\box\\box.atk";

// A record's values as the file holds them.
struct Seen {
    std::array<float, 3> offset;
    std::array<int, 4> hull;
    std::array<std::vector<int>, 4> lists;
    std::vector<std::array<int, 7>> subs;  // the record's order
    bool operator==(const Seen&) const = default;
};

Seen seen(const AttackRecord& r) {
    Seen s;
    for (int i = 0; i < 3; ++i) s.offset[static_cast<size_t>(i)] = static_cast<float>(r.offset[i]);
    s.hull = {r.hullResource, r.hullSubResource, r.hullArea, r.hullPolygon};
    s.lists = {r.beamsInArc, r.tubesInArc, r.beamsNearArc, r.tubesNearArc};
    for (const Subtarget* t = r.subtargets; t; t = t->next)
        s.subs.push_back({t->kind, t->partIndex, t->targetId, t->areaIndex, t->subIndex, t->polygon,
                          t->shieldIndex});
    return s;
}

std::vector<Seen> seenAll(const AttackRecord* first) {
    std::vector<Seen> list;
    for (const AttackRecord* r = first; r; r = r->next) list.push_back(seen(*r));
    return list;
}

// The records of a file in the reverse order, each with its sub-targets
// reversed: what a read gives of what was written.
std::vector<Seen> reversed(std::vector<Seen> list) {
    std::reverse(list.begin(), list.end());
    for (Seen& s : list) std::reverse(s.subs.begin(), s.subs.end());
    return list;
}

// A file record read on its own, freed with the test.
struct ReadBack {
    ReadBack() { file.path = kGamePath; }
    ~ReadBack() { FreeAttackRecords(file.records); }
    int read() { return ReadAttackFile(&file); }
    AttackFile file;
};

// Two records that fit the class "box" (5 resources, Hull with one
// sub-resource and one area of 14... polygons, 2 banks, 2 tubes, 6 shield
// sections, 1 system).
constexpr const char* kHandMade =
    "record -1 0.5 1e3\n"
    "hull 0 0 0 5\n"
    "banks 0 1\n"
    "neartubes 1\n"
    "sub 1 3 3 0 0 1 4\n"
    "sub 2 0 18 0 -1 3 -1\n"
    "record 2000 -2000 -1\n"
    "hull -1 -1 -1 -1\n"
    "tubes 1 0\n"
    "nearbanks 1\n";

class AtkFileTest : public BoxShipTest {
protected:
    std::string hostPath() const { return dir.file("ships/box/box.atk"); }
    void writeListing(const std::string& text) {
        atktool::File file;
        std::string error;
        ASSERT_TRUE(atktool::parseListing(text, &file, &error)) << error;
        dir.write("ships/box/box.atk", atktool::encode(file));
    }
    // The file on the disk, decoded; false when it is not whole.
    bool onDisk(atktool::File* file) const {
        std::string error;
        return atktool::decode(testsupport::readFile(hostPath()), file, &error);
    }
    // Makes a ship and gives its points back, leaving no file in memory and
    // no ship behind.
    std::vector<Seen> loadWithFreshShip() {
        ShipRecord* ship = makeBox();
        if (!ship) return {};
        std::vector<Seen> points = seenAll(static_cast<AttackRecord*>(ship->attackLearning));
        SaveAllAttackFiles();
        ship->attackLearning = nullptr;
        shipFree(ship);
        return points;
    }
    bool rebuilt() const { return logHas("Scanning (persistent) attack points"); }
};

TEST_F(AtkFileTest, BuildWriteAndReadGiveTheFourteenPointsReversed) {
    ShipRecord* ship = makeBox();
    ASSERT_NE(ship, nullptr);
    const auto* first = static_cast<AttackRecord*>(ship->attackLearning);
    const std::vector<Seen> built = seenAll(first);
    ASSERT_EQ(built.size(), 14u);
    EXPECT_TRUE(
        logHas("Reading attack file ships\\box\\box.atk\n"
               "Scanning (persistent) attack points..............done\n"
               "Changing file permissions\n"
               "Writing file ships\\box\\box.atk\n"));
    // The list starts with the last direction built, (-1, -1, -1).
    EXPECT_LT(first->offset.x, 0.0);
    EXPECT_LT(first->offset.y, 0.0);
    EXPECT_LT(first->offset.z, 0.0);
    EXPECT_NEAR(first->offset.Length(), 2000.0, 1e-9);
    // Some lists and sub-targets are there to compare.
    size_t listed = 0, subs = 0;
    for (const Seen& s : built) {
        for (const auto& l : s.lists) listed += l.size();
        subs += s.subs.size();
    }
    EXPECT_GT(listed, 0u);
    EXPECT_GT(subs, 14u);

    // The file holds the list in its order.
    atktool::File file;
    ASSERT_TRUE(onDisk(&file));
    EXPECT_EQ(file.version, 110);
    ASSERT_EQ(file.records.size(), 14u);
    EXPECT_EQ(file.records[0].offset[0], built[0].offset[0]);

    ReadBack back;
    ASSERT_EQ(back.read(), 1);
    EXPECT_EQ(seenAll(back.file.records), reversed(built));
    EXPECT_EQ(back.file.IsValidFor(ship), 1);
}

TEST_F(AtkFileTest, AHandMadeFileIsReadValueByValue) {
    writeListing(kHandMade);
    ReadBack back;
    ASSERT_EQ(back.read(), 1);
    const std::vector<Seen> read = seenAll(back.file.records);
    ASSERT_EQ(read.size(), 2u);
    // The second record of the file comes first; -1.0 reads as a value.
    EXPECT_EQ(read[0].offset, (std::array<float, 3>{2000, -2000, -1}));
    EXPECT_EQ(read[0].hull, (std::array<int, 4>{-1, -1, -1, -1}));
    EXPECT_EQ(read[0].lists[1], (std::vector<int>{1, 0}));
    EXPECT_EQ(read[0].lists[2], (std::vector<int>{1}));
    EXPECT_TRUE(read[0].lists[0].empty());
    EXPECT_TRUE(read[0].subs.empty());
    EXPECT_EQ(read[1].offset, (std::array<float, 3>{-1, 0.5f, 1000}));
    EXPECT_EQ(read[1].hull, (std::array<int, 4>{0, 0, 0, 5}));
    EXPECT_EQ(read[1].lists[0], (std::vector<int>{0, 1}));
    EXPECT_EQ(read[1].lists[3], (std::vector<int>{1}));
    // Sub-targets reversed too; each value lands in its field (the file's
    // order: kind, part, id, area, sub-resource, polygon, shield).
    ASSERT_EQ(read[1].subs.size(), 2u);
    const Subtarget* s = back.file.records->next->subtargets;
    EXPECT_EQ(s->kind, 2);
    EXPECT_EQ(s->targetId, 18);
    EXPECT_EQ(s->subIndex, -1);
    EXPECT_EQ(s->polygon, 3);
    s = s->next;
    EXPECT_EQ(s->kind, 1);
    EXPECT_EQ(s->partIndex, 3);
    EXPECT_EQ(s->targetId, 3);
    EXPECT_EQ(s->areaIndex, 0);
    EXPECT_EQ(s->subIndex, 0);
    EXPECT_EQ(s->polygon, 1);
    EXPECT_EQ(s->shieldIndex, 4);

    // It fits the class: a ship takes it without analysis.
    const std::vector<Seen> loaded = loadWithFreshShip();
    EXPECT_FALSE(rebuilt());
    EXPECT_EQ(loaded, read);
}

TEST_F(AtkFileTest, ATruncatedFileNeverReadsWhole) {
    writeListing(kHandMade);
    const std::vector<u8> whole = testsupport::readFile(hostPath());
    // Cut after every byte: inside each field and between them.
    for (size_t size = 0; size < whole.size(); ++size) {
        dir.write("ships/box/box.atk", std::vector<u8>(whole.begin(), whole.begin() + size));
        ReadBack back;
        EXPECT_EQ(back.read(), 0) << size << " of " << whole.size() << " bytes";
    }
    dir.write("ships/box/box.atk", whole);
    ReadBack back;
    EXPECT_EQ(back.read(), 1);
}

// A file cut inside a record, or one whose count promises more records than
// it holds, still fails; the records read before the cut stay in the list,
// and so does the record the end of the file cut (begun, and empty when the
// cut falls between records).
TEST_F(AtkFileTest, ACutFileKeepsTheRecordsReadBeforeTheCut) {
    writeListing(kHandMade);
    ReadBack whole;
    ASSERT_EQ(whole.read(), 1);
    const std::vector<Seen> both = seenAll(whole.file.records);
    ASSERT_EQ(both.size(), 2u);
    // The header, then the first record: offset, hull point, the four lists
    // (two banks, none, none, one tube), the count and two sub-targets.
    const size_t firstRecordEnd = 4 + 12 + 8 + (2 + 4) + 2 + 2 + (2 + 2) + 2 + 2 * 14;
    struct Case {
        const char* name;
        std::string listing;
        size_t cut;           // bytes kept; 0 keeps them all
        size_t firstRecords;  // of the file's records, read whole
        bool partRecord;      // the record the cut met stays too
        bool partHull;        // with its offset and hull point read
    };
    const std::string valid = kHandMade;
    const Case cases[] = {
        {"five records promised, two there", "records 5\n" + valid, 0, 2, true, false},
        // One record past the bytes is begun, not thirty thousand.
        {"a count far past the bytes", "records 30000\n" + valid, 0, 2, true, false},
        {"cut between the records", valid, firstRecordEnd, 1, true, false},
        {"cut inside the second record's offset", valid, firstRecordEnd + 6, 1, true, false},
        {"cut inside the second record's lists", valid, firstRecordEnd + 32, 1, true, true},
        {"cut inside the first record's sub-targets", valid, firstRecordEnd - 3, 0, true, true},
        {"cut inside the first record's offset", valid, 4 + 5, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeListing(c.listing);
        if (c.cut) {
            const std::vector<u8> bytes = testsupport::readFile(hostPath());
            ASSERT_LT(c.cut, bytes.size());
            dir.write("ships/box/box.atk", std::vector<u8>(bytes.begin(), bytes.begin() + c.cut));
        }
        ReadBack back;
        EXPECT_EQ(back.read(), 0);
        std::vector<Seen> read = seenAll(back.file.records);
        ASSERT_EQ(read.size(), c.firstRecords + (c.partRecord ? 1 : 0));
        // The list's head is the record read last; the whole ones are the
        // file's first records, in the reverse order.
        if (c.partRecord) {
            if (c.partHull) {
                // The file's next record after the whole ones.
                const Seen& whole = both[both.size() - 1 - c.firstRecords];
                EXPECT_EQ(read.front().offset, whole.offset);
                EXPECT_EQ(read.front().hull, whole.hull);
            }
            read.erase(read.begin());
        }
        const std::vector<Seen> expected(both.end() - static_cast<long>(c.firstRecords),
                                         both.end());
        EXPECT_EQ(read, expected);
    }
}

TEST_F(AtkFileTest, DamagedFilesAreRebuiltAndOverwrittenAsATable) {
    struct Case {
        const char* name;
        std::string listing;
        size_t cut;  // bytes kept; 0 keeps them all
    };
    const std::string valid = kHandMade;
    const Case cases[] = {
        {"version 111", "version 111\n" + valid, 0},
        {"negative record count", "records -1\n" + valid, 0},
        {"record count past the bytes", "records 30000\n" + valid, 0},
        {"negative list count", valid + "count tubes -2\n", 0},
        {"list count past the bytes", valid + "count banks 32000\n", 0},
        {"negative sub-target count", valid + "count subs -1\n", 0},
        {"sub-target count past the bytes", valid + "count subs 20000\n", 0},
        // The class has five resources.
        {"part index past the resources", valid + "sub 1 5 3 0 -1 0 -1\n", 0},
        {"system past the systems", valid + "sub 2 1 18 0 -1 0 -1\n", 0},
        {"bank past the banks", valid + "banks 2\n", 0},
        {"hull polygon past its part", "record 0 0 0\nhull 0 0 0 99\n", 0},
        {"truncated in an offset", valid, 8},
        {"truncated in a sub-target", valid, 60},
        {"empty", valid, 1},
    };
    for (const Case& c : cases) {
        writeListing(c.listing);
        if (c.cut) {
            const std::vector<u8> bytes = testsupport::readFile(hostPath());
            dir.write("ships/box/box.atk", std::vector<u8>(bytes.begin(), bytes.begin() + c.cut));
        }
        shiptest::debugLog().clear();
        const std::vector<Seen> points = loadWithFreshShip();
        EXPECT_TRUE(rebuilt()) << c.name;
        EXPECT_EQ(points.size(), 14u) << c.name;
        atktool::File file;
        EXPECT_TRUE(onDisk(&file)) << c.name;
        EXPECT_EQ(file.version, 110) << c.name;
        EXPECT_EQ(file.records.size(), 14u) << c.name;
    }
}

TEST_F(AtkFileTest, AHullIndexOfMinusOneIsValidWhateverFollows) {
    writeListing("record 0 0 2000\nhull -1 999 -999 12345\n");
    ShipRecord* ship = makeBox(0, 0, 500);
    ASSERT_NE(ship, nullptr);
    EXPECT_FALSE(rebuilt());
    const auto* record = static_cast<AttackRecord*>(ship->attackLearning);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->next, nullptr);
    EXPECT_EQ(record->AimPart(ship), nullptr);
    EXPECT_EQ(record->WorldAimPoint(ship), Vector3d(0, 0, 500));
}

TEST_F(AtkFileTest, AFileThatCannotBeWrittenLeavesThePointsUsable) {
    struct Case {
        const char* name;
        bool readOnlyDirectory;  // else the file's name is taken by a directory
    };
    const Case cases[] = {{"read-only directory", true}, {"name taken", false}};
    for (const Case& c : cases) {
        const std::string classDir = dir.file("ships/box");
        std::filesystem::remove(hostPath());
        if (c.readOnlyDirectory)
            ASSERT_EQ(::chmod(classDir.c_str(), 0555), 0);
        else
            dir.mkdir("ships/box/box.atk");
        shiptest::debugLog().clear();
        ShipRecord* ship = makeBox();
        ASSERT_NE(ship, nullptr) << c.name;
        EXPECT_TRUE(logHas("Writing file ships\\box\\box.atk\n")) << c.name;
        const auto* first = static_cast<AttackRecord*>(ship->attackLearning);
        EXPECT_EQ(seenAll(first).size(), 14u) << c.name;
        // The points answer as usual.
        ShipRecord* attacker = makeBox(0, 0, 3000);
        ASSERT_NE(attacker, nullptr);
        EXPECT_EQ(attacker->attackLearning, first) << c.name;
        const AttackRecord* nearest = NearestAttackRecord(attacker, ship);
        ASSERT_NE(nearest, nullptr) << c.name;
        EXPECT_EQ(nearest->offset, Vector3d(0, 0, 2000)) << c.name;
        // Where the directory holds (an ordinary user), nothing was written.
        if (c.readOnlyDirectory && ::geteuid() != 0) {
            EXPECT_FALSE(std::filesystem::exists(hostPath())) << c.name;
        }
        if (!c.readOnlyDirectory) {
            EXPECT_TRUE(std::filesystem::is_directory(hostPath())) << c.name;
        }
        ASSERT_EQ(::chmod(classDir.c_str(), 0755), 0);
        std::filesystem::remove_all(hostPath());
        SaveAllAttackFiles();
        ship->attackLearning = attacker->attackLearning = nullptr;
        shipFree(attacker);
        shipFree(ship);
    }
}

TEST_F(AtkFileTest, AReadOnlyFileIsMadeWritableBeforeItIsRewritten) {
    writeListing("version 111\n");
    ASSERT_EQ(::chmod(hostPath().c_str(), 0444), 0);
    loadWithFreshShip();
    EXPECT_TRUE(rebuilt());
    struct stat st {};
    ASSERT_EQ(::stat(hostPath().c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IWUSR, 0u);
    atktool::File file;
    EXPECT_TRUE(onDisk(&file));
}

TEST_F(AtkFileTest, ASecondShipReusesTheRecordsWithoutTheDisk) {
    ShipRecord* first = makeBox();
    ASSERT_NE(first, nullptr);
    // Whatever is on the disk now does not matter.
    dir.write("ships/box/box.atk", std::string("not a file"));
    shiptest::debugLog().clear();
    ShipRecord* second = makeBox(500, 0, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->attackLearning, first->attackLearning);
    EXPECT_FALSE(logHas("Reading attack file"));
    EXPECT_FALSE(logHas("Writing file"));
    EXPECT_EQ(testsupport::readText(hostPath()), "not a file");
    EXPECT_EQ(LoadAttackRecord(second), second->attackLearning);
}

TEST_F(AtkFileTest, BuildingAndReadingGiveTheSamePoints) {
    ShipRecord* builder = makeBox();
    ASSERT_NE(builder, nullptr);
    const std::vector<Seen> built = seenAll(static_cast<AttackRecord*>(builder->attackLearning));
    std::vector<Vector3d> aims;
    for (auto* r = static_cast<AttackRecord*>(builder->attackLearning); r; r = r->next)
        aims.push_back(r->WorldAimPoint(builder));
    // The AI's shutdown closes the files without writing them again.
    const std::vector<u8> written = testsupport::readFile(hostPath());
    ShutdownAI();
    EXPECT_EQ(FirstAttackFile(), nullptr);
    EXPECT_EQ(testsupport::readFile(hostPath()), written);
    builder->attackLearning = nullptr;

    shiptest::debugLog().clear();
    ShipRecord* reader = makeBox();
    ASSERT_NE(reader, nullptr);
    EXPECT_TRUE(logHas("Reading attack file"));
    EXPECT_FALSE(rebuilt());
    const auto* first = static_cast<AttackRecord*>(reader->attackLearning);
    EXPECT_EQ(seenAll(first), reversed(built));
    // The same aim points, to the float precision of the offsets.
    size_t i = aims.size();
    for (const AttackRecord* r = first; r; r = r->next)
        EXPECT_LT((r->WorldAimPoint(reader) - aims[--i]).Length(), 1e-4);
}

}  // namespace
