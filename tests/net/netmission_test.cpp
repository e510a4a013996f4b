// Network mission files, the connection settings with their lines of
// "options.cfg", and the texts printed for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "gamedir.h"
#include "net/netface.h"
#include "net/netgame.h"
#include "net/netmisc.h"
#include "net/netmission.h"
#include "net/netproto.h"
#include "net/netsettings.h"
#include "net/network.h"
#include "shell/config.h"

namespace {

// Writes small mission files and string databases into the game directory, loads them through the
// network code, and checks the returned text, the netgame and the log. ndf() stores a file under
// scripts as .ndf while the tests ask for the same name with .int, so each load also exercises
// that mapping. Depending on the kind asked for, the loader returns a text or fills the netgame's
// ship choices, rule flags or option slots. The later tests set, save and print the modem, serial
// and IPX settings. The netgame, the settings and the log outlive a single table row, so rows
// reset or overwrite what they depend on.
class MissionFiles : public nettest::GameDirTest {
protected:
    // The text goes to the file as given, with no line feed added. Writing a name a second time
    // replaces the file, which the flag and option tables rely on.
    void ndf(const std::string& name, const std::string& text) {
        dir.write("scripts/" + name + ".ndf", text);
    }
    // Turns a null return into "(null)", so a table can tell a refused or missing file from an
    // opened file without the key, which gives "". The copy also keeps the comparison independent
    // of how long the returned pointer stays valid.
    static std::string read(const char* file, int kind) {
        const char* t = load_mission_data(file, kind);
        return t ? std::string(t) : std::string("(null)");
    }
};

TEST_F(MissionFiles, ItemsAsATable) {
    // The duplicate teamamax lines and the blanks on either side of '=' are deliberate. Lookup
    // takes the first match, 4, and trims neither the key nor the value.
    ndf("alpha",
        "name=Alpha Duel\n"
        "file=alpha.int\n"
        "text=Two ships, one sun\n"
        "teamaname= Reds\n"
        "teambname =Blues\n"
        "gamemax=6\n"
        "teamamax=4\n"
        "teamamax=9\n");
    // The value stops at its second '=', so "beta.int=ignored" gives beta.int, and the later
    // file=second.int is not reached.
    ndf("beta", "  \t  name=Beta\n\nfile=beta.int=ignored\nfile=second.int\n");
    // Gamma gets no string database, so its name must come from the name line, with the warning
    // checked below.
    ndf("gamma", "name=Gamma\n");
    // Entry 0 is the mission's name and entry 1 its text. Both differ from the lines in alpha.ndf,
    // so the result shows which source was used.
    strings("alpha", {{0, "Alpha (translated)"}, {1, "Alpha's story"}});
    // Damaged files.
    ndf("long", std::string(500, 'x') + "\nname=Long\n" + std::string(78, 'y') + "gamemax=5\n");
    ndf("noeq", "name Alpha\nfile alpha.int\n");
    // The zero byte is appended separately because a literal converted to std::string would end at
    // it. The file= line behind the binary bytes must still be found.
    std::string binary = "name=Bi";
    binary += '\0';
    binary += "nary\n\x01\xff\x80=\x7f\nfile=bin.int\n";
    ndf("binary", binary);
    struct Case {
        const char* what;
        const char* file;
        int kind;
        const char* result;
    };
    // alpha.xyz shows that the extension passed in does not matter as long as there is one;
    // "alpha" alone is refused. Names with a path, a directory or a drive are refused as well,
    // since they can come from a peer.
    const Case cases[] = {
        {"kind 1 of alpha.int reads alpha.ndf", "alpha.int", kNdataFile, "alpha.int"},
        {"kind 0 tries the string database alpha first", "alpha.int", kNdataName,
         "Alpha (translated)"},
        {"kind 2 likewise", "alpha.xyz", kNdataText, "Alpha's story"},
        {"blanks after '=' belong to the value", "alpha.int", kNdataTeamAName, " Reds"},
        {"blanks before '=' belong to the key", "alpha.int", kNdataTeamBName, ""},
        {"team A's maximum: the first line", "alpha.int", kNdataTeamAMax, "4"},
        {"team B's maximum is teamamax too", "alpha.int", kNdataTeamBMax, "4"},
        {"the game's maximum", "alpha.int", kNdataGameMax, "6"},
        {"leading white space and empty lines", "beta.int", kNdataName, "Beta"},
        {"a value ends at the next '='", "beta.int", kNdataFile, "beta.int"},
        {"without a string database the name line", "gamma.int", kNdataName, "Gamma"},
        {"and the text line", "gamma.int", kNdataText, ""},
        {"a missing key is empty", "gamma.int", kNdataFile, ""},
        {"a 500-character line is read in pieces", "long.int", kNdataName, "Long"},
        {"the piece after 78 characters is a line", "long.int", kNdataGameMax, "5"},
        {"lines without '=' match nothing", "noeq.int", kNdataFile, ""},
        {"binary bytes are survived", "binary.int", kNdataFile, "bin.int"},
        {"a file that is not there", "delta.int", kNdataFile, "(null)"},
        {"a name without an extension", "alpha", kNdataFile, "(null)"},
        {"a peer's path", "..\\x.ndf", kNdataFile, "(null)"},
        {"a peer's directory", "scripts/alpha.int", kNdataFile, "(null)"},
        {"a drive", "c:alpha.int", kNdataFile, "(null)"},
        {"kind 12", "alpha.int", 12, "(null)"},
        {"kind 15", "alpha.int", 15, "(null)"},
    };
    // The log gathers over the whole table, so its lines are checked after the loop.
    for (const Case& c : cases) EXPECT_EQ(read(c.file, c.kind), c.result) << c.what;
    EXPECT_TRUE(logged("NDATA:  WARNING! no [gamma] string database found.\n"));
    // The expected text stops at "errno=" because the number behind it depends on the platform.
    EXPECT_TRUE(logged("netface load_mission_data: error opening scripts\\delta.ndf (errno="));
    // A name without an extension and a name with a path are both refused, but with different log
    // lines.
    EXPECT_TRUE(logged("load_mission_data: bad file [alpha] of type 1.\n"));
    EXPECT_TRUE(logged("load_mission_data: refused file [..\\x.ndf] of type 1.\n"));
    EXPECT_TRUE(logged("netface: undefined data type in load_mission_data\n"));
}

// The limit is read from the file of the mission stored with networkStorScriptInfo, so storing
// another mission changes the answer. A missing mission, a missing file, a zero and a text that is
// no number all fall back to 16.
TEST_F(MissionFiles, TeamMaximaComeFromTheNetgamesMission) {
    // Team B has no line of its own and gets 4 from teamamax too, while gamemax=x cannot be read
    // as a number.
    ndf("duel", "teamamax=4\ngamemax=x\n");
    ndf("free", "teamamax=0\n");
    EXPECT_EQ(netfaceTeamMaximum(kPlayerTeamA), 16) << "no mission file yet";
    EXPECT_TRUE(logged("ERROR! addPlovekScrollList can't find a valid script file.\n"));
    networkStorScriptInfo("Duel", "duel.int");
    EXPECT_EQ(netfaceTeamMaximum(kPlayerTeamA), 4);
    EXPECT_EQ(netfaceTeamMaximum(kPlayerTeamB), 4);
    EXPECT_EQ(netfaceTeamMaximum(0), 16) << "gamemax is not a number";
    networkStorScriptInfo("Free", "free.int");
    EXPECT_EQ(netfaceTeamMaximum(kPlayerTeamA), 16) << "0 counts as none";
    networkStorScriptInfo("Gone", "gone.int");
    EXPECT_EQ(netfaceTeamMaximum(kPlayerTeamB), 16);
}

// Fills the player table directly, without any joining, so that the limit of four is the one thing
// that can refuse a slot.
TEST_F(MissionFiles, FourTeamPlayersFillTeamAOfATeamGame) {
    ndf("duel", "teamamax=4\n");
    networkStorScriptInfo("Duel", "duel.int");
    NetGame& g = netgame();
    g.typeFlags = kNetTeamGame | kNetMaster;
    // Slots 0 to 2 make three players in team A, one short of the limit.
    for (int i = 0; i < 3; ++i) {
        g.players[static_cast<size_t>(i)].state = kSlotInGame;
        g.players[static_cast<size_t>(i)].flags = kPlayerHuman | kPlayerTeamA;
    }
    EXPECT_EQ(networkFindFreeSlot(kPlayerTeamA), 3) << "a fourth fits";
    g.players[3].state = kSlotInGame;
    g.players[3].flags = kPlayerHuman | kPlayerTeamA;
    // Slot 4 is still free, as the next check shows, so the refusal comes from the team's limit
    // and not from a full table.
    EXPECT_EQ(networkFindFreeSlot(kPlayerTeamA), kNetNoLocalSlot) << "a fifth does not";
    EXPECT_EQ(networkFindFreeSlot(kPlayerTeamB), 4);
}

// For these kinds the result is the netgame's list of ship choices; the returned pointer merely
// has to be non-null.
TEST_F(MissionFiles, ListsGoIntoTheShipChoices) {
    ndf("ships",
        "ship=fighter\nshipteama=red1\nship=cruiser\nshipteamb=blue1\nbadname=Admiral\n"
        "shipteama=red2\n");
    const NetGame& g = netgame();
    // Captures the netgame by reference and reads the list anew at each call, so it shows the
    // state after the latest load.
    auto choices = [&] {
        std::string all;
        for (int i = 0; i < g.shipChoiceCount; ++i) all += std::string(g.shipChoices[i]) + ",";
        return all;
    };
    ASSERT_NE(load_mission_data("ships.int", kNdataShips), nullptr);
    EXPECT_EQ(choices(), "fighter,cruiser,");
    // Without emptying, the list would read "fighter,cruiser,red1,red2,". The lines need not stand
    // together: blue1 and Admiral between them are skipped.
    load_mission_data("ships.int", kNdataShipsTeamA);
    EXPECT_EQ(choices(), "red1,red2,") << "emptied first";
    load_mission_data("ships.int", kNdataShipsTeamB);
    EXPECT_EQ(choices(), "blue1,");
    load_mission_data("ships.int", kNdataBadNames);
    EXPECT_EQ(choices(), "Admiral,");
}

// Flag lines apply in file order and without regard to case, so a later "open" or "anarchy" takes
// back an earlier "closed" or "Teams".
TEST_F(MissionFiles, FlagLinesSetTheRuleFlags) {
    struct Case {
        const char* what;
        const char* text;
        // The rule flags expected after the load, without kNetIpx, which the loop adds.
        u32 flags;
    };
    const Case cases[] = {
        {"Teams then anarchy clears the team flag", "flag=Teams\nflag=anarchy\n", 0},
        {"no flag line clears all three", "name=x\n", 0},
        {"each word sets its flag", "flag=closed\nflag=TEAMS\nflag=robots\n",
         kNetClosedGame | kNetTeamGame | kNetRobots},
        {"open and norobots clear", "flag=closed\nflag=robots\nflag=open\nflag=norobots\n", 0},
        {"an unknown word is logged", "flag=teams\nflag=chaos\n", kNetTeamGame},
    };
    for (const Case& c : cases) {
        ndf("rules", c.text);
        // The three rule flags start set, so a row expecting 0 proves that loading clears them.
        // kNetIpx is no rule flag and must survive.
        netgame().typeFlags = kNetIpx | kNetClosedGame | kNetTeamGame | kNetRobots;
        ASSERT_NE(load_mission_data("rules.int", kNdataFlags), nullptr) << c.what;
        EXPECT_EQ(netgame().typeFlags, kNetIpx | c.flags) << c.what;
    }
    // The unknown word costs one log line plus the list of valid words; the team flag from the
    // line before it stays.
    EXPECT_TRUE(logged("NDATA_FLAG: erroneous flag chaos.\n"));
    EXPECT_TRUE(logged("valid netfile flags:  closed open teams anarchy robots norobots \n"));
}

// The search goes forward through the file and does not turn back. With option2 above option1, the
// line for option2 has already been passed when it is wanted, so slots 1 and 2 stay empty.
TEST_F(MissionFiles, OptionLinesAreFoundInOnePass) {
    struct Case {
        const char* what;
        const char* text;
        u32 kinds[kOptionSlots];
    };
    const Case cases[] = {
        {"in order",
         "option1=button 1 2 3\noption2=slider 0 9 0 5 1\noption3=textregion 7\n",
         {kOptionButton, kOptionSlider, kOptionTextRegion}},
        {"option2 above option1 gives option 1 only",
         "option2=slider 0 9 0 5 1\noption1=button 1 2 3\n",
         {kOptionButton, kOptionNone, kOptionNone}},
        {"no option1, no options",
         "option2=button 1 2 3\noption3=button 1 2 3\n",
         {kOptionNone, kOptionNone, kOptionNone}},
        {"option4 is read and dropped",
         "option1=button 1 2 3\noption2=button 1 2 3\noption3=button 1 2 3\noption4=button 1 2 3\n",
         {kOptionButton, kOptionButton, kOptionButton}},
    };
    for (const Case& c : cases) {
        ndf("opts", c.text);
        // Empties the slots, so that the slider and text region of the first row cannot pass for
        // results of the second.
        netmiscInitOptions();
        ASSERT_NE(load_mission_data("opts.int", kNdataOptions), nullptr) << c.what;
        for (int i = 0; i < kOptionSlots; ++i)
            EXPECT_EQ(netmiscGetOptionSlot(i)->kind, c.kinds[i]) << c.what << ", slot " << i;
    }
    // Without an option1 line slot 0 is parsed from an empty text, hence the empty brackets.
    EXPECT_TRUE(logged("warning!  no options to parse for slot 0, buf = []\n"));
    EXPECT_TRUE(logged("load_mission_data:  option4 ignored (3 option slots).\n"));
}

// Names compare without regard to case, so "Beta" matches both beta and BETA. An unknown name
// gives an empty string, not null.
TEST_F(MissionFiles, AMissionIsFoundByItsName) {
    ndf("alpha", "name=Alpha\nfile=alpha.int\n");
    ndf("beta", "name=beta\nfile=beta.int\n");
    ndf("beta2", "name=BETA\nfile=beta2.int\n");
    EXPECT_STREQ(netfaceFindMissionFile("alpha"), "alpha.int");
    EXPECT_STREQ(netfaceFindMissionFile("Beta"), "beta2.int") << "the last one found";
    EXPECT_STREQ(netfaceFindMissionFile("Gamma"), "");
}

// ---- connection settings ---------------------------------------------------

TEST_F(MissionFiles, ModemSettingsAsATable) {
    // The number of fields decides the reading: phone, port and speed, or phone, hexadecimal
    // address, IRQ and speed. In the second form the port comes back as 0, in the first the
    // address and IRQ do.
    struct Case {
        const char* what;
        const char* text;  // null: as at the start
        u32 port, speed, address, irq;
        const char* phone;
    };
    // Settings never touched differ from the fallback for unusable text: port 1 at 28800 against
    // port 2 at 115200. The 25-character phone is cut to 15, yet the port and speed behind it are
    // still read.
    const Case cases[] = {
        {"an address", "p 3e8 4 19200", 0, 19200, 0x3E8, 4, "p"},
        {"a port", "p 2 57600", 2, 57600, 0, 0, "p"},
        {"no line: the default", nullptr, 1, 28800, 0, 0, "123-4567"},
        {"garbage", "garbage", 2, 115200, 0, 0, "123-4567"},
        {"empty", "", 2, 115200, 0, 0, "123-4567"},
        {"a phone longer than its field", "0123456789012345678901234 3 9600", 3, 9600, 0, 0,
         "012345678901234"},
    };
    for (const Case& c : cases) {
        // Brings back the starting settings, which the row with a null text needs after the rows
        // before it.
        netgameReset();
        if (c.text) netfaceSetCommSettings(c.text);
        // The 99s here and the 'z' bytes below are no expected result, so an output the getter
        // failed to write would show.
        u32 port = 99, speed = 99, address = 99, irq = 99;
        char phone[16];
        std::memset(phone, 'z', sizeof phone);
        EXPECT_EQ(netfaceGetCommSettings(&port, &speed, &address, &irq, phone, sizeof phone), 1)
            << "the host";
        EXPECT_EQ(port, c.port) << c.what;
        EXPECT_EQ(speed, c.speed) << c.what;
        EXPECT_EQ(address, c.address) << c.what;
        EXPECT_EQ(irq, c.irq) << c.what;
        EXPECT_STREQ(phone, c.phone) << c.what;
    }
    EXPECT_TRUE(logged("No Valid Comm Settings found, using defaults.\n"));
    // The return value tells the roles apart: 1 for the host, 0 for a joiner.
    netfaceSetRole(kRoleJoiner);
    u32 v = 0;
    char phone[16];
    EXPECT_EQ(netfaceGetCommSettings(&v, &v, &v, &v, phone, sizeof phone), 0) << "a joiner";
}

// The same two forms as for the modem, without the phone. The fallback differs too: unusable text
// gives port 2 at 19200.
TEST_F(MissionFiles, SerialSettingsAsATable) {
    struct Case {
        const char* what;
        const char* text;
        u32 port, speed, address, irq;
    };
    const Case cases[] = {
        {"an address", "3e8 4 19200", 0, 19200, 0x3E8, 4},
        {"a port", "3 57600", 3, 57600, 0, 0},
        {"no line: the default", nullptr, 2, 28800, 0, 0},
        {"garbage", "garbage", 2, 19200, 0, 0},
    };
    for (const Case& c : cases) {
        // Needed for the row without a text, which expects the starting values.
        netgameReset();
        if (c.text) netfaceSetSerialSettings(c.text);
        u32 port = 99, speed = 99, address = 99, irq = 99;
        EXPECT_EQ(netfaceGetSerialSettings(&port, &speed, &address, &irq), 1);
        EXPECT_EQ(port, c.port) << c.what;
        EXPECT_EQ(speed, c.speed) << c.what;
        EXPECT_EQ(address, c.address) << c.what;
        EXPECT_EQ(irq, c.irq) << c.what;
    }
    EXPECT_TRUE(logged("No Valid Serial Settings found, using defaults.\n"));
}

TEST_F(MissionFiles, SavedSettingsReachOptionsCfg) {
    // The file starts with an unrelated line, which must survive, and an old comm line, which must
    // be replaced where it stands.
    dir.write("options.cfg", "music = 1\ncomm = 1 2 3\n");
    netfaceSaveCommSettings(3, 38400, 0, 0, "555-0100");
    EXPECT_STREQ(netfaceGetCommText(), "555-0100 3 38400\n");
    // A nonzero address selects the address form, and port 3 is left out of the text. The address
    // is written in hexadecimal, as the parser reads it.
    netfaceSaveCommSettings(3, 38400, 0x2F8, 3, "555-0100");
    EXPECT_STREQ(netfaceGetCommText(), "555-0100 2f8 3 38400\n");
    netfaceSaveSerialSettings(4, 57600, 0, 0);
    EXPECT_STREQ(netfaceGetSerialText(), "4 57600\n");
    // Changes the text held in memory; the file still has "4 57600" further down.
    netfaceFormatSerialSettings(0, 9600, 0x3E8, 4);
    EXPECT_STREQ(netfaceGetSerialText(), "3e8 4 9600\n") << "formatted, not saved";
    // The saved initialisation string ends in a line feed, and so does its
    // line.
    netfaceSaveModemInit("AT&F");
    char init[80];
    netfaceGetModemInit(init, sizeof init);
    EXPECT_STREQ(init, "AT&F\n");
    EXPECT_EQ(nettest::GameDirTest::dir.file("options.cfg").empty(), false);
    // The comm line keeps its place and holds the later of the two saves. The keys that were not
    // there before are added at the end.
    EXPECT_EQ(testsupport::readText(dir.file("options.cfg")),
              "music = 1\ncomm = 555-0100 2f8 3 38400\nserial = 4 57600\ninitModem = AT&F\n");
    // A text at the field's size keeps its line feed.
    netfaceSaveModemInit(std::string(90, 'A').c_str());
    // Of the 90 characters 78 remain: with the line feed and the terminating zero they fill the 80
    // bytes of init.
    netfaceGetModemInit(init, sizeof init);
    EXPECT_EQ(std::string(init), std::string(78, 'A') + "\n");
}

// The call sign is cut to 31 characters, and both getters give the same text.
TEST_F(MissionFiles, TheCallSignAndTheIpxChannelAreKept) {
    EXPECT_STREQ(netfaceGetCallSign(), "!NO NAME!");
    netfaceSetCallSign("A call sign longer than thirty-one characters");
    EXPECT_STREQ(netfaceGetCallSign(), "A call sign longer than thirty-");
    EXPECT_STREQ(networkGetCallSign(), netfaceGetCallSign());
    // 9 is accepted; 10 and -1 are out of range and leave it in place.
    netfaceSetIpxChannel(9);
    netfaceSetIpxChannel(10);
    netfaceSetIpxChannel(-1);
    EXPECT_EQ(netfaceGetIpxChannel(), 9);
    // networkInit leaves the settings.
    networkInit();
    EXPECT_EQ(netfaceGetIpxChannel(), 9);
}

// The texts of the string database serve as formats. A conversion with no value left is printed as
// it stands, so a translated text with a stray %n does no harm.
TEST_F(MissionFiles, PrintedSettingsUseTheirTexts) {
    strings("zor_", {{385, "Port COM%d at %d"},
                     {386, "Address %x, IRQ %d, %d bps"},
                     {408, "COM%d %d %s [%s]"},
                     {409, "%x/%d %d %s [%s] %n%s"},
                     {595, "Channel %d (%s)"}});
    struct Case {
        int protocol;
        const char* comm;
        const char* serial;
        const char* message;
    };
    // With "555 2 9600" there is no address and text 408 is used; "555 3e8 4 9600" has one and
    // takes text 409, whose last %n%s finds no values.
    const Case cases[] = {
        {kProtocolIpx, nullptr, nullptr, "Channel 0 (%s)"},
        {kProtocolModem, "555 2 9600", nullptr, "COM2 9600 555 [ATZS0=0]"},
        {kProtocolModem, "555 3e8 4 9600", nullptr, "3e8/4 9600 555 [ATZS0=0] %n%s"},
        {kProtocolSerial, nullptr, "1 2400", "Port COM1 at 2400"},
        {kProtocolSerial, nullptr, "2f8 3 4800", "Address 2f8, IRQ 3, 4800 bps"},
    };
    for (const Case& c : cases) {
        // Empties the message, so a row that printed nothing could not pass on the text of the row
        // before.
        netfacePrintMessage("");
        if (c.comm) netfaceSetCommSettings(c.comm);
        if (c.serial) netfaceSetSerialSettings(c.serial);
        printCommSettings(c.protocol);
        EXPECT_EQ(netfaceMessage(), c.message);
    }
    netfacePrintMessage("");
    printCommSettings(7);
    EXPECT_EQ(netfaceMessage(), "");
    EXPECT_TRUE(logged("printCommSettings: ERROR!! unknown protocol 7!\n"));
}

// A value is used up by a conversion of its kind alone. In "%s %d" the first value is 42, so %s is
// copied as text and 42 waits for %d. In "%d %s %d %d" the three values are gone at the last %d,
// which stays.
TEST(NetFormatText, DataFormatsTakeOnlyValuesOfTheirKind) {
    struct Case {
        const char* format;
        const char* result;
    };
    // Values: 42, "abc", 255.
    const Case cases[] = {
        {"%d %s %x", "42 abc ff"},
        {"%5d|%-4s|%04X", "   42|abc |00FF"},
        {"%s %d", "%s 42"},           // a text wanted where a number stands
        {"%d%% %n %p", "42% %n %p"},  // conversions without values of theirs
        {"%d %s %d %d", "42 abc 255 %d"},
        {"%999999d", "%999999d"},  // a width beyond two digits
        {"%.2s|%c", "%.2s|*"},
        {"100%", "100%"},
    };
    for (const Case& c : cases) {
        // This row passes a single number: %.2s wants a text and is copied, then %c prints the
        // number as a character.
        const long star = '*';
        const std::string got = std::string(c.format) == "%.2s|%c"
                                    ? netFormatText(c.format, {star})
                                    : netFormatText(c.format, {42L, "abc", 255L});
        EXPECT_EQ(got, c.result) << c.format;
    }
}

}  // namespace
