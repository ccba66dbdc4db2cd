// A stand-in for the card readers' vendor libraries: one source built under
// each library's name, exporting every entry point the readers bind. The
// test steers it through fake_rc (the result of a function by name) and
// fake_set / fake_get (the card's content and what was written).
#include <cstring>
#include <map>
#include <string>

// C linkage keeps the plain names that a lookup at run time asks for, and default visibility
// exports them even if the build hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {
// Results by function name. A function that has no entry succeeds with 0.
std::map<std::string, int>& rcs()
{
    static std::map<std::string, int> m;
    return m;
}
std::map<std::string, std::string>& texts()
{
    static std::map<std::string, std::string> m;
    return m;
}
// Logs the call before looking up its result, so the text under "calls" gives names in order, such
// as "rf_card;rf_read_hex;". A non-zero result set for auto_init or rf_init makes them return
// handle 0 instead of 7 or 9.
int rc(const char* fn)
{
    texts()["calls"] += std::string(fn) + ";";
    auto it = rcs().find(fn);
    return it == rcs().end() ? 0 : it->second;
}
// Clears all max bytes, then copies at most max - 1, so the text is always terminated. The target
// must really have max bytes: with 33, a block of 32 hex digits fits whole.
void copy(const std::string& from, char* to, size_t max)
{
    std::memset(to, 0, max);
    std::memcpy(to, from.data(), from.size() < max - 1 ? from.size() : max - 1);
}
} // namespace

EXPORT void fake_rc(const char* fn, int value) { rcs()[fn] = value; }
EXPORT void fake_set(const char* key, const char* value) { texts()[key] = value; }
// An unknown key gives an empty string, not null. The pointer leads into the stored text, so it
// must be used before that entry changes or fake_reset runs.
EXPORT const char* fake_get(const char* key) { return texts()[key].c_str(); }
// Also empties the call log, so a test that resets first sees only its own calls.
EXPORT void fake_reset() { rcs().clear(); texts().clear(); }

// P is pasted into each function's name and turned into text for rc, so the key to set is the full
// name, such as "HCE300_Read". Read and Write share "track2", and both move the data even when
// their result is set to a failure.
#define MAGNETIC(P)                                                                                   \
    EXPORT int P##Open(int port) { texts()["port"] = std::to_string(port); return rc(#P "Open"); }   \
    EXPORT int P##Close() { return rc(#P "Close"); }                                                  \
    EXPORT int P##SetTrack2Density(int) { return rc(#P "SetTrack2Density"); }                         \
    EXPORT int P##SetRecordFormat(int) { return rc(#P "SetRecordFormat"); }                           \
    EXPORT int P##SetShowDialog(int) { return rc(#P "SetShowDialog"); }                               \
    EXPORT int P##Read(int, char* b) { copy(texts()["track2"], b, 256); return rc(#P "Read"); }      \
    EXPORT int P##Write(int, const char* t) { texts()["track2"] = t; return rc(#P "Write"); }
MAGNETIC(HCE300_)
MAGNETIC(YLE300_)

// SLE4442: main memory of 256 bytes.
EXPORT long auto_init(int port, long) { texts()["port"] = std::to_string(port); return rc("auto_init") ? 0 : 7; }
EXPORT int ic_exit(long) { return rc("ic_exit"); }
EXPORT int get_status(long, short* s) { *s = 1; return rc("get_status"); }
EXPORT int chk_4442(long) { return rc("chk_4442"); }
// n counts bytes, and each byte is two digits, so n = 3 keeps six characters under "code". The
// output buffer is not filled; csc_4442 ignores its argument and answers from rc alone.
EXPORT int asc_hex(const unsigned char* a, unsigned char*, int n) { texts()["code"] = std::string((const char*)a, n * 2); return 0; }
EXPORT int csc_4442(long, int, unsigned char*) { return rc("csc_4442"); }
// Padding to 256 lets a test set only the start of the memory; the rest reads as zero. The offset
// and n together must stay within 256, as nothing checks them here.
EXPORT int srd_4442(long, int offset, int n, unsigned char* b)
{
    std::string& mem = texts()["mem"];
    mem.resize(256, '\0');
    std::memcpy(b, mem.data() + offset, n);
    return rc("srd_4442");
}
// The bytes are stored before the result is looked up, so a write told to fail still changes the
// memory.
EXPORT int swr_4442(long, int offset, int n, unsigned char* d)
{
    std::string& mem = texts()["mem"];
    mem.resize(256, '\0');
    std::memcpy(&mem[offset], d, n);
    return rc("swr_4442");
}
EXPORT int dv_beep(long, int) { return rc("dv_beep"); }

