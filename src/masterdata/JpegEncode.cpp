/*
 * Turns a QImage into JPEG bytes in memory. encodeJpeg owns the libjpeg structures and the output
 * buffer, while compress does the library calls and is the place a library error jumps back to.
 */
#include "masterdata/JpegEncode.h"

#include <QImage>
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>

namespace lc {

namespace {

// libjpeg's own error exit ends the process; this one jumps back instead.
struct JumpingError {
    // Must stay the first member: cinfo->err points at mgr, and jumpOnError casts that pointer
    // back to the whole struct to reach the jump buffer.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

void jumpOnError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JumpingError*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void stayQuiet(j_common_ptr) {}

// Everything setjmp may return to lives outside the function that calls it.
bool compress(jpeg_compress_struct& cinfo, JumpingError& err, const QImage& rgb, int quality,
              unsigned char** out, unsigned long* outSize)
{
    // setjmp has to run before the first library call, or an error would jump through an unset
    // buffer.
    if (setjmp(err.jump))
        return false;
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, out, outSize);
    cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set before this call, and the quality
    // after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Rows are passed one by one because QImage pads each to a multiple of 4 bytes: 5 pixels
        // take 15 bytes but occupy 16.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    return true;
}

} // namespace

QByteArray encodeJpeg(const QImage& image, int quality)
{
    if (image.isNull())
        return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    jpeg_compress_struct cinfo{};
    JumpingError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jumpOnError;
    err.mgr.output_message = stayQuiet;
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    const bool ok = compress(cinfo, err, rgb, std::clamp(quality, 1, 100), &out, &outSize);
    jpeg_destroy_compress(&cinfo);
    QByteArray data;
    if (ok && out)
        data = QByteArray(reinterpret_cast<const char*>(out), static_cast<qsizetype>(outSize));
    std::free(out);
    return data;
}

} // namespace lc
