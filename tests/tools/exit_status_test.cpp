// Both tools keep one rule for their exit statuses, the one their manual pages give:
// 0 success, 1 a failure or warnings, 2 a command line the tool does not take. A table
// of runs covers every command the manual pages' synopses name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "magload/mag_encoder.h"
#include "process.h"
#include "temp_dir.h"

namespace {

const std::string kBin = LAMPPANEL_BINARY_DIR;
const std::map<std::string, std::string> kTools = {
    {"lamptool", kBin + "/tools/lamptool/lamptool"},
    {"magconv", kBin + "/tools/magconv/magconv"},
};

std::string manual_page(const std::string& tool) {
    std::ifstream in(std::string(LAMPPANEL_SOURCE_DIR) + "/packaging/man/" + tool + ".1");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A manual page's lines between the heading `from` and the next heading.
std::vector<std::string> section_lines(const std::string& tool, const std::string& from) {
    std::istringstream page(manual_page(tool));
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(page, line);) {
        if (line.rfind(".SH", 0) == 0) {
            inside = line == from;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The commands a manual page's synopsis names: its ".B TOOL COMMAND" lines.
std::set<std::string> synopsis_commands(const std::string& tool) {
    std::set<std::string> commands;
    const std::string prefix = ".B " + tool + " ";
    for (const std::string& line : section_lines(tool, ".SH SYNOPSIS")) {
        if (line.rfind(prefix, 0) != 0) continue;
        const std::string word = line.substr(prefix.size());
        if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos)
            commands.insert(word);
    }
    return commands;
}

// The statuses a manual page's EXIT STATUS section lists (".TP", ".B N", then its text),
// each with its text joined on one line.
std::map<int, std::string> documented_statuses(const std::string& tool) {
    std::map<int, std::string> statuses;
    const std::vector<std::string> lines = section_lines(tool, ".SH EXIT STATUS");
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] != ".TP" || lines[i + 1].rfind(".B ", 0) != 0) continue;
        const std::string number = lines[i + 1].substr(3);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string text;
        for (std::size_t j = i + 2; j < lines.size() && lines[j] != ".TP"; ++j) {
            std::istringstream words(lines[j]);
            for (std::string word; words >> word;) text += (text.empty() ? "" : " ") + word;
        }
        statuses[std::stoi(number)] = text;
    }
    return statuses;
}

struct Case {
    std::string tool, command, args;  // `command` is the synopsis word the row covers
    int status;
};

// A tool's run in `dir`, arguments split at spaces.
testing_support::Finished run(const testing_support::TempDir& dir, const Case& c) {
    testing_support::Command how;
    how.argv = {kTools.at(c.tool)};
    std::istringstream words(c.args);
    for (std::string word; words >> word;) how.argv.push_back(word);
    how.cwd = dir.path();
    return testing_support::run(how);
}

// A scene with two clean lamps, and one whose seed is on a dark pixel.
void write_scenes(const testing_support::TempDir& dir) {
    mag::IndexedImage image;
    image.pixels.assign(640 * 400, 1);
    for (int y = 20; y < 28; ++y)
        for (int x = 20; x < 36; ++x) image.pixels[y * 640 + x] = 9;
    image.palette[1] = {3, 0, 0};
    image.palette[9] = {15, 2, 2};
    std::string error;
    ASSERT_TRUE(mag::write_mag_file(dir.file("s.mag"), image, "", error)) << error;
    ASSERT_TRUE(mag::write_mag_file(dir.file("w.mag"), image, "", error)) << error;
    std::ofstream(dir.file("s.hsp")) << "1 25 22\n";
    std::ofstream(dir.file("w.hsp")) << "1 25 22\n2 300 300\n";
}

TEST(ToolExitStatus, ManualPagesGiveTheOneRule) {
    for (const auto& [tool, path] : kTools) {
        const std::map<int, std::string> statuses = documented_statuses(tool);
        ASSERT_EQ(statuses.size(), 3u) << tool;
        EXPECT_NE(statuses.at(0).find("Success"), std::string::npos) << tool << ": " << statuses.at(0);
        EXPECT_NE(statuses.at(1).find("failure"), std::string::npos) << tool << ": " << statuses.at(1);
        EXPECT_NE(statuses.at(1).find("standard output cannot be written"), std::string::npos)
            << tool << ": " << statuses.at(1);
        EXPECT_NE(statuses.at(2).find("wrong command line"), std::string::npos) << tool << ": " << statuses.at(2);
    }
}

