// The RealMedia reader: its headers and streams (the RealVideo header of each video stream), then
// every packet of every data chunk, the RealVideo payloads joined into frames as the splitter
// joins them.
#include <algorithm>
#include <cassert>
#include <memory>

#include "playback/filters/realmedia/rmfile.h"
#include "playback/filters/realmedia/rvframeassembler.h"
#include "playback/filters/realmedia/rvpacket.h"
#include "tests/fuzz/memoryreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMemoryReader reader(data, size);
  {
    HRESULT hr = E_FAIL;
    CRmFileReader file(&reader, hr);
    if (SUCCEEDED(hr)) {
      for (const CRmFileReader::MediaProperties& stream : file.m_streams) {
        CRmFileReader::VideoHeader header;
        if (stream.IsVideo()) stream.ReadVideoHeader(header);
      }
      file.MasterStream();
      CRvFrameAssembler assembler(static_cast<DWORD>(std::min<UINT64>(RvPacketHeader::kMaxFrameLength, size)));
      const auto deliver = [&](std::unique_ptr<Packet> frame) {
        assert(frame->pData.size() <= size);
        return S_OK;
      };
      CRmFileReader::PacketRecord record;
      for (const CRmFileReader::DataChunk& chunk : file.m_dataChunks) {
        file.Seek(chunk.firstPacket);
        for (DWORD n = 0; n < chunk.packetCount && SUCCEEDED(file.ReadPacket(record, true)); ++n) {
          if (record.stream >= file.m_streams.size() || !file.m_streams[record.stream].IsVideo()) continue;
          Packet p;
          p.rtStart = static_cast<REFERENCE_TIME>(record.timestamp) * 10000;
          p.pData = std::move(record.payload);
          assembler.Add(p, 0, deliver);
        }
      }
    }
  }
  assert(reader.References() == 1);
  return 0;
}
