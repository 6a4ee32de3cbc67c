/*
 * Checks how parse_switches turns slash arguments into the global run_settings, and what
 * switch_value cuts out of a single argument. The switch tests call parse, which clears the
 * settings, runs the parser and returns what it printed; the settings are then read from the
 * global. Each parse starts afresh, so nothing carries over between two calls in one test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/memory.h"
#include "run/settings.h"

namespace korven {
namespace {

struct parsed {
    std::string err;
};

parsed parse(std::vector<const char*> arguments) {
    reset_run_settings();
    arguments.insert(arguments.begin(), "korven");
    testing::internal::CaptureStderr();
    parse_switches(static_cast<int>(arguments.size()), arguments.data());
    return {testing::internal::GetCapturedStderr()};
}

std::string text(const char* path) { return path == nullptr ? "(absent)" : path; }

class Switches : public testing::Test {
protected:
    void TearDown() override { reset_run_settings(); }
};

TEST_F(Switches, NoArgumentsLeaveEverythingAbsent) {
    EXPECT_EQ("", parse({}).err);
    EXPECT_EQ(nullptr, run_settings.log_path);
    EXPECT_EQ(nullptr, run_settings.tariff_path);
    EXPECT_FALSE(run_settings.split_enabled);
    EXPECT_FALSE(run_settings.manual_mode);
    EXPECT_FALSE(run_settings.memory_report);
}

TEST_F(Switches, EachPathSwitchInBothCases) {
    // The path member is a pointer to the field that the switch should fill, so one loop serves
    // them all. Naming a removed or kept file also turns splitting on. The \x9C literal is broken
    // in two because A is a hex digit and would otherwise be read as part of the escape.
    struct {
        const char* argument;
        char* switch_settings::*path;
        bool splits;
    } cases[] = {
        {"/uA", &switch_settings::log_path, false},
        {"/UA", &switch_settings::log_path, false},
        {"/dA", &switch_settings::removed_path, true},
        {"/DA", &switch_settings::removed_path, true},
        {"/pA", &switch_settings::kept_path, true},
        {"/PA", &switch_settings::kept_path, true},
        {"/tA", &switch_settings::call_list_path, false},
        {"/TA", &switch_settings::call_list_path, false},
        {"/sA", &switch_settings::statistics_path, false},
        {"/SA", &switch_settings::statistics_path, false},
        {"/$A", &switch_settings::tariff_path, false},
        {"/\x9C"
         "A",
         &switch_settings::tariff_path, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ("", parse({c.argument}).err);
        EXPECT_EQ("A", text(run_settings.*c.path));
        EXPECT_EQ(c.splits, run_settings.split_enabled);
        EXPECT_FALSE(run_settings.manual_mode);
    }
}

TEST_F(Switches, FlagsAndKeysThatSelectNothing) {
    // Manual mode brings splitting with it, without a /D or /P path.
    parse({"/m"});
    EXPECT_TRUE(run_settings.manual_mode);
    EXPECT_TRUE(run_settings.split_enabled);
    EXPECT_FALSE(run_settings.memory_report);

    // Text behind the flag letter is ignored.
    parse({"/Mtrailing"});
    EXPECT_TRUE(run_settings.manual_mode);

    parse({"/x"});
    EXPECT_TRUE(run_settings.memory_report);
    EXPECT_FALSE(run_settings.split_enabled);

    // The memory report answers to the small x alone, unlike the letters that work in both cases.
    // A lone slash and unknown letters pass without a warning.
    EXPECT_EQ("", parse({"/X", "/", "/Q", "/ZPATH"}).err);
    EXPECT_FALSE(run_settings.memory_report);
    EXPECT_FALSE(run_settings.split_enabled);
    EXPECT_EQ(nullptr, run_settings.log_path);
}

TEST_F(Switches, ValueIsAttachedAndTheLaterWins) {
    parse({"/PC:\\LOGS\\KEEP.USE", "/S", "/Ufirst", "/Usecond"});
    EXPECT_EQ("C:\\LOGS\\KEEP.USE", text(run_settings.kept_path));
    EXPECT_EQ("", text(run_settings.statistics_path));  // empty, not absent
    EXPECT_EQ("second", text(run_settings.log_path));
}

TEST_F(Switches, ArgumentsWithoutSlashAreWarnedAboutYetApplied) {
    // The first character decides just about the warning; the second still selects the switch, so
    // -U works as /U.
    EXPECT_EQ("\nOnly commands (/) might precede tokens (-UC:\\TELIX.USE) ", parse({"-UC:\\TELIX.USE"}).err);
    EXPECT_EQ("C:\\TELIX.USE", text(run_settings.log_path));

    // An argument of one character has no switch letter, so a bare x does not ask for the memory
    // report. The %s comes out unchanged, which shows that the argument is not used as a format.
    EXPECT_EQ(
        "\nOnly commands (/) might precede tokens () "
        "\nOnly commands (/) might precede tokens (x) "
        "\nOnly commands (/) might precede tokens (word %s) ",
        parse({"", "x", "word %s"}).err);
    EXPECT_FALSE(run_settings.memory_report);
}

TEST(SwitchValue, TextAfterTheFirstTwoCharacters) {
    for (auto [argument, value] : {std::pair{"/Pabc", "abc"}, {"/P", ""}, {"/", ""}, {"", ""}}) {
        // Even an argument shorter than two characters gives an empty string, not null. The caller
        // owns the copy and gives it back with release_memory.
        char* copy = switch_value(argument);
        EXPECT_STREQ(value, copy);
        release_memory(copy);
    }
}

}  // namespace
}  // namespace korven
