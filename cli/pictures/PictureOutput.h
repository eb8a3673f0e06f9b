#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kestrio::pictures {

// Names are UTF-8, as the tool's arguments are.

// Why an output name may not be written, as the end of a line that names
// it; nothing when it may. An output never replaces the input, and replaces
// another file only when `replace` is given.
std::optional<std::string> outputRefusal(const std::string& output, const std::string& input, bool replace);

// Writes `bytes` to `output` in full and closes it; on a failure removes
// what was written and gives the system's reason, naming the file `shown`.
std::optional<std::string> writePicture(const std::string& output, std::span<const std::uint8_t> bytes, bool replace,
                                        const std::string& shown);

// Gives a written picture its final name, replacing a file of that name.
std::optional<std::string> movePicture(const std::string& from, const std::string& to);

// Removes a picture written before a refusal or a failure.
void removePicture(const std::string& output);

}  // namespace kestrio::pictures
