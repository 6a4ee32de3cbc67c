// The pound sign as Windows passes it in its ANSI code page: 0xA3 in code page 1252, which the test
// programs run in under Wine (they carry no manifest). Windows only.
#include <gtest/gtest.h>

#include <string>

#include "run/command_line.h"

namespace korven {
namespace {

TEST(WindowsSwitches, ThePoundSignOfTheAnsiCodePageSelectsTheTariffFile) {
    struct {
        const char* argument;
        const char* tariff_path;  // nullptr: none set
    } cases[] = {
        {"/\xA3RATES.PAY", "RATES.PAY"},      // code page 1252's pound sign
        {"/\xC2\xA3RATES.PAY", "RATES.PAY"},  // UTF-8's, as korven.exe gets it under its manifest
        {"/\x9CRATES.PAY", "RATES.PAY"},      // code page 437's
        {"/\xA2RATES.PAY", nullptr},          // the cent sign beside it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        run_settings settings{};
        const char* arguments[] = {"korven", c.argument};
        ASSERT_TRUE(read_command_line(2, arguments, settings));
        EXPECT_EQ(c.tariff_path == nullptr ? "(none)" : c.tariff_path,
                  std::string(settings.tariff_path == nullptr ? "(none)" : settings.tariff_path));
        release_settings(settings);
    }
}

}  // namespace
}  // namespace korven
