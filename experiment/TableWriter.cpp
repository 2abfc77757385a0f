/*
 * Passes a table's bytes to an atomic file, either directly or through a zlib deflate stream with
 * a 64 KiB output buffer. deflate may hold bytes back between calls of write, so a compressed
 * table is complete only once finish has drained the stream. A compressor failure sets failed_,
 * which finish reports.
 */
#include "experiment/TableWriter.h"

#include <zlib.h>

#include <cstring>

namespace experiment {

struct TableWriter::Deflater {
  z_stream stream{};
  unsigned char out[1 << 16];
};

std::string tableName(const std::string& name, bool compress) { return compress ? name + ".gz" : name; }

TableWriter::TableWriter(platform::AtomicFile* file, bool compress) : file_(file) {
  if (!compress) return;
  deflater_ = std::make_unique<Deflater>();
  // 15 + 16: a gzip wrapper; without deflateSetHeader its header holds no name and a time of 0.
  failed_ = deflateInit2(&deflater_->stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK;
  if (failed_) deflater_.reset();
}

TableWriter::~TableWriter() {
  if (deflater_) deflateEnd(&deflater_->stream);
}

void TableWriter::write(std::string_view bytes) {
  if (!deflater_) {
    // When deflateInit2 failed there is no deflater either, and the bytes are dropped rather than
    // written uncompressed.
    if (!failed_) file_->write(bytes);
    return;
  }
  z_stream& s = deflater_->stream;
  // Pieces below 4 GiB each: avail_in is 32 bits wide.
  while (bytes.size() > 0) {
    const size_t piece = std::min<size_t>(bytes.size(), size_t{1} << 30);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    s.avail_in = static_cast<uInt>(piece);
    // A completely filled buffer means more output may be waiting, so deflate runs again; space
    // left over means the piece was consumed. If nothing was waiting, the extra call returns
    // Z_BUF_ERROR, which is harmless, and adds no bytes.
    do {
      s.next_out = deflater_->out;
      s.avail_out = sizeof deflater_->out;
      if (deflate(&s, Z_NO_FLUSH) == Z_STREAM_ERROR) {
        failed_ = true;
        return;
      }
      file_->write(std::string_view(reinterpret_cast<const char*>(deflater_->out), sizeof deflater_->out - s.avail_out));
    } while (s.avail_out == 0);
    bytes.remove_prefix(piece);
  }
}

bool TableWriter::finish(std::string& error) {
  if (deflater_ && !failed_) {
    z_stream& s = deflater_->stream;
    s.next_in = nullptr;
    s.avail_in = 0;
    int status = Z_OK;
    do {
      s.next_out = deflater_->out;
      s.avail_out = sizeof deflater_->out;
      status = deflate(&s, Z_FINISH);
      if (status == Z_STREAM_ERROR) break;
      file_->write(std::string_view(reinterpret_cast<const char*>(deflater_->out), sizeof deflater_->out - s.avail_out));
    } while (status != Z_STREAM_END);
    failed_ = status != Z_STREAM_END;
  }
  if (failed_) error = "cannot compress `" + file_->getTarget() + "'";
  return !failed_;
}

}  // namespace experiment
