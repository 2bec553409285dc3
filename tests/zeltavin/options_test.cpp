// The command line: option matching, atoi-style seconds, the clamp before the default.
#include <gtest/gtest.h>

#include <vector>

#include "case_names.h"
#include "zeltavin/options.h"

namespace {

// Runs read_options over a table of command lines and compares the three fields of the result.
// Each row holds the arguments and the values expected from them; the test body puts a program
// name in front, as main would receive it, and passes the count and pointers on. Rows share no
// state, so a new case is just one more row.
struct OptionsCase {
    std::vector<const char*> args;  // after the program name
    int off;
    int note;
    // In hundredths of a second: "-limit 90" gives 9000. 600 would give 60000 and is held at
    // 59999, while a limit that reads as 0 or less ends as 30000.
    std::int32_t timer_length;
};

class OptionsTable : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTable, ReadsTheCommandLine) {
    std::vector<const char*> argv = {"zeltavin"};
    // Unlike main's argv, no null pointer follows the last argument, so read_options must stop by
    // the count. The row with a lone "-limit" depends on that.
    argv.insert(argv.end(), GetParam().args.begin(), GetParam().args.end());
    const Options options = read_options(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(options.off, GetParam().off);
    EXPECT_EQ(options.note, GetParam().note);
    EXPECT_EQ(options.timer_length, GetParam().timer_length);
}

// The word after -limit is still examined as an option: "-limit -off" sets off and leaves 30000.
// The last limit wins even when unusable, so 10 followed by -5 gives 30000, not 1000.
INSTANTIATE_TEST_SUITE_P(
    TimerCommandLine, OptionsTable,
    ::testing::Values(OptionsCase{{}, 0, 0, 30000}, OptionsCase{{"-off"}, 1, 0, 30000},
                      OptionsCase{{"-note", "-off"}, 1, 1, 30000}, OptionsCase{{"-limit", "90"}, 0, 0, 9000},
                      OptionsCase{{"-limit", "30"}, 0, 0, 3000}, OptionsCase{{"-limit", "599"}, 0, 0, 59900},
                      OptionsCase{{"-limit", "600"}, 0, 0, 59999},
                      OptionsCase{{"-limit", "100000"}, 0, 0, 59999},
                      // So large that N x 100 would wrap in 32 bits: still the longest limit.
                      OptionsCase{{"-limit", "42949673"}, 0, 0, 59999},
                      OptionsCase{{"-limit", "99999999999999999999"}, 0, 0, 59999},
                      OptionsCase{{"-limit", "0"}, 0, 0, 30000}, OptionsCase{{"-limit", "abc"}, 0, 0, 30000},
                      OptionsCase{{"-limit"}, 0, 0, 30000}, OptionsCase{{"-limit", "90", "-limit"}, 0, 0, 9000},
                      OptionsCase{{"-limit", "-off"}, 1, 0, 30000},
                      OptionsCase{{"-limit", "-note", "-limit", "5"}, 0, 1, 500},
                      OptionsCase{{"-limit", "10", "-limit", "20"}, 0, 0, 2000},
                      OptionsCase{{"-limit", " \t+45"}, 0, 0, 4500}, OptionsCase{{"-limit", "1.5"}, 0, 0, 100},
                      OptionsCase{{"-limit", "12abc"}, 0, 0, 1200}, OptionsCase{{"-limit", "+-3"}, 0, 0, 30000},
                      // A negative number is taken as no limit given.
                      OptionsCase{{"-limit", "-5"}, 0, 0, 30000},
                      OptionsCase{{"-limit", "10", "-limit", "-5"}, 0, 0, 30000},
                      // Whole and case-sensitive names only.
                      OptionsCase{{"-OFF", "-Note", "-off2", "off", "-limit=5", "-lim", "5"}, 0, 0, 30000}),
    [](const auto& info) {
        return testing_support::command_line_case_name({info.param.args.begin(), info.param.args.end()}, info.index);
    });

}  // namespace
