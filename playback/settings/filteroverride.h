// The player's filter overrides: filters named by hand, each with the media types it is meant
// for, in a list that owns its records.
#pragma once

#include <windows.h>

#include "classlib/collections.h"
#include "classlib/strings.h"

struct FilterOverride {
  CString Name;
  CString Path;     // the filter's file
  CString ClassId;  // its class id as text
  CList<GUID, const GUID&> MajorTypes;
  CList<GUID, const GUID&> SubTypes;
};

class CFilterOverrideList : public CList<FilterOverride*, FilterOverride*> {
public:
  CFilterOverrideList() = default;
  ~CFilterOverrideList() override {
    while (!IsEmpty()) delete RemoveHead();
  }
  CFilterOverrideList(const CFilterOverrideList&) = delete;
  CFilterOverrideList& operator=(const CFilterOverrideList&) = delete;
};
