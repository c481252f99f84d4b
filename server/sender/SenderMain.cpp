// A stand-in sending program for the demo: it shows that the client started it with the
// start-up token, records the start beside itself and ends.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    const bool token = argc == 2 && std::strcmp(argv[1], "DOLAK4N") == 0;
    std::printf("傳送程式已啟動 (%s)\n", token ? "DOLAK4N" : "未帶啟動碼");

    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string log(self, size_t(n));
        log = log.substr(0, log.rfind('/') + 1) + "sender.log";
        if (std::FILE *f = std::fopen(log.c_str(), "a")) {
            const std::time_t now = std::time(nullptr);
            char stamp[32];
            std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", std::localtime(&now));
            std::fprintf(f, "%s %s started, argument \"%s\"%s\n", stamp, argv[0],
                         argc > 1 ? argv[1] : "", token ? "" : " (no start-up token)");
            std::fclose(f);
        }
    }
    return token ? 0 : 2;
}
