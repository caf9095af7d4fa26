// JPEG decoding with libjpeg and the program's own data source, which reads
// from an open file or from a memory block in 4096-byte pieces.
#include <csetjmp>
#include <cstring>
#include <new>

#include "frame/image_decode.h"

extern "C" {
#include <jerror.h>
#include <jpeglib.h>
}

namespace {

constexpr size_t kSourceBufferSize = 4096;

// pub must stay the first member: libjpeg keeps only a jpeg_source_mgr pointer, and the callbacks
// cast it back to JpegSource. A non-null block takes precedence over file.
struct JpegSource {
  jpeg_source_mgr pub;
  FILE* file;
  JpegMemoryBlock* block;
  JOCTET* buffer;
  bool startOfFile;
};

// pub comes first here too, so that the err pointer inside cinfo can be cast back to reach jump.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// libjpeg does not expect error_exit to return, so this prints the message and jumps back to the
// setjmp in Decode, which does the cleanup.
void JpegErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void JpegSourceInit(j_decompress_ptr cinfo) {
  reinterpret_cast<JpegSource*>(cinfo->src)->startOfFile = true;
}

// Refills the whole buffer each time. A 10000-byte block arrives as pieces of 4096, 4096 and 1808
// bytes, with block->position carrying the progress between calls.
boolean JpegSourceFill(j_decompress_ptr cinfo) {
  JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
  size_t n = 0;
  if (src->block) {
    JpegMemoryBlock* b = src->block;
    if (b->position < b->size) {
      n = b->size - b->position;
      if (n > kSourceBufferSize) n = kSourceBufferSize;
      memcpy(src->buffer, b->data + b->position, n);
      b->position += static_cast<uint32_t>(n);
    }
  } else {
    n = fread(src->buffer, 1, kSourceBufferSize, src->file);
  }
  if (n == 0) {
    // ERREXIT ends in JpegErrorExit and does not come back, so wholly empty input fails. Input
    // that stops later only warns and gets a made-up end marker, which lets a cut picture still
    // decode.
    if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kEndOfImage;
    src->pub.bytes_in_buffer = 2;
  } else {
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = n;
  }
  src->startOfFile = false;
  return TRUE;
}

void JpegSourceSkip(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
  // With 1000 bytes buffered and 5000 to skip, 4000 remain after the first pass; the refill brings
  // 4096 and the pointer moves on 4000, leaving 96. Past the end of the data each refill supplies
  // the two marker bytes, so the loop still finishes.
  while (count > static_cast<long>(src->pub.bytes_in_buffer)) {
    count -= static_cast<long>(src->pub.bytes_in_buffer);
    JpegSourceFill(cinfo);
  }
  src->pub.next_input_byte += count;
  src->pub.bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegSourceTerminate(j_decompress_ptr) {}

void SetJpegSource(j_decompress_ptr cinfo, FILE* file, JpegMemoryBlock* block) {
  if (!cinfo->src) {
    // Both allocations come from the permanent pool, so jpeg_destroy_decompress frees them and
    // nothing here may be freed by hand.
    cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegSource)));
    JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
    src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kSourceBufferSize));
  }
  JpegSource* src = reinterpret_cast<JpegSource*>(cinfo->src);
  src->pub.init_source = JpegSourceInit;
  src->pub.fill_input_buffer = JpegSourceFill;
  src->pub.skip_input_data = JpegSourceSkip;
  src->pub.resync_to_restart = jpeg_resync_to_restart;
  src->pub.term_source = JpegSourceTerminate;
  // An empty buffer makes the library call JpegSourceFill on its first read.
  src->pub.bytes_in_buffer = 0;
  src->pub.next_input_byte = nullptr;
  src->file = file;
  src->block = block;
}

// Everything the decoder touches after the jump point lives here, so that
// nothing depends on registers restored by longjmp.
struct DecodeState {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  std::vector<uint8_t>* out;
  uint32_t maxSide = kMaxPictureSide;
  int width = 0, height = 0;
};

