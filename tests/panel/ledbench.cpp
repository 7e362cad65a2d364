// Benchmark driver for bench/ledcycle.sh: runs the notice display through whole cycles with its
// fade ("led CYCLES"), or only a window with the display's 8 ms timer for a given time ("bare
// MILLISECONDS"), and prints the wall time and the process's CPU time of that run. For
// bench/ledlongtext.sh, "long BYTES" shows one article with a description of that many bytes and
// prints how long the display took to take it and draw it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "panel/ledstatic.h"

namespace {

int g_nCyclesLeft = 0;
CLEDStatic* g_pLed = NULL;

LRESULT CALLBACK ParentProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LED_CYCLE_DONE && g_pLed != NULL && g_pLed->GetAnimation().State == LED_IDLE) {
    if (--g_nCyclesLeft > 0)
      g_pLed->StartAnimation();
    else
      PostQuitMessage(0);
    return 0;
  }
  if (message == WM_TIMER)
    return 0;
  return DefWindowProcA(hWnd, message, wParam, lParam);
}

ULONGLONG CpuTime100ns() {
  FILETIME ftCreation, ftExit, ftKernel, ftUser;
  GetProcessTimes(GetCurrentProcess(), &ftCreation, &ftExit, &ftKernel, &ftUser);
  ULARGE_INTEGER kernel = {{ftKernel.dwLowDateTime, ftKernel.dwHighDateTime}};
  ULARGE_INTEGER user = {{ftUser.dwLowDateTime, ftUser.dwHighDateTime}};
  return kernel.QuadPart + user.QuadPart;
}

void RunLoop() {
  MSG msg;
  while (GetMessageA(&msg, NULL, 0, 0) > 0)
    DispatchMessageA(&msg);
}

// The display in a window of its own; hParent receives its messages.
HWND CreateDisplayWindow(CLEDStatic& led, HWND& hParent) {
  WNDCLASSA wc = {};
  wc.lpfnWndProc = &DefWindowProcA;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = "LedBenchLongParent";
  RegisterClassA(&wc);
  hParent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 100, 100, 255, 77, NULL, NULL,
                            wc.hInstance, NULL);
  HWND hStatic = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 10, 235, 57, hParent,
                                 NULL, wc.hInstance, NULL);
  led.SubclassWindow(hStatic);
  return hStatic;
}

int ShowLongDescription(size_t nBytes) {
  CLEDStatic led;
  HWND hParent = NULL;
  CreateDisplayWindow(led, hParent);
  led.RedrawWindow();  // the back buffer exists before the timing starts
  CFeedItem item;
  item.Title = "Long";
  item.SiteName = "Bench";
  std::string description;
  description.reserve(nBytes);
  while (description.size() + 2 <= nBytes) description += "\x90\xe0";  // 説
  item.Description = description.c_str();
  const DWORD dwStart = GetTickCount();
  led.SetItem(item);
  led.RedrawWindow();
  printf("long bytes=%zu show_ms=%lu\n", description.size(), GetTickCount() - dwStart);
  DestroyWindow(hParent);
  return 0;
}

void CALLBACK EndRun(HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 ||
      (strcmp(argv[1], "led") != 0 && strcmp(argv[1], "bare") != 0 && strcmp(argv[1], "long") != 0)) {
    fprintf(stderr, "usage: ledbench led CYCLES | ledbench bare MILLISECONDS | ledbench long BYTES\n");
    return 2;
  }
  if (strcmp(argv[1], "long") == 0)
    return ShowLongDescription(static_cast<size_t>(atol(argv[2])));
  const bool bLed = strcmp(argv[1], "led") == 0;
  const int nCount = atoi(argv[2]);

  WNDCLASSA wc = {};
  wc.lpfnWndProc = &ParentProc;
  wc.hInstance = GetModuleHandleA(NULL);
  wc.lpszClassName = "LedBenchParent";
  RegisterClassA(&wc);
  HWND hParent = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 100, 100, 255, 77, NULL, NULL,
                                 wc.hInstance, NULL);
  CLEDStatic led;
  // Counted from the first tick: what a cycle costs, not the window's creation.
  ULONGLONG startCpu = 0;
  DWORD dwStart = 0;
  if (bLed) {
    HWND hStatic = CreateWindowExA(0, "Static", "", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 10, 10, 235, 57, hParent,
                                   NULL, wc.hInstance, NULL);
    led.SubclassWindow(hStatic);
    led.FadeOut = TRUE;
    CFeedItem item;
    item.Title = "\x90\x56\x82\xb5\x82\xa2\x8b\x4c\x8e\x96\x82\xcc\x83\x5e\x83\x43\x83\x67\x83\x8b";  // 新しい記事のタイトル
    item.SiteName = "Bench";
    item.Description = "\x90\xe0\x96\xbe\x95\xb6\x82\xcc\x8d\x73";  // 説明文の行
    led.SetItem(item);
    led.RedrawWindow();
    g_pLed = &led;
    g_nCyclesLeft = nCount;
    startCpu = CpuTime100ns();
    dwStart = GetTickCount();
    led.StartAnimation();
  } else {
    startCpu = CpuTime100ns();
    dwStart = GetTickCount();
    SetTimer(hParent, 1, 1000 / 120, NULL);
    SetTimer(hParent, 2, static_cast<UINT>(nCount), EndRun);
  }
  RunLoop();
  const DWORD dwWall = GetTickCount() - dwStart;
  const ULONGLONG cpu = CpuTime100ns() - startCpu;
  printf("%s wall_ms=%lu cpu_ms=%llu\n", argv[1], dwWall, cpu / 10000);
  g_pLed = NULL;
  DestroyWindow(hParent);
  return 0;
}
