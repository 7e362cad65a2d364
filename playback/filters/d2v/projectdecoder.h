// CDvdProjectDecoder: the MPEG-2 video decoder behind a DVD2AVI project. It reads the project's
// files as one stream, decodes pictures into three frame stores and hands each picture due for
// display to the output stage, which writes it cropped as YUY2. The project file, its GOP and
// frame lists and the frame fetch with its GOP cache live here too (projectfile.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "playback/filters/d2v/colouroutput.h"
#include "playback/filters/d2v/videoreader.h"

namespace d2v {

// Where the picture buffers come from: zeroed bytes of the heap when empty, or the caller's own,
// 64-byte aligned and zeroed (tests hand planes that end against a guard page). It answers null
// when the bytes cannot be had; the caller's memory outlives the decoder.
using BufferSource = std::function<uint8_t*(size_t)>;

// The largest coded picture decoded: far beyond any DVD or broadcast size, and small enough that
// a project's buffers stay within a few hundred megabytes.
const int kMaxCodedSize = 4096;

// A buffer of bytes with room after its end for the 8- and 16-byte kernels.
class CAlignedBuffer {
public:
  // False when the bytes cannot be had; the buffer is then empty.
  bool Allocate(size_t size, const BufferSource& source);
  void Free();
  uint8_t* get() const { return m_data; }
  size_t size() const { return m_size; }

private:
  std::unique_ptr<uint8_t[]> m_storage;  // empty when the bytes are the source's
  uint8_t* m_data = nullptr;
  size_t m_size = 0;
};

struct FrameStore {
  CAlignedBuffer planes[3];
};

struct GopRecord {
  int firstPicture;
  int fileIndex;
  int64_t position;
};

struct FrameRecord {
  int top, bottom;
  bool sharesNext, sharesPrevious;
};

enum PictureType { kIPicture = 1, kPPicture = 2, kBPicture = 3 };
enum PictureStructure { kTopField = 1, kBottomField = 2, kFramePicture = 3 };

class CDvdProjectDecoder {
public:
  explicit CDvdProjectDecoder(BufferSource planeSource = {});
  ~CDvdProjectDecoder();
  CDvdProjectDecoder(const CDvdProjectDecoder&) = delete;
  CDvdProjectDecoder& operator=(const CDvdProjectDecoder&) = delete;

  // Reads the project file, opens its video files and prepares every buffer; false refuses it.
  bool Open(const std::string& ansiProjectName, bool yuy2);
  void Close();
  // Frame n (0 .. frame count - 1) as YUY2 into `dest` with `pitch`; false for a frame outside
  // the list or a stream that cannot be decoded there. A catch-up over many pictures asks
  // stopRequested between them and gives up (false) when it answers true; the next fetch goes on
  // from what was decoded, or starts at the GOP again.
  bool GetFrame(int n, uint8_t* dest, int pitch, const std::function<bool()>& stopRequested = {});

  int OutputWidth() const { return m_outputWidth; }
  int OutputHeight() const { return m_outputHeight; }
  int FrameCount() const { return static_cast<int>(m_frames.size()); }
  int FrameRate() const { return m_frameRate; }
  const std::vector<FrameRecord>& Frames() const { return m_frames; }
  const std::vector<GopRecord>& Gops() const { return m_gops; }
  int PictureCount() const { return m_pictureCount; }
  bool LuminanceFilterOn() const { return m_bLuminanceFilter; }
  int IdctChoice() const { return m_idctChoice; }
  bool WholeFrames() const { return m_bWholeFrames; }
  // Pictures decoded since the project was opened (each field picture counts once per field).
  int64_t PicturesDecoded() const { return m_picturesDecoded; }
  // Bytes read from the video files since the project was opened.
  int64_t FileBytesRead() const { return m_files.BytesRead(); }

  // The decoding engine, public for the tests that drive a stream without a project.
  bool OpenStream(const std::vector<std::string>& files, bool programStream, int idctChoice);
  void InitBitReader();
  // Finds and parses the headers up to and including the next picture header; false at the end
  // of the data, or when a sequence header changes what the buffers were made for.
  bool ReadPictureHeader();
  void DecodePicture(bool output, uint8_t* dest, int pitch);
  void SetCrop(int top, int bottom, int left, int right);
  int CodedWidth() const { return m_codedWidth; }
  int CodedHeight() const { return m_codedHeight; }
  int PictureCodingType() const { return m_pictureCodingType; }
  int PictureStructureOf() const { return m_pictureStructure; }

private:
  // Headers (headers.cpp).
  bool ParseSequenceHeader();
  void ParseExtensions(bool afterSequenceHeader);
  void ParseSequenceExtension();
  void ParseQuantMatrixExtension();
  void ParsePictureCodingExtension();
  void ParsePictureHeader();
  bool AllocatePictureBuffers();
  bool AllocatePlanes();
  void FreePlanes();
  // Slices and macroblocks (slices.cpp).
  void DecodeSlices();
  void DecodeSlice(uint32_t code, int limit);
  int ReadAddressIncrement();  // 0 on a fault
  bool DecodeMacroblock(int address);
  bool DecodeBlocks(int address, int flags, int dctType, uint32_t pattern);
  bool DecodeIntraBlock(int16_t* block, int component);
  bool DecodeNonIntraBlock(int16_t* block, int component);
  template <typename Dequantise>
  bool DecodeCoefficients(int16_t* block, const class CVlcTable& table, int index, bool shortFirst,
                          Dequantise dequantise);
  void SkipMacroblock(int address);
  uint8_t* BlockOrigin(FrameStore& store, int plane, int x, int line) const;
  int PicturePitch(int plane) const;
  // Motion (motion.cpp).
  bool ReadMotionVectors(int s, int motionType, bool frameFormat, bool dualPrime);
  bool ReadMotionVector(int r, int s, bool dualPrime, bool halveVertical);
  void ResetVectors();
  void FormPredictions(int address, int flags, int motionType);
  void Predict(int s, int motionType, int mbx, int mby, bool average);
  // A 16-wide luma block of `height` lines at (x, y) of the destination (a frame, or the field
  // `destParity`) from the reference (a frame, or its field `sourceParity`), and its chroma.
  void PredictArea(const FrameStore& reference, int sourceParity, int destParity, int x, int y, int vx,
                   int vy, int height, bool average);
  const FrameStore& ReferenceFor(int s, int fieldSelect) const;
  // Output (writeframe.cpp).
  void WriteFrame(const FrameStore& store, bool progressive, uint8_t* dest, int pitch);