// Returns 0 on success and 1 on failure; width and height are written only on success. The caller
// keeps ownership of the file or block.
int Decode(FILE* file, JpegMemoryBlock* block, std::vector<uint8_t>& out, int& width,
           int& height, uint32_t maxSide) {
  // The parentheses zero the whole state, so cinfo can be destroyed even if its creation fails.
  // Each return below has to destroy cinfo and delete st.
  DecodeState* st = new DecodeState();
  st->out = &out;
  // A caller can lower the size limit but not raise it.
  st->maxSide = maxSide < kMaxPictureSide ? maxSide : kMaxPictureSide;
  st->cinfo.err = jpeg_std_error(&st->err.pub);
  st->err.pub.error_exit = JpegErrorExit;
  // Armed before the first library call that can fail; a jump from JpegErrorExit arrives here with
  // the value 1.
  if (setjmp(st->err.jump)) {
    jpeg_destroy_decompress(&st->cinfo);
    st->out->clear();
    delete st;
    return 1;
  }
  jpeg_create_decompress(&st->cinfo);
  SetJpegSource(&st->cinfo, file, block);
  jpeg_read_header(&st->cinfo, TRUE);
  if (st->cinfo.image_width == 0 || st->cinfo.image_height == 0 ||
      st->cinfo.image_width > st->maxSide || st->cinfo.image_height > st->maxSide) {
    if (st->cinfo.image_width == 0 || st->cinfo.image_height == 0)
      fprintf(stderr, "JPEG picture of %ux%u refused: empty\n", st->cinfo.image_width,
              st->cinfo.image_height);
    else
      fprintf(stderr, "JPEG picture of %ux%u refused: more than %u pixels a side\n",
              st->cinfo.image_width, st->cinfo.image_height, st->maxSide);
    jpeg_destroy_decompress(&st->cinfo);
    delete st;
    return 1;
  }
  jpeg_start_decompress(&st->cinfo);
  const int comps = st->cinfo.output_components;
  if (comps != 1 && comps != 3) {
    // CMYK and other forms do not fit an RGB buffer.
    fprintf(stderr, "JPEG picture with %d components refused\n", comps);
    jpeg_destroy_decompress(&st->cinfo);
    delete st;
    return 1;
  }
  const size_t w = st->cinfo.output_width;
  const size_t h = st->cinfo.output_height;
  const size_t stride = w * 3;
  bool allocated = true;
  try {
    // The row size is rounded up to an even number for the allocation: a picture 3 wide and 2 high
    // gets 10 * 2 = 20 bytes.
    st->out->assign(((stride + 1) & ~size_t(1)) * h, 0);
  } catch (const std::bad_alloc&) {
    allocated = false;
  }
  if (!allocated) {
    fprintf(stderr, "JPEG picture of %zux%zu: no memory\n", w, h);
    jpeg_destroy_decompress(&st->cinfo);
    st->out->clear();
    delete st;
    return 1;
  }
  uint8_t* base = st->out->data();
  // Grey rows take w bytes each, so they fill the first w * h bytes and leave room to widen them
  // in place.
  const size_t rowBytes = w * static_cast<size_t>(comps);
  while (st->cinfo.output_scanline < st->cinfo.output_height) {
    JSAMPROW row = base + rowBytes * st->cinfo.output_scanline;
    jpeg_read_scanlines(&st->cinfo, &row, 1);
  }
  jpeg_finish_decompress(&st->cinfo);
  jpeg_destroy_decompress(&st->cinfo);
  if (comps == 1) {
    // Grey to RGB in place, from the last pixel back so nothing is
    // overwritten before it is read.
    for (size_t i = w * h; i-- > 0;) {
      // Pixel 5 is read from byte 5 and written to bytes 15 to 17, while pixels 0 to 4 still wait
      // untouched below.
      uint8_t g = base[i];
      base[i * 3] = g;
      base[i * 3 + 1] = g;
      base[i * 3 + 2] = g;
    }
  }
  width = static_cast<int>(st->cinfo.image_width);
  height = static_cast<int>(st->cinfo.image_height);
  delete st;
  return 0;
}

}  // namespace

int DecodeJpeg(FILE* source, std::vector<uint8_t>& out, int& width, int& height,
               uint32_t maxSide) {
  if (!source) return 1;
  return Decode(source, nullptr, out, width, height, maxSide);
}

int DecodeJpeg(JpegMemoryBlock& source, std::vector<uint8_t>& out, int& width, int& height,
               uint32_t maxSide) {
  // An empty block with null data passes this test and then fails in JpegSourceFill as empty
  // input.
  if (source.marker != kJpegMemoryMarker || (!source.data && source.size)) return 1;
  return Decode(nullptr, &source, out, width, height, maxSide);
}
