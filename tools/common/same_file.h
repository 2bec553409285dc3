// An output named by mistake after one of a command's inputs (`magconv decode
// panel.mag panel.mag`) would be written over the input once it was read, and the
// person's picture would be lost: the tools refuse such an output instead.
#pragma once

#include <string>

namespace tools {

// True when `output` names the file `input` names (through links or another spelling
// of the path); false when either does not exist.
bool names_same_file(const std::string& output, const std::string& input);

// The refusal: "'OUTPUT' is the input 'INPUT' itself; nothing written (name another
// output file)".
std::string same_file_refusal(const std::string& output, const std::string& input);

}  // namespace tools
