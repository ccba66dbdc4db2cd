// A stand-in for the USB drawer's port library, loaded by the tests at run
// time. Every call is appended to the file named by LANCHUAN_FAKE_PORTAPI_LOG
// ("IsConnect USB1", "SendData USB1 1b7000..."); IsConnect answers 0 while
// LANCHUAN_FAKE_PORTAPI_OFFLINE is set.
#include <cstdio>
#include <cstdlib>

namespace {

void logLine(const char* call, const char* port, const unsigned char* data = nullptr, int length = 0)
{
    const char* path = std::getenv("LANCHUAN_FAKE_PORTAPI_LOG");
    if (!path)
        return;
    std::FILE* f = std::fopen(path, "a");
    if (!f)
        return;
    std::fprintf(f, "%s", call);
    if (port)
        std::fprintf(f, " %s", port);
    if (data) {
        std::fprintf(f, " ");
        for (int i = 0; i < length; ++i)
            std::fprintf(f, "%02x", data[i]);
    }
    std::fprintf(f, "\n");
    std::fclose(f);
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int GetUSBPort()
{
    logLine("GetUSBPort", nullptr);
    return 1;
}

__attribute__((visibility("default"))) unsigned char IsConnect(const char* port)
{
    logLine("IsConnect", port);
    return std::getenv("LANCHUAN_FAKE_PORTAPI_OFFLINE") ? 0 : 1;
}

__attribute__((visibility("default"))) int SendData(const char* port, const unsigned char* data, int length)
{
    logLine("SendData", port, data, length);
    return length;
}

__attribute__((visibility("default"))) int GetCOMMax() { return 0; }
__attribute__((visibility("default"))) int GetLPTMax() { return 0; }
__attribute__((visibility("default"))) int ClosePort(const char*) { return 0; }

} // extern "C"
