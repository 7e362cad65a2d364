// httpfetch <URL> <whole request's limit, ms>: one GET of a document through the program's HTTP
// request, the receive timeout longer than the whole limit (so a server that trickles is stopped
// by the deadline alone). Prints "fetched N bytes" or "failed 0xHR" with the milliseconds it took,
// then ends at once: exit code 0 when the body was read, 1 when not.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "net/httpget.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: httpfetch URL TOTAL_MS\n");
    return 2;
  }
  HttpTimeouts timeouts;
  timeouts.total = static_cast<DWORD>(strtoul(argv[2], NULL, 10));
  timeouts.connect = timeouts.total;
  timeouts.receive = timeouts.total * 2;
  SetHttpTimeouts(timeouts);
  const DWORD dwStart = GetTickCount();
  CHttpGet get("Tidelark1.0", HTTP_DOCUMENT_CAP);
  std::vector<BYTE> body;
  HRESULT hr = get.Open(argv[1]);
  if (SUCCEEDED(hr)) hr = get.ReadBody(body);
  const DWORD dwTook = GetTickCount() - dwStart;
  if (FAILED(hr))
    printf("failed 0x%08lX after %lu ms\n", static_cast<unsigned long>(hr), static_cast<unsigned long>(dwTook));
  else
    printf("fetched %zu bytes after %lu ms\n", body.size(), static_cast<unsigned long>(dwTook));
  fflush(stdout);
  return FAILED(hr) ? 1 : 0;
}