TEST(ToolExitStatus, EveryCommandKeepsTheRule) {
    const Case cases[] = {
        // Rows run in order in one folder: later ones use what earlier ones wrote.
        {"lamptool", "build", "build s", 0},
        {"lamptool", "build", "build w", 0},
        {"lamptool", "build", "build none", 1},
        {"lamptool", "build", "build", 2},
        {"lamptool", "build", "build s w", 2},
        {"lamptool", "dump", "dump s.msk", 0},
        {"lamptool", "dump", "dump none.msk", 1},
        {"lamptool", "dump", "dump s.hsp", 1},  // a file the programs refuse
        {"lamptool", "dump", "dump", 2},
        {"lamptool", "preview", "preview s lit.png --all", 0},
        {"lamptool", "preview", "preview s lit.png --lit 1 2", 0},
        {"lamptool", "preview", "preview none lit.png", 1},
        {"lamptool", "preview", "preview s", 2},
        {"lamptool", "preview", "preview s lit.png --lit", 2},
        {"lamptool", "preview", "preview s lit.png --dark", 2},
        {"lamptool", "check", "check s", 0},
        {"lamptool", "check", "check w", 1},  // warnings
        {"lamptool", "check", "check none", 1},
        {"lamptool", "check", "check", 2},
        {"lamptool", "preview", "preview s marked.png --stray", 0},
        {"lamptool", "template", "template zeltavin", 0},
        {"lamptool", "template", "template morvisk", 0},
        {"lamptool", "template", "template", 2},
        {"lamptool", "template", "template s", 2},
        {"lamptool", "", "", 2},
        {"lamptool", "", "frobnicate s", 2},
        {"magconv", "decode", "decode s.mag s.png", 0},
        {"magconv", "decode", "decode none.mag none.png", 1},
        {"magconv", "decode", "decode s.hsp s.png", 1},
        {"magconv", "decode", "decode s.mag", 2},
        {"magconv", "encode", "encode s.png t.mag --comment panel", 0},
        {"magconv", "encode", "encode none.png t.mag", 1},
        {"magconv", "encode", "encode s.png", 2},
        {"magconv", "encode", "encode s.png c.mag --colours --lamp f22", 0},
        {"magconv", "encode", "encode s.png c.mag --colours --lamp red", 2},
        {"magconv", "encode", "encode s.png c.mag --lamp f22", 2},
        {"magconv", "encode", "encode s.png t.mag --comment", 2},
        {"magconv", "encode", "encode s.png t.mag --level 3", 2},
        {"magconv", "info", "info t.mag", 0},
        {"magconv", "info", "info none.mag", 1},
        {"magconv", "info", "info", 2},
        {"magconv", "", "", 2},
        {"magconv", "", "convert s.mag", 2},
    };
    testing_support::TempDir dir;
    write_scenes(dir);
    std::map<std::string, std::set<std::string>> covered;
    for (const Case& c : cases) {
        const testing_support::Finished r = run(dir, c);
        EXPECT_EQ(r.status, c.status) << c.tool << " " << c.args << "\n" << r.out << r.err;
        // A wrong command line is told on standard error alone; a failure says why.
        if (c.status == 2) {
            EXPECT_TRUE(!r.err.empty() && r.out.empty()) << c.tool << " " << c.args;
        } else if (c.status == 1) {
            EXPECT_FALSE(r.err.empty() && r.out.empty()) << c.tool << " " << c.args;
        }
        if (!c.command.empty()) covered[c.tool].insert(c.command);
    }
    for (const auto& [tool, path] : kTools) {
        const std::set<std::string> commands = synopsis_commands(tool);
        EXPECT_FALSE(commands.empty()) << tool;
        EXPECT_EQ(covered[tool], commands) << tool << ": the table covers what the manual page names";
        // Help for the tool and for every command is a success.
        for (const std::string& command : commands) {
            const testing_support::Finished h = run(dir, {tool, command, command + " --help", 0});
            EXPECT_EQ(h.status, 0) << tool << " " << command;
            EXPECT_EQ(h.out.rfind("usage: " + tool + " " + command, 0), 0u) << h.out;
        }
        EXPECT_EQ(run(dir, {tool, "", "--help", 0}).status, 0) << tool;
    }
}

}  // namespace
