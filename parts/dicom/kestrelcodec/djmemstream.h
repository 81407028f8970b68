#ifndef KESTRELCODEC_DJMEMSTREAM_H
#define KESTRELCODEC_DJMEMSTREAM_H

#include "dcmtk/config/osconfig.h"
#include "dcmtk/ofstd/oftypes.h"

#include <openjpeg.h>

/** The bytes behind one OpenJPEG input stream: a frame's assembled
 *  compressed data. The stream only refers to it; whoever decodes the frame
 *  owns both the bytes and this record and keeps them alive until the stream
 *  is destroyed.
 */
struct J2KMemorySource
{
  /// assembled bytes; null makes the source invalid
  Uint8 *data;
  /// number of valid bytes at data
  Uint64 size;
  /// current read position, never above size
  Uint64 offset;
};

/** creates an OpenJPEG input stream that reads from the given source.
 *  @param source bytes to read; must outlive the stream
 *  @return new stream, or NULL if source is NULL or OpenJPEG fails
 */
opj_stream_t *createMemoryStream(J2KMemorySource *source);

/** OpenJPEG read callback: copies up to count bytes to buffer.
 *  @return bytes copied, or (OPJ_SIZE_T)-1 at the end of data or on an
 *    invalid source
 */
OPJ_SIZE_T memoryRead(void *buffer, OPJ_SIZE_T count, void *userData);

/** OpenJPEG write callback: copies up to count bytes from buffer into the
 *  source. Never called for input streams; present for completeness.
 *  @return bytes copied, or (OPJ_SIZE_T)-1 when nothing fits or on an
 *    invalid source
 */
OPJ_SIZE_T memoryWrite(void *buffer, OPJ_SIZE_T count, void *userData);

/** OpenJPEG skip callback: moves forward by count bytes, at most to the end.
 *  @return bytes skipped, or -1 for a negative count or an invalid source
 */
OPJ_OFF_T memorySkip(OPJ_OFF_T count, void *userData);

/** OpenJPEG seek callback: moves to position, at most to the end.
 *  @return OPJ_FALSE for a negative position or an invalid source
 */
OPJ_BOOL memorySeek(OPJ_OFF_T position, void *userData);

#endif