  // Project (projectfile.cpp).
  bool ReadProject(FILE* project, bool yuy2);
  void BuildFrameList(const std::vector<int>& codes);
  bool DecodeNext(bool output, uint8_t* dest, int pitch);
  void CopyField(const uint8_t* source, int sourcePitch, uint8_t* dest, int destPitch, int parity);
  bool RandomAccess(int gop, int offset, const std::function<bool()>& stopped);
  bool FindIPicture(const std::function<bool()>& stopped);
  // The frame's first picture, and where its fields come from: 0 both from that picture, 1 the
  // top field from it and the bottom from the next, 2 the other way round.
  int FrameMode(const FrameRecord& frame, int* picture) const;
  bool DecodeSequentially(const FrameRecord& frame, int mode, uint8_t* dest, int pitch);
  // Slot k of the GOP cache, made when a picture is first decoded into it, so that a GOP's claimed
  // length costs nothing until its pictures are there; beyond the cache's budget the oldest slots
  // go. Null when the memory cannot be had.
  uint8_t* CacheSlot(int k);
  bool Cached(int k) const;

  BufferSource m_planeSource;
  CVideoFiles m_files;
  CVideoByteSource m_bytes{&m_files};
  CBitReader m_bits{&m_bytes};
  int m_fault = 0;
  bool m_bProgramStream = false;
  int m_idctChoice = 1;
  int m_fieldOperation = 0;
  bool m_bLuminanceFilter = false;
  int m_gain = 128, m_offset = 0;
  bool m_bYuy2 = true;
  const RgbCoefficients* m_rgb = &kTvRangeRgb;

  uint8_t m_intraMatrix[2][64], m_nonIntraMatrix[2][64];  // [luma, chroma], raster order
  int m_horizontalSize = 0, m_verticalSize = 0, m_progressiveSequence = 1, m_chromaFormat = 1;
  int m_mbWidth = 0, m_mbHeight = 0, m_codedWidth = 0, m_codedHeight = 0;
  int m_chromaWidth = 0, m_chromaHeight = 0, m_blockCount = 6;
  bool m_bGeometryChanged = false;
  bool m_bMpeg2 = false;

  int m_temporalReference = 0, m_pictureCodingType = 0;
  int m_fCode[2][2] = {{15, 15}, {15, 15}};
  int m_intraDcPrecision = 0, m_pictureStructure = kFramePicture, m_topFieldFirst = 0;
  int m_framePredFrameDct = 1, m_concealmentVectors = 0, m_qScaleType = 0, m_intraVlcFormat = 0;
  int m_alternateScan = 0, m_repeatFirstField = 0, m_progressiveFrame = 1;
  int m_quantiserScale = 0;
  bool m_bSecondField = false;
  bool m_bPictureHeaderValid = false;

  alignas(64) int16_t m_blocks[12][64];
  int m_dcPredictor[3] = {};
  int m_pmv[2][2][2] = {};           // [first/second][forward/backward][x/y]
  int m_vectors[2][2][2] = {};       // the vectors of this macroblock, in the same order
  int m_fieldSelect[2][2] = {};      // [first/second][forward/backward]
  int m_dmvector[2] = {};
  int m_macroblockFlags = 0, m_motionType = 0, m_dctType = 0;  // of the last macroblock

  FrameStore m_stores[3];  // 0 backward, 1 forward, 2 auxiliary
  FrameStore* m_backward = &m_stores[0];
  FrameStore* m_forward = &m_stores[1];
  FrameStore* m_auxiliary = &m_stores[2];
  FrameStore* m_current = nullptr;
  bool m_progressiveOfPicture = true, m_progressiveForward = true, m_progressiveBackward = true;

  int m_cropTop = 0, m_cropLeft = 0, m_outputWidth = 0, m_outputHeight = 0;
  CAlignedBuffer m_luminanceBuffer, m_chroma422[2], m_chroma444[2];

  std::vector<GopRecord> m_gops;
  std::vector<FrameRecord> m_frames;
  int m_pictureCount = 0, m_frameRate = 0;
  bool m_bFirstField = false, m_bWholeFrames = false;
  std::vector<std::unique_ptr<uint8_t[]>> m_cache;
  int m_cachedGop = -1, m_cachedDecoded = 0, m_lastFrame = -2;
  std::unique_ptr<uint8_t[]> m_savedFrame;
  int64_t m_picturesDecoded = 0;
};

}  // namespace d2v
