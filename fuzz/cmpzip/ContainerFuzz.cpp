// Decoding arbitrary bytes as a container: never a crash or an out-of-bounds read, a result from
// the four known ones, and a note that is valid UTF-8 whenever decoding succeeds.
#include "cmpzip/CodePage.h"
#include "cmpzip/EnCode.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::uint8_t> container(data, data + size);
    std::string note;
    const std::int16_t result = cmpzip::decodeInPlace(container.data(), container.size(), "fuzz", note);
    if (result != 0 && result != 202 && result != 203 && result != 204)
        std::abort();
    std::vector<std::string> characters;
    if (result == 0 && !cmpzip::codepage::splitCharacters(note, characters))
        std::abort();
    return 0;
}
