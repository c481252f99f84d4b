// The unpack tool: decodes and extracts the container named on the command line beside itself,
// and shows a message only when that fails.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace unpack {

inline constexpr const char *kTitle = "UnzipK4N";

// Where a failure message goes: a message box in the program, something a test can read.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    virtual void show(const std::string &title, const std::string &text) = 0;
};

// The container path: the arguments joined with single spaces, every double quote removed.
std::string containerPathFrom(const std::vector<std::string> &arguments);
// The target name handed to DeCode: the container's directory part + "unzip.tmp".
std::string targetNameFor(const std::string &containerPath);
// "錯誤發生 :" CR LF and the text of the result code.
std::string failureMessage(std::int32_t code);

// Runs the whole tool; returns DeCode's result (the program itself always ends with 0).
std::int32_t run(const std::vector<std::string> &arguments, const std::string &passPhrase,
                 MessageSink &messages);

} // namespace unpack
