#include "panel/medialink.h"

#include "net/address.h"

bool IsMediaUrlUsable(const CString& strAddress, bool bLoopbackAllowed) {
  // Without "scheme://" the text is a local or UNC path, which a feed must not make the program
  // open; nor may it point the player at this machine or a private network.
  AddressParts parts;
  return SplitAddress(strAddress, parts) && IsWebAddress(parts) && IsPublicHost(parts.host, bLoopbackAllowed);
}
