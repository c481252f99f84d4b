/*
 * Core of the unpack tool. run joins the arguments into one container path and derives the target
 * name beside it. It hands both, with the pass phrase the caller chose, to CmpZip::DeCode. Only on
 * a nonzero result does it send the failure text, under kTitle, to the MessageSink.
 */
#include "unpack/UnpackTool.h"

#include "cmpzip/CmpZip.h"

#include <algorithm>

namespace unpack {

std::string containerPathFrom(const std::vector<std::string> &arguments)
{
    std::string path;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (i > 0)
            path += ' ';
        path += arguments[i];
    }
    // Quotes are removed after joining, so a quote anywhere disappears, and an argument of only
    // quotes gives an empty path.
    path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
    return path;
}

std::string targetNameFor(const std::string &containerPath)
{
    // Only '/' counts as a separator: "/d/e/c.k4n" gives "/d/e/unzip.tmp", and "c.k4n" gives
    // "unzip.tmp".
    const auto slash = containerPath.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : containerPath.substr(0, slash + 1);
    return dir + "unzip.tmp";
}

std::string failureMessage(std::int32_t code)
{
    CmpZip control;
    return "錯誤發生 :\r\n" + control.ErrToString(code);
}

std::int32_t run(const std::vector<std::string> &arguments, const std::string &passPhrase,
                 MessageSink &messages)
{
    const std::string container = containerPathFrom(arguments);
    CmpZip control;
    std::string note;
    const std::int32_t result = control.DeCode(container, targetNameFor(container), passPhrase, note);
    // A result of 0 shows nothing; the result is returned either way.
    if (result != 0)
        messages.show(kTitle, failureMessage(result));
    return result;
}

} // namespace unpack
