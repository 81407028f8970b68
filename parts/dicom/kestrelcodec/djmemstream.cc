/*
 * Lets OpenJPEG read a compressed frame from memory through a stream whose callbacks receive a
 * J2KMemorySource as user data. createMemoryStream attaches the callbacks; from then on OpenJPEG
 * drives them, and they share the source's offset as their one position. Read, write and skip move
 * on from that offset, seek sets it outright, and none of them takes it past size. An unusable
 * source makes each callback return its failure value.
 */
#include "dcmtk/config/osconfig.h"
#include "kestrelcodec/djmemstream.h"

#include <cstring>

namespace {

// OpenJPEG reads the stream in chunks of this size (its default chunk size).
const OPJ_SIZE_T streamChunkSize = 0x100000;

// The value OpenJPEG's read and write callbacks use to report failure.
const OPJ_SIZE_T noBytes = static_cast<OPJ_SIZE_T>(-1);

J2KMemorySource *validSource(void *userData)
{
  J2KMemorySource *source = static_cast<J2KMemorySource *>(userData);
  if (source == NULL || source->data == NULL || source->size == 0)
    return NULL;
  return source;
}

// Bytes that can still be read or written from the current offset, at most count.
Uint64 available(const J2KMemorySource& source, OPJ_SIZE_T count)
{
  // The subtraction is unsigned, so callers must first check that offset is below size; otherwise
  // left would wrap to a huge number.
  const Uint64 left = source.size - source.offset;
  return (static_cast<Uint64>(count) < left) ? static_cast<Uint64>(count) : left;
}

} // namespace

opj_stream_t *createMemoryStream(J2KMemorySource *source)
{
  if (source == NULL)
    return NULL;
  opj_stream_t *stream = opj_stream_create(streamChunkSize, OPJ_TRUE);
  if (stream == NULL)
    return NULL;
  // The NULL stands where a free function could go, so destroying the stream leaves the source to
  // its owner.
  opj_stream_set_user_data(stream, source, NULL);
  // OpenJPEG works out how many bytes remain from this length, so it has to match the real data
  // size.
  opj_stream_set_user_data_length(stream, source->size);
  opj_stream_set_read_function(stream, memoryRead);
  opj_stream_set_write_function(stream, memoryWrite);
  opj_stream_set_skip_function(stream, memorySkip);
  opj_stream_set_seek_function(stream, memorySeek);
  return stream;
}

OPJ_SIZE_T memoryRead(void *buffer, OPJ_SIZE_T count, void *userData)
{
  J2KMemorySource *source = validSource(userData);
  if (source == NULL || source->offset >= source->size)
    return noBytes;
  // Near the end the copy is short: with size 10 and offset 8, a request for a whole chunk yields
  // 2 bytes, and the next call returns noBytes.
  const Uint64 n = available(*source, count);
  memcpy(buffer, source->data + source->offset, static_cast<size_t>(n));
  source->offset += n;
  return static_cast<OPJ_SIZE_T>(n);
}

OPJ_SIZE_T memoryWrite(void *buffer, OPJ_SIZE_T count, void *userData)
{
  J2KMemorySource *source = validSource(userData);
  if (source == NULL || source->offset >= source->size)
    return noBytes;
  const Uint64 n = available(*source, count);
  memcpy(source->data + source->offset, buffer, static_cast<size_t>(n));
  source->offset += n;
  return static_cast<OPJ_SIZE_T>(n);
}

OPJ_OFF_T memorySkip(OPJ_OFF_T count, void *userData)
{
  J2KMemorySource *source = validSource(userData);
  if (source == NULL || count < 0)
    return -1;
  const Uint64 step = static_cast<Uint64>(count);
  // Compared by subtraction, because offset + step could itself wrap round and then pass the size
  // check below.
  if (source->offset > OFstatic_cast(Uint64, -1) - step)
    return -1;
  if (source->offset + step > source->size)
  {
    const Uint64 skipped = (source->offset < source->size) ? source->size - source->offset : 0;
    source->offset = source->size;
    return static_cast<OPJ_OFF_T>(skipped);
  }
  source->offset += step;
  return count;
}

OPJ_BOOL memorySeek(OPJ_OFF_T position, void *userData)
{
  J2KMemorySource *source = validSource(userData);
  if (source == NULL || position < 0)
    return OPJ_FALSE;
  const Uint64 target = static_cast<Uint64>(position);
  source->offset = (target < source->size) ? target : source->size;
  return OPJ_TRUE;
}
