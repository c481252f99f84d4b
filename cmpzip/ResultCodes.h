// Result codes of the control and their texts.
#pragma once

#include <cstdint>
#include <string_view>

namespace cmpzip {

namespace ResultCode {
inline constexpr std::int32_t Done = 0;
inline constexpr std::int32_t FileNotFound = 1;
inline constexpr std::int32_t FolderNotFound = 2;
inline constexpr std::int32_t FileNotWritable = 3;
inline constexpr std::int32_t FolderNotWritable = 4;
inline constexpr std::int32_t EmptyName = 5;
inline constexpr std::int32_t StepFileMissing = 53;
inline constexpr std::int32_t EncodeFailed = 101;
inline constexpr std::int32_t DecodeFailed = 201;
inline constexpr std::int32_t NotAContainer = 202;
inline constexpr std::int32_t WrongPassPhrase = 203;
inline constexpr std::int32_t ChecksumMismatch = 204;
} // namespace ResultCode

// The text of a result code, UTF-8; "其他錯誤" for every code not in the table.
std::string_view resultText(std::int32_t code);

} // namespace cmpzip
