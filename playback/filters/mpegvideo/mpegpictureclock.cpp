/*
 * Turns sparse sample times into a start and stop for each picture, in 100 ns units. Stamp either
 * sets a new anchor or counts periods from the last one, then counts the picture, so it has to run
 * once for each new picture in display order.
 */
#include "playback/filters/mpegvideo/mpegpictureclock.h"

#include <cstdlib>

namespace {
const unsigned kNtscTicks = 900900;         // 30000/1001 frames a second at 27 MHz
const REFERENCE_TIME kNtscPeriod = 333666;  // the same in 100 ns units
const REFERENCE_TIME kFilmPeriod = 417083;  // 24000/1001
const REFERENCE_TIME kTolerance = 10000;
}  // namespace

void CMpegPictureClock::SetSequencePeriod(unsigned ticks) {
  m_sequenceTicks = ticks;
  m_period = REFERENCE_TIME(ticks) * 10 / 27;
}

void CMpegPictureClock::Restart() {
  m_anchor = 0;
  m_framesSinceAnchor = 0;
}

void CMpegPictureClock::Stamp(bool hasTime, REFERENCE_TIME time, REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (!hasTime) {
    *start = m_anchor + m_period * m_framesSinceAnchor;
  } else {
    if (m_framesSinceAnchor > 0 && m_sequenceTicks == kNtscTicks && m_period == kNtscPeriod) {
      REFERENCE_TIME measured = (time - m_anchor) / m_framesSinceAnchor;
      // Anchors 5005000 units and 12 pictures apart measure 417083, so film's period holds until
      // the next SetSequencePeriod.
      if (std::llabs(measured - kNtscPeriod) > kTolerance && std::llabs(measured - kFilmPeriod) < kTolerance)
        m_period = kFilmPeriod;
    }
    m_anchor = time;
    m_framesSinceAnchor = 0;
    *start = time;
  }
  *stop = *start + m_period;
  ++m_framesSinceAnchor;
}
