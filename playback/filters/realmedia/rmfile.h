// The structure of a RealMedia file read through an IAsyncReader: the file header, the
// properties, one media-properties record per stream, the content description, the data chunks
// and the master stream's index; single packets for the splitter; and the coded frame size of a
// RealVideo 4 stream's first key frame. Every number in the file is big-endian.
#pragma once

#include <windows.h>
#include <strmif.h>

#include <vector>

#include "classlib/strings.h"
#include "comsupport/comptr.h"
#include "playback/filters/support/filecursor.h"

class CRmFileReader {
public:
  struct Properties {
    DWORD maxBitRate = 0, avgBitRate = 0, maxPacketSize = 0, avgPacketSize = 0, packetCount = 0;
    DWORD duration = 0, preroll = 0, indexOffset = 0, dataOffset = 0;  // times in ms
    WORD streamCount = 0, flags = 0;
  };

  // The fields of the RealVideo header that starts a video stream's type-specific bytes.
  struct VideoHeader {
    DWORD codec = 0;  // in file order
    WORD width = 0, height = 0, bitsPerPixel = 0;
    DWORD framesPerSecond = 0;  // 16.16
  };

  struct MediaProperties {
    WORD stream = 0;
    DWORD maxBitRate = 0, avgBitRate = 0, maxPacketSize = 0, avgPacketSize = 0;
    DWORD startTime = 0, preroll = 0, duration = 0;  // ms
    CString name, mime;
    std::vector<BYTE> typeSpecific;
    // The size the first key frame of a RealVideo 4 stream codes, when it differs from the header's.
    DWORD rv40Width = 0, rv40Height = 0;

    bool IsVideo() const { return mime == "video/x-pn-realvideo"; }
    bool IsAudio() const { return mime == "audio/x-pn-realaudio"; }
    // False when the type-specific bytes end before the RealVideo header's fields do.
    bool ReadVideoHeader(VideoHeader& header) const;
  };

  struct DataChunk {
    UINT64 firstPacket = 0;  // file position
    DWORD packetCount = 0;
    DWORD nextHeader = 0;
  };

  struct IndexEntry {
    DWORD timestamp = 0;  // ms
    UINT64 offset = 0;    // file position of the packet (an index chunk's are 32-bit)
    DWORD packetNumber = 0;
  };

  struct PacketRecord {
    WORD length = 0;
    WORD stream = kNoStream;
    DWORD timestamp = 0;  // ms
    BYTE reserved = 0;
    DWORD flags = 0;
    std::vector<BYTE> payload;

    static constexpr WORD kNoStream = 0xFFFF;
    static constexpr DWORD kKeyFrame = 2;
    bool IsKeyFrame() const { return (flags & kKeyFrame) != 0; }
  };

  static constexpr size_t kPacketHeader = 12;
  // Real files carry a few streams, a SureStream file a few dozen; the records beyond this are
  // ignored, so that a file of nothing but stream records costs no pins or threads for them.
  static constexpr size_t kMaxStreams = 64;

  CRmFileReader(IAsyncReader* pReader, HRESULT& hr);
  CRmFileReader(const CRmFileReader&) = delete;
  CRmFileReader& operator=(const CRmFileReader&) = delete;

  HRESULT Init();
  // Reads the packet at the position; a packet of an unknown version is passed over and leaves
  // the stream number kNoStream.
  HRESULT ReadPacket(PacketRecord& packet, bool bReadPayload);
  // The first RealVideo stream, else the first RealAudio stream, else -1.
  int MasterStream() const { return m_masterVideo >= 0 ? m_masterVideo : m_masterAudio; }

  // The file access, on the file's cursor (its rule in filecursor.h).
  void Seek(UINT64 pos) { m_cursor.Seek(pos); }
  UINT64 GetPos() const { return m_cursor.GetPos(); }
  UINT64 GetLength() const { return m_cursor.GetLength(); }
  HRESULT ByteRead(void* pData, LONG nLength) { return m_cursor.Read(pData, nLength); }
  HRESULT Read(DWORD& value);
  HRESULT Read(WORD& value);
  HRESULT Read(BYTE& value);

  DWORD m_fileVersion = 0, m_headerCount = 0;
  CString m_title, m_author, m_copyright, m_comment;
  Properties m_props;
  std::vector<MediaProperties> m_streams;
  std::vector<DataChunk> m_dataChunks;
  std::vector<IndexEntry> m_index;

private:
  HRESULT ReadChunk(DWORD id, UINT64 chunkStart, UINT64 chunkEnd);
  HRESULT ReadFileHeader(DWORD size);
  HRESULT ReadProperties();
  HRESULT ReadMediaProperties(UINT64 chunkEnd);
  HRESULT ReadContent(UINT64 chunkEnd);
  HRESULT ReadData();
  HRESULT ReadIndex(UINT64 chunkEnd);
  template <class Length>
  HRESULT ReadString(CString& text, UINT64 chunkEnd);
  void ScanRealVideo4Sizes();

  // The first RealVideo and RealAudio stream numbers, or -1: noted as the records are read.
  int m_masterVideo = -1, m_masterAudio = -1;
  CFileCursor m_cursor;
};
