/*
 * Wraps the Shockwave Flash ActiveX control: each method forwards to InvokeHelper with a fixed
 * dispatch id, a call kind and the expected result type. No playback state is kept here, so every
 * getter asks the control again.
 */
#include "playback/shockwaveengine/shockwaveflash.h"

const CLSID CLSID_ShockwaveFlash = {0xd27cdb6e, 0xae6d, 0x11cf, {0x96, 0xb8, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};

namespace {

// These ids are the control's own interface numbers and must match it; changing one would address
// another member.
const DISPID kDispidReadyState = -525;
const DISPID kDispidSeekDone = 105;
const DISPID kDispidFrameNum = 107;
const DISPID kDispidPlay = 112;
const DISPID kDispidStopPlay = 113;
const DISPID kDispidTotalFrames = 124;
const DISPID kDispidIsPlaying = 129;
const DISPID kDispidPercentLoaded = 130;
const DISPID kDispidLoadMovie = 142;

}  // namespace

long CShockwaveFlash::GetLongProperty(DISPID dispid) {
  // Starts at 0 so that a call that stores nothing reads as 0.
  LONG nValue = 0;
  InvokeHelper(dispid, DISPATCH_PROPERTYGET, VT_I4, &nValue);
  return nValue;
}

void CShockwaveFlash::Play() {
  InvokeHelper(kDispidPlay, DISPATCH_METHOD, VT_EMPTY, NULL);
}

void CShockwaveFlash::StopPlay() {
  InvokeHelper(kDispidStopPlay, DISPATCH_METHOD, VT_EMPTY, NULL);
}

BOOL CShockwaveFlash::IsPlaying() {
  BOOL bPlaying = FALSE;
  // Invoked as a method, unlike the other getters, which read properties.
  InvokeHelper(kDispidIsPlaying, DISPATCH_METHOD, VT_BOOL, &bPlaying);
  return bPlaying;
}

long CShockwaveFlash::GetReadyState() {
  return GetLongProperty(kDispidReadyState);
}

long CShockwaveFlash::GetTotalFrames() {
  return GetLongProperty(kDispidTotalFrames);
}

long CShockwaveFlash::GetFrameNum() {
  return GetLongProperty(kDispidFrameNum);
}

void CShockwaveFlash::SetFrameNum(long nFrame) {
  // Uses the same id as GetFrameNum; only the call kind separates writing from reading.
  InvokeHelper(kDispidFrameNum, DISPATCH_PROPERTYPUT, VT_EMPTY, NULL, {CComVariant(nFrame)});
}

void CShockwaveFlash::SetSeekDone(long nValue) {
  InvokeHelper(kDispidSeekDone, DISPATCH_PROPERTYPUT, VT_EMPTY, NULL, {CComVariant(nValue)});
}

long CShockwaveFlash::PercentLoaded() {
  return GetLongProperty(kDispidPercentLoaded);
}

void CShockwaveFlash::LoadMovie(long nLayer, LPCWSTR lpszUrl) {
  // The variant holds its own copy of the address, and both arguments live until the call returns.
  InvokeHelper(kDispidLoadMovie, DISPATCH_METHOD, VT_EMPTY, NULL, {CComVariant(nLayer), CComVariant(lpszUrl)});
}
