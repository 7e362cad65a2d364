// Times of decoded pictures: a picture that carries its sample's time anchors the clock, the
// pictures after it follow at the frame period. Soft-telecined film (a 30000/1001 sequence whose
// anchors come 24000/1001 apart) switches the period to film's.
#pragma once

#include <windows.h>

#include <strmif.h>

class CMpegPictureClock {
public:
  // The period of a sequence header, in 27 MHz ticks.
  void SetSequencePeriod(unsigned ticks);
  // The clock starts again at 0 (a new stream, or a seek); the period stays.
  void Restart();
  // Start and stop of the next picture; hasTime when it carries its sample's time.
  void Stamp(bool hasTime, REFERENCE_TIME time, REFERENCE_TIME* start, REFERENCE_TIME* stop);
  REFERENCE_TIME Period() const { return m_period; }

private:
  REFERENCE_TIME m_period = 0;
  unsigned m_sequenceTicks = 0;
  REFERENCE_TIME m_anchor = 0;
  LONGLONG m_framesSinceAnchor = 0;
};
