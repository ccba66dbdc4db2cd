// Not a test: a stand-in for the external fingerprint program. It answers
// in Fingerprint.dat in its working folder as FAKE_FINGERPRINT_MODE says and
// notes its argument in args.txt.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const char* env = std::getenv("FAKE_FINGERPRINT_MODE");
    const std::string mode = env ? env : "";
    std::ofstream("args.txt") << (argc > 1 ? argv[1] : "") << '\n';
    auto answer = [](const char* text) { std::ofstream("Fingerprint.dat", std::ios::trunc) << text << "\r\n"; };
    if (mode == "enrol")
        answer("TPL-0123456789AB");
    else if (mode == "short")
        answer("0123456789"); // exactly 10 characters
    else if (mode == "match")
        answer("0001OK");
    else if (mode == "nomatch")
        answer("0000OK");
    else if (mode == "tiny")
        answer("001");
    else if (mode == "hang")
        std::this_thread::sleep_for(std::chrono::seconds(30));
    else if (mode == "fail")
        return 3;
    return 0; // "silent": ends without an answer
}