// Mifare: block 4 as hexadecimal text, upper case as a reader answers.
EXPORT long rf_init(int, long) { return rc("rf_init") ? 0 : 9; }
EXPORT int rf_exit(long) { return rc("rf_exit"); }
EXPORT int rf_get_status(long, unsigned char*) { return rc("rf_get_status"); }
EXPORT int rf_load_key_hex(long, int, int, char* k) { texts()["key"] = k; return rc("rf_load_key_hex"); }
EXPORT int rf_card(long, int, unsigned long* s) { *s = 1; return rc("rf_card"); }
EXPORT int rf_authentication(long, int, int) { return rc("rf_authentication"); }
EXPORT int rf_read_hex(long, int, char* b) { copy(texts()["block4"], b, 33); return rc("rf_read_hex"); }
// Takes exactly 32 characters, with no need of a terminator, and raises a to f, so that a later
// rf_read_hex gives "AB" for a written "ab".
EXPORT int rf_write_hex(long, int, char* d)
{
    std::string up(d, 32);
    for (char& c : up)
        if (c >= 'a' && c <= 'f')
            c = char(c - 'a' + 'A');
    texts()["block4"] = up;
    return rc("rf_write_hex");
}
EXPORT int rf_beep(long, int) { return rc("rf_beep"); }

// ID-card readers: a record with the ID number (UTF-16LE) at byte 148.
EXPORT int Syn_OpenPort(int port) { texts()["port"] = std::to_string(port); return rc("Syn_OpenPort"); }
EXPORT int Syn_ClosePort(int) { return rc("Syn_ClosePort"); }
EXPORT int Syn_StartFindIDCard(int, unsigned char*, int) { return rc("Syn_StartFindIDCard"); }
EXPORT int Syn_SelectIDCard(int, unsigned char*, int) { return rc("Syn_SelectIDCard"); }
EXPORT int Syn_ReadMsg(int, int, unsigned char* record)
{
    std::memset(record, 0, 256);
    const std::string& id = texts()["id"];
    // Only the low byte of each UTF-16 unit is set; the cleared record supplies the high one.
    // Character 0 goes to byte 148 and character 17 to byte 182.
    for (size_t i = 0; i < id.size() && i < 19; ++i)
        record[148 + 2 * i] = (unsigned char)id[i];
    return rc("Syn_ReadMsg");
}
EXPORT int Syn_SendSound(int) { return rc("Syn_SendSound"); }
// Does not go through rc, so it is missing from the call log and defaults to 1001. Testing with
// count lets a test set 0 as a real answer.
EXPORT int Syn_FindReader() { return rcs().count("Syn_FindReader") ? rcs()["Syn_FindReader"] : 1001; }
EXPORT int Syn_SetSexType(int) { return 0; }
EXPORT int Syn_SetNationType(int) { return 0; }
EXPORT int Syn_SetBornType(int) { return 0; }
EXPORT int Syn_SetUserLifeBType(int) { return 0; }
EXPORT int Syn_SetUserLifeEType(int, int) { return 0; }
EXPORT int Syn_SetMaxRFByte(int, unsigned char, int) { return 0; }

// The card clock: clock 2 answers.
EXPORT int Open_ComX(const char* port, int) { texts()["port"] = port; return rc("Open_ComX"); }
EXPORT int Close_ComX() { return rc("Close_ComX"); }
// Any non-zero result set for SearchAR makes clock 2 silent as well. The check of n comes first,
// so tries at other clocks are not logged.
EXPORT int SearchAR(int n) { return n == 2 && !rc("SearchAR") ? 0 : 1; }
EXPORT int SetMode(int, int) { return rc("SetMode"); }
EXPORT int StorageMode(int, int) { return rc("StorageMode"); }
// Keeps the clock number asked for, so a test can tell that the clock found by the search is the
// one read.
EXPORT int ReadRamOne(int clock, char* b) { texts()["clock"] = std::to_string(clock); copy(texts()["record"], b, 256); return rc("ReadRamOne"); }
EXPORT int ClearRam(int) { return rc("ClearRam"); }
// Card and member number are joined by a slash for one comparison; the other arguments are
// dropped.
EXPORT int WriteCardIDRegister(int, const char* card, const char* member, const char*, const char*, int)
{
    texts()["register"] = std::string(card) + "/" + member;
    return rc("WriteCardIDRegister");
}
