// The test prefix ends a crashing process at once, so a crash fails its test quickly and visibly
// instead of waiting for the timeout in Wine's debugger.
#include <windows.h>
#include <gtest/gtest.h>

#include <string>

TEST(TestPrefix, CrashingProcessEndsAtOnceWithAFailure) {
  std::string commandLine = "\"" TIDELARK_CRASHER "\"";
  STARTUPINFOA si = {sizeof(si)};
  PROCESS_INFORMATION pi = {};
  ASSERT_TRUE(CreateProcessA(NULL, &commandLine[0], NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi));
  const DWORD waited = WaitForSingleObject(pi.hProcess, 30000);
  DWORD exitCode = 0;
  GetExitCodeProcess(pi.hProcess, &exitCode);
  if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  ASSERT_EQ(WAIT_OBJECT_0, waited) << "the crashing process still runs after 30 s";
  EXPECT_NE(0u, exitCode);
}
