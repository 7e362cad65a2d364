// The structure of an AVI file read through an IAsyncReader: the RIFF tree of "AVI " and "AVIX"
// parts, the headers of every stream, the INFO tags, and one chunk index per stream.
#pragma once

#include <windows.h>
#include <strmif.h>
#include <aviriff.h>

#include <map>
#include <memory>
#include <vector>

#include "classlib/strings.h"
#include "playback/filters/support/filecursor.h"
#include "comsupport/comptr.h"
#include "playback/filters/support/fourcc.h"

class CAviFile {
public:
  struct strm_t {
    struct chunk {
      UINT64 m_keyAndTotal;  // key-frame flag in bit 0, running byte total above it
      UINT64 m_filepos;      // of the chunk's 8-byte header

      static chunk Make(bool bKeyFrame, UINT64 nTotal, UINT64 nFilePos) {
        return chunk{(nTotal << 1) | (bKeyFrame ? 1u : 0u), nFilePos};
      }
      bool IsKeyFrame() const { return (m_keyAndTotal & 1) != 0; }
      UINT64 Total() const { return m_keyAndTotal >> 1; }
    };

    AVISTREAMHEADER m_strh = {};
    std::vector<BYTE> m_strf;
    CString m_strn;
    std::vector<BYTE> m_indx;  // the "indx" chunk with its 8-byte header, until the index is built
    std::vector<chunk> m_cs;
    UINT64 m_totalsize = 0;

    bool IsAudio() const { return m_strh.fccType == MakeFourCC("auds"); }
    bool IsVideo() const { return m_strh.fccType == MakeFourCC("vids"); }
    // The wave format's block alignment; 0 when the format is too short to hold one.
    WORD BlockAlign() const;
    UINT64 AlignedChunkSize(DWORD nSize) const;
    bool IsTimedByBytes() const;
    // Times in 100 ns units. A rate or scale of 0 makes every time 0 and no chunk findable by time.
    REFERENCE_TIME TimeOfChunk(INT64 nChunk, UINT64 nTotal) const;
    int ChunkAtTime(REFERENCE_TIME rt) const;
    int KeyChunkAtTime(REFERENCE_TIME rt) const;
    bool IsSingleTextChunk() const;
  };

  // Real files nest three or four lists deep; the bound keeps a hostile nest off the stack.
  static constexpr int kMaxListDepth = 16;
  // Data chunks name their stream in two decimal digits: stream records past these are ignored.
  static constexpr size_t kMaxStreams = 100;

  CAviFile(IAsyncReader* pReader, HRESULT& hr);
  ~CAviFile();
  CAviFile(const CAviFile&) = delete;
  CAviFile& operator=(const CAviFile&) = delete;

  HRESULT Init();
  REFERENCE_TIME GetTotalTime() const;
  void EmptyIndex();

  // The file access of the splitter, on the file's cursor (its rule in filecursor.h).
  HRESULT Read(DWORD& dw);
  HRESULT ByteRead(void* pData, LONG nLength) { return m_cursor.Read(pData, nLength); }
  void Seek(UINT64 nPos) { m_cursor.Seek(nPos); }
  UINT64 GetPos() const { return m_cursor.GetPos(); }
  UINT64 GetLength() const { return m_cursor.GetLength(); }
  // Every byte asked of the reader so far, read-ahead included.
  UINT64 BytesRead() const { return m_cursor.BytesRead(); }

  AVIMAINHEADER m_avih = {};
  DWORD m_dmlhTotalFrames = 0;
  std::vector<std::unique_ptr<strm_t>> m_strms;
  std::map<DWORD, CString> m_info;
  std::vector<BYTE> m_idx1;  // the "idx1" chunk with its 8-byte header, until the index is built
  std::vector<UINT64> m_movis;

private:
  size_t m_streamRecords = 0;  // in the file, those past kMaxStreams too
  HRESULT Parse(DWORD parentType, UINT64 end, int depth);
  HRESULT ParseChunk(DWORD id, DWORD size, DWORD parentType, std::unique_ptr<strm_t>& strm);
  HRESULT ReadChunkCopy(DWORD id, DWORD size, std::vector<BYTE>& copy);
  bool FitsInFile(UINT64 nPos, UINT64 nLength) const { return m_cursor.FitsInFile(nPos, nLength); }
  void FixMp3Timing();
  HRESULT BuildIndex();
  struct IndexPiece {
    UINT64 offset;
    DWORD size;
  };
  HRESULT ListIndexPieces(std::vector<std::vector<IndexPiece>>& pieces) const;
  HRESULT BuildOpenDmlIndexes();
  HRESULT ReadIndexPiece(strm_t& strm, const IndexPiece& piece, UINT64& nEntryBudget);
  void BuildLegacyIndex();
  bool IsInterleaved() const;

  CFileCursor m_cursor;
};
