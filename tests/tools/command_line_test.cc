/*
 * Tests parseCommandLine against a single usage. The checks cover how words split into arguments
 * and options, when help is taken as asked for, and the exact error text for each misfit. The last
 * test requires every command in allCommands to be found by name and to appear in both help texts.
 */
#include "tools/jetdb/command_line.h"

#include <gtest/gtest.h>

#include "tools/jetdb/commands.h"

namespace jetdb {
namespace {

// Has one option that takes a value and one flag, with two to four positional arguments; summary
// and description stay empty because only parsing is tested.
CommandUsage updateLikeUsage() {
    return {.name = "update",
            .synopsis = "FILE TABLE [ASSIGNMENT...]",
            .summary = "",
            .description = "",
            .options = {{"--where", true}, {"--atomic", false}},
            .minArguments = 2,
            .maxArguments = 4};
}

using Words = std::vector<std::string>;
using Options = std::vector<std::pair<std::string, std::string>>;

// Options may stand anywhere among the arguments. "--where=Name=a=b" splits at its first '=' only,
// and the word after "--" is an argument even though it starts with dashes. Once help is asked
// for, neither missing arguments nor an unknown option after it is an error.
TEST(CommandLine, ReadsArgumentsAndOptions) {
    struct Case {
        Words words;
        Words arguments;
        Options options;
        bool help;
    };
    const Case cases[] = {
        {{"a.mdb", "T"}, {"a.mdb", "T"}, {}, false},
        {{"--atomic", "a.mdb", "T"}, {"a.mdb", "T"}, {{"--atomic", ""}}, false},
        {{"a.mdb", "--where", "Name=x", "T"}, {"a.mdb", "T"}, {{"--where", "Name=x"}}, false},
        {{"a.mdb", "T", "--where=Name=a=b"}, {"a.mdb", "T"}, {{"--where", "Name=a=b"}}, false},
        {{"a.mdb", "-", "T"}, {"a.mdb", "-", "T"}, {}, false},  // "-" is standard input
        {{"a.mdb", "--", "--odd-name"}, {"a.mdb", "--odd-name"}, {}, false},
        {{"--help"}, {}, {}, true},  // help needs no arguments
        {{"a.mdb", "-h", "--bogus"}, {"a.mdb"}, {}, true},
    };
    for (const auto& c : cases) {
        const auto parsed = parseCommandLine(updateLikeUsage(), c.words);
        EXPECT_EQ(parsed.error, "") << c.words[0];
        EXPECT_EQ(parsed.invocation.arguments, c.arguments);
        EXPECT_EQ(parsed.invocation.options, c.options);
        EXPECT_EQ(parsed.helpRequested, c.help);
    }
}

// The last case shows that '-' is refused as FILE, though the first test accepts it in the TABLE
// position.
TEST(CommandLine, RefusesWhatDoesNotFitTheUsage) {
    struct Case {
        Words words;
        std::string error;
    };
    const Case cases[] = {
        {{"a.mdb"}, "missing arguments: expected FILE TABLE [ASSIGNMENT...]"},
        {{"a", "b", "c", "d", "e"}, "unexpected argument 'e'"},
        {{"a.mdb", "T", "--bogus"}, "unknown option '--bogus'"},
        {{"a.mdb", "T", "--atomic=yes"}, "option '--atomic' takes no value"},
        {{"a.mdb", "T", "--where"}, "option '--where' needs a value"},
        {{"-", "T"}, "FILE cannot be '-': a database is opened in place, give its path"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseCommandLine(updateLikeUsage(), c.words).error, c.error);
    }
}

// A value joined by '=' and one given as the next word count alike. optionValue of an absent
// option is nullopt, not an empty string.
TEST(CommandLine, LaterValuesOfAnOptionWin) {
    const auto parsed =
        parseCommandLine(updateLikeUsage(), Words{"a", "T", "--where", "x=1", "--where=y=2"});
    EXPECT_EQ(parsed.invocation.optionValue("--where"), "y=2");
    EXPECT_TRUE(parsed.invocation.hasOption("--where"));
    EXPECT_FALSE(parsed.invocation.hasOption("--atomic"));
    EXPECT_EQ(parsed.invocation.optionValue("--atomic"), std::nullopt);
}

TEST(CommandLine, EveryCommandIsFoundByNameAndHasHelp) {
    for (const auto& command : allCommands()) {
        EXPECT_EQ(findCommand(command.usage.name), &command);
        const std::string help = commandHelp(command.usage);
        // rfind with a start of 0 tests that the help begins with this prefix.
        EXPECT_EQ(help.rfind("Usage: jetdb " + command.usage.name + " ", 0), 0u) << help;
        EXPECT_NE(toolHelp(allCommands()).find("  " + command.usage.name + " "), std::string::npos);
    }
    EXPECT_EQ(findCommand("nonsense"), nullptr);
}

}  // namespace
}  // namespace jetdb
