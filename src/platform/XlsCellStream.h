#pragma once

// What lanchuan-xlsread writes to its standard output, read back by
// SheetReader. Plain C++ (the helper does not use Qt).
//
// The stream is kMagic followed by records: a tag byte, the payload's length
// as a 32-bit little-endian number, the payload. All numbers are little-endian.
//   Dimensions  u32 rows, u32 columns of the first worksheet
//   SheetName   the worksheet's name, UTF-8
//   Cell        u32 row, u32 column (0-based), u8 CellKind, the value:
//               Integer an i32, Double the 8 bytes of an IEEE double,
//               the other kinds UTF-8 text
//   Error       i32 ErrorKind, i32 the reader's own error code
//   End         empty; the last record of every complete stream
// The helper writes cells in row order and skips empty ones. A stream that
// breaks these rules is treated like a damaged file.

#include <cstdint>

namespace lc::xlsstream {

inline constexpr char kMagic[] = "LCXLS1\n";
inline constexpr int kMagicSize = 7;

enum Tag : char {
    Dimensions = 'D',
    SheetName = 'N',
    Cell = 'C',
    Error = 'E',
    End = 'Z',
};

enum CellKind : std::uint8_t {
    Integer = 1,
    Double = 2,
    Text = 3,
    Date = 4,  // "yyyy-MM-dd"
    DateTime = 5,  // "yyyy-MM-dd HH:mm:ss"
    Time = 6,  // "HH:mm:ss"
};

enum ErrorKind : std::int32_t {
    CannotOpen = 1,
    NoMemory = 2,
    NoWorkbook = 3,
    UnknownCharset = 4,
    PasswordProtected = 5,
    NoWorksheet = 6,
    Damaged = 7,
};

}  // namespace lc::xlsstream
