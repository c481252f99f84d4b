// libzip errors as result numbers: failures of the file system keep their errno-mapped number,
// an unreadable archive is 9, damaged entry data 204.
#pragma once

#include <cstdint>
#include <zip.h>

namespace cmpzip {

std::int32_t zipFailure(const zip_error_t *error);
std::int32_t zipOpenFailure(int libzipError, int systemError = 0);

} // namespace cmpzip
