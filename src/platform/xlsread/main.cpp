// lanchuan-xlsread FILE
//
// Reads the first worksheet of an Excel 97-2003 workbook with FreeXL and
// writes its cells to standard output as platform/XlsCellStream.h describes.
// The program reads .xls files only through this helper, in a child process:
// FreeXL is not hardened against crafted files, and whatever such a file
// does here ends with this process. Exit code 0 when the stream is complete
// (an Error record included), 1 when it could not be written, 2 for a wrong
// command line.

#include "platform/XlsCellStream.h"

#include <freexl.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <signal.h>

namespace {

using namespace lc::xlsstream;

void put32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xFF));
}

void putText(std::string& out, CellKind kind, const char* text)
{
    out.push_back(char(kind));
    out += text ? text : "";
}

// Writes one record; false when standard output failed.
bool record(char tag, const std::string& payload)
{
    std::string head(1, tag);
    put32(head, std::uint32_t(payload.size()));
    return std::fwrite(head.data(), 1, head.size(), stdout) == head.size()
        && std::fwrite(payload.data(), 1, payload.size(), stdout) == payload.size();
}

bool finish()
{
    return record(End, {}) && std::fflush(stdout) == 0;
}

int failWith(ErrorKind kind, int code)
{
    std::string payload;
    put32(payload, std::uint32_t(kind));
    put32(payload, std::uint32_t(code));
    return record(Error, payload) && finish() ? 0 : 1;
}

ErrorKind errorKind(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return CannotOpen;
    case FREEXL_INSUFFICIENT_MEMORY:
        return NoMemory;
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return NoWorkbook;
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return UnknownCharset;
    default:
        return Damaged;
    }
}

struct Handle {
    const void* h = nullptr;
    ~Handle()
    {
        if (h)
            freexl_close(h);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: lanchuan-xlsread FILE\n", stderr);
        return 2;
    }
    // Ends with the program that asked; a crash leaves no core file.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);

    if (std::fwrite(kMagic, 1, kMagicSize, stdout) != std::size_t(kMagicSize))
        return 1;

    Handle file;
    int rc = freexl_open(argv[1], &file.h);
    if (rc != FREEXL_OK)
        return failWith(errorKind(rc), rc);
    unsigned int info = 0;
    if (freexl_get_info(file.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return failWith(PasswordProtected, 0);
    unsigned int sheets = 0;
    if (freexl_get_info(file.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0)
        return failWith(NoWorksheet, 0);

    const char* name = nullptr;
    rc = freexl_select_active_worksheet(file.h, 0);
    if (rc != FREEXL_OK)
        return failWith(errorKind(rc), rc);
    unsigned int rows = 0;
    unsigned short columns = 0;
    rc = freexl_worksheet_dimensions(file.h, &rows, &columns);
    if (rc != FREEXL_OK)
        return failWith(errorKind(rc), rc);
    std::string payload;
    put32(payload, rows);
    put32(payload, columns);
    if (!record(Dimensions, payload))
        return 1;
    if (freexl_get_worksheet_name(file.h, 0, &name) == FREEXL_OK && name && !record(SheetName, name))
        return 1;

    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue value;
            rc = freexl_get_cell_value(file.h, r, c, &value);
            if (rc != FREEXL_OK)
                return failWith(errorKind(rc), rc);
            payload.clear();
            put32(payload, r);
            put32(payload, c);
            switch (value.type) {
            case FREEXL_CELL_INT:
                payload.push_back(char(Integer));
                put32(payload, std::uint32_t(value.value.int_value));
                break;
            case FREEXL_CELL_DOUBLE: {
                std::uint64_t bits = 0;
                std::memcpy(&bits, &value.value.double_value, sizeof bits);
                payload.push_back(char(Double));
                put32(payload, std::uint32_t(bits));
                put32(payload, std::uint32_t(bits >> 32));
                break;
            }
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
                putText(payload, Text, value.value.text_value);
                break;
            case FREEXL_CELL_DATE:
                putText(payload, Date, value.value.text_value);
                break;
            case FREEXL_CELL_DATETIME:
                putText(payload, DateTime, value.value.text_value);
                break;
            case FREEXL_CELL_TIME:
                putText(payload, Time, value.value.text_value);
                break;
            default:
                continue;  // empty
            }
            if (!record(Cell, payload))
                return 1;
        }
    }
    return finish() ? 0 : 1;
}
